#pragma once
// The storage settings, "settings.json" in the data folder: the recording
// (library) folder, the S3-compatible cloud storage, the default layout with
// its revision, the camera overlay switch and the remembered camera.
//
// Two views of the file are kept apart. The effective settings (the file with
// the CORVANTA_S3_* overrides) answer questions and feed uploads; the stored
// settings (the file alone) are what every change starts from, so an override
// from the environment, the secret key included, never ends up on disk.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/settings/environment_values.hpp"

#include "corv/base/json.hpp"

namespace corv::desktop {

inline constexpr std::string_view kStorageSettingsFileName = "settings.json";

// The region of an absent key, of the defaults and of a blank stored region.
std::string default_storage_region();

struct StorageSettings {
  std::string folder;
  bool cloud_enabled = false;
  std::string endpoint;
  std::string bucket;
  std::string access_key_id;
  std::string secret_access_key;
  std::string region = default_storage_region();
  std::string default_layout;
  std::uint64_t layout_revision = 0;
  bool camera_overlay = true;
  std::optional<std::uint32_t> camera_index;

  bool operator==(const StorageSettings&) const = default;
};

constexpr auto describe(std::type_identity<StorageSettings>) {
  using namespace corv::json;
  using S = StorageSettings;
  return record<S>("StorageSettings", required("folder", &S::folder), field("cloud_enabled", &S::cloud_enabled),
                   field("endpoint", &S::endpoint), field("bucket", &S::bucket),
                   field("access_key_id", &S::access_key_id), field("secret_access_key", &S::secret_access_key),
                   field("region", &S::region), field("default_layout", &S::default_layout),
                   field("layout_revision", &S::layout_revision), field("camera_overlay", &S::camera_overlay),
                   field("camera_index", &S::camera_index));
}

// What the cloud values allow.
struct CloudReadiness {
  enum class Kind : std::uint8_t { off, missing, ready };
  Kind kind = Kind::off;
  // For `missing`: the environment variable names of the blank values, in
  // the order endpoint, bucket, access key id, secret access key.
  std::vector<std::string> missing_names;

  bool operator==(const CloudReadiness&) const = default;
};

std::filesystem::path storage_settings_path(const std::filesystem::path& home);

// The record used wherever there is no usable file.
StorageSettings default_storage_settings(const std::filesystem::path& home);

// Reads the text of "settings.json"; the error is the JSON reader's message.
[[nodiscard]] std::expected<StorageSettings, std::string> read_storage_settings(std::string_view text);

// The file's own values; a missing, unreadable, damaged or too large file
// gives the defaults (a file over 16 MiB is not read at all). A blank
// "folder" becomes the data folder, a blank "region" "auto". For values that
// have a sensible default; the library folder has none (read_storage_settings_file).
StorageSettings load_storage_settings(const std::filesystem::path& home);

// The same, but a file that is there and cannot be used is the reader's
// sentence: "settings.json is damaged: …" (not UTF-8, not settings, a folder
// that choosing it would have refused: relative, or holding a NUL),
// "settings.json could not be read: …" (a folder or a FIFO in its place, no
// permission) or "settings.json is larger than 16 MiB", each followed by how
// it is mended: choosing the folder again. A missing or blank file gives the
// defaults.
[[nodiscard]] std::expected<StorageSettings, std::string> read_storage_settings_file(
    const std::filesystem::path& home);

// `load_storage_settings` with the non-blank CORVANTA_S3_* variables of the
// environment the studio started with, trimmed, in place of the stored cloud
// values. For reading only: never saved.
StorageSettings load_effective_storage_settings(const std::filesystem::path& home,
                                                const EnvironmentValues& environment);
// The same overrides on settings already read.
StorageSettings effective_storage_settings(StorageSettings settings, const EnvironmentValues& environment);

// What a change does with a file that cannot be used (damaged, unreadable or
// too large).
enum class DamagedSettings : std::uint8_t {
  refuse,   // answers why: writing one value would lose the others
  replace,  // starts from the defaults; the damaged bytes are kept as "settings.json.damaged",
            // and a file that cannot be read is renamed so, whatever it is
};

// The one way to change the file: under its lock against every other writer,
// reads the stored settings (no overrides), lets `change` edit them and
// writes the whole file (mode 0600, it holds the secret key). A file that
// exists but cannot be read, is larger than 16 MiB or is damaged is not
// written over unless `damaged` says so; its reading error is the answer.
// Gives the record as saved.
[[nodiscard]] std::expected<StorageSettings, std::string> update_storage_settings(
    const std::filesystem::path& home, const std::function<void(StorageSettings&)>& change,
    DamagedSettings damaged = DamagedSettings::refuse);

// What update_storage_settings would refuse the stored file for, asked by a
// caller that stores other files first: nothing when a change may go ahead,
// the data folder included (it is made when missing, and must take the new
// file).
[[nodiscard]] std::expected<void, std::string> check_storage_settings_changeable(
    const std::filesystem::path& home, DamagedSettings damaged = DamagedSettings::refuse);

// `off` when the switch is off, else `missing` with the blank required values,
// else `ready`. Callers pass the effective settings.
CloudReadiness missing_cloud_settings(const StorageSettings& settings);

// The one-line sentence of a readiness.
std::string cloud_storage_status_text(const CloudReadiness& readiness);

// Succeeds when `folder` names an existing directory.
[[nodiscard]] std::expected<void, std::string> check_recording_folder(const std::filesystem::path& folder);

// Succeeds when the library folder `folder` of the settings of `home` may be
// used now: the data folder (the default, made at first use) always, a
// chosen folder only while it is a folder. A chosen folder was made when it
// was chosen; one that is gone (a drive not mounted) must not be made anew by
// a write, where the drive would hide it once mounted again.
[[nodiscard]] std::expected<void, std::string> check_library_folder_present(const std::filesystem::path& home,
                                                                            const std::filesystem::path& folder);

// Creates `folder` (already trimmed by the caller; a full path) and stores it
// as the recording folder; gives the stored settings.
[[nodiscard]] std::expected<StorageSettings, std::string> set_recording_folder(const std::filesystem::path& home,
                                                                               std::string_view folder);

// The recording folder, which is the library folder of the whole program.
std::filesystem::path recording_folder(const std::filesystem::path& home);

// The library folder of settings read by read_storage_settings_file. A file
// that could not be used names no folder: its sentence then, never the
// default folder in its place.
[[nodiscard]] std::expected<std::filesystem::path, std::string> library_folder_setting(
    const std::expected<StorageSettings, std::string>& stored);

// Creates the data folder when the stored recording folder is that folder.
[[nodiscard]] std::expected<void, std::string> ensure_default_recording_folder(const std::filesystem::path& home);
// The same with the settings the caller read already.
[[nodiscard]] std::expected<void, std::string> ensure_default_recording_folder(const std::filesystem::path& home,
                                                                               const StorageSettings& settings);

// Moves the library to the trimmed `folder`, as set_recording_folder does,
// unless a recording runs; gives the stored folder, which the caller makes
// the session's library folder. A file that cannot be used is replaced (a
// damaged one's bytes kept beside it, one that cannot be read renamed
// aside): choosing the folder again is how it is mended.
[[nodiscard]] std::expected<std::filesystem::path, std::string> change_library_folder(
    const std::filesystem::path& home, std::string_view folder, bool recording);

// What change_library_folder checks and creates before it stores anything:
// the trimmed `folder`, refused while a recording runs, when it is not a full
// path or cannot be made a folder. Stores nothing.
[[nodiscard]] std::expected<std::filesystem::path, std::string> prepare_library_folder(std::string_view folder,
                                                                                       bool recording);

// What the settings view shows of the library folder and the cloud storage.
// Never carries the access key id or the secret themselves, only whether
// they are set.
struct StorageStatus {
  std::string folder;
  bool folder_ok = false;
  std::optional<std::string> warning;
  bool cloud_enabled = false;
  std::string cloud;         // "off", "missing" or "ready"
  std::string cloud_detail;  // the same as a sentence
  std::string endpoint;
  std::string bucket;
  std::string region;
  bool access_key_set = false;
  bool secret_set = false;
  bool camera_overlay = false;
};

constexpr auto describe(std::type_identity<StorageStatus>) {
  using namespace corv::json;
  using S = StorageStatus;
  return record<S>("StorageStatus", field("folder", &S::folder), field("folder_ok", &S::folder_ok),
                   field("warning", &S::warning), field("cloud_enabled", &S::cloud_enabled), field("cloud", &S::cloud),
                   field("cloud_detail", &S::cloud_detail), field("endpoint", &S::endpoint),
                   field("bucket", &S::bucket), field("region", &S::region),
                   field("access_key_set", &S::access_key_set), field("secret_set", &S::secret_set),
                   field("camera_overlay", &S::camera_overlay));
}

// The status of the effective settings as they are now.
StorageStatus storage_status_of(const StorageSettings& settings);

// The same, after making the data folder when it is the library folder (one
// it cannot make shows as missing). Fails only when the file cannot tell the
// folder (read_storage_settings_file).
[[nodiscard]] std::expected<StorageStatus, std::string> storage_status(const std::filesystem::path& home,
                                                                       const EnvironmentValues& environment);

// Stores the remembered camera (none included).
[[nodiscard]] std::expected<void, std::string> remember_camera_index(const std::filesystem::path& home,
                                                                     std::optional<std::uint32_t> camera_index);

// Stores the camera overlay switch of the capture settings.
[[nodiscard]] std::expected<void, std::string> store_camera_overlay(const std::filesystem::path& home,
                                                                    bool camera_overlay);

// Stores the trimmed, lower-cased name as the default layout and raises the
// layout revision; gives the stored name.
[[nodiscard]] std::expected<std::string, std::string> store_default_layout(const std::filesystem::path& home,
                                                                           std::string_view name);

// The stored default layout, trimmed, when it names a layout.
std::optional<std::string> read_default_layout(const std::filesystem::path& home);
// The same from settings already read.
std::optional<std::string> default_layout_of(const StorageSettings& settings);

// The stored layout revision (0 without a usable file).
std::uint64_t layout_revision(const std::filesystem::path& home);

}  // namespace corv::desktop

// Compiled once, in storage_settings.cpp.
CORV_JSON_EXTERN(corv::desktop::StorageSettings);
CORV_JSON_EXTERN(corv::desktop::StorageStatus);
