#include "corv/settings/storage_settings.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <limits>
#include <system_error>
#include <utility>

#include "corv/base/fs.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/text.hpp"
#include "corv/settings/home.hpp"
#include "corv/capture/layout.hpp"
#include "corv/base/try.hpp"

namespace corv::desktop {
namespace {

constexpr std::string_view kFolderMissing = "The recording folder is missing. Choose a folder that is still connected.";
constexpr std::string_view kFolderNotFull = "Choose a folder with a full path.";
// How a settings.json that cannot be used is mended: choosing the folder
// again starts it anew, the old one kept beside it.
constexpr std::string_view kChooseAgain = "Choosing the recording folder again under Settings replaces it.";

struct Override {
  std::string_view variable;
  std::string StorageSettings::*field;
};

constexpr std::array<Override, 5> kOverrides{{
    {"CORVANTA_S3_ENDPOINT", &StorageSettings::endpoint},
    {"CORVANTA_S3_BUCKET", &StorageSettings::bucket},
    {"CORVANTA_S3_ACCESS_KEY_ID", &StorageSettings::access_key_id},
    {"CORVANTA_S3_SECRET_ACCESS_KEY", &StorageSettings::secret_access_key},
    {"CORVANTA_S3_REGION", &StorageSettings::region},
}};

std::string data_folder_text(const std::filesystem::path& home) { return data_folder(home).string(); }

// The repairs made after every successful read.
StorageSettings repaired(StorageSettings settings, const std::filesystem::path& home) {
  if (text::is_blank(settings.folder)) settings.folder = data_folder_text(home);
  if (text::is_blank(settings.region)) settings.region = default_storage_region();
  return settings;
}

// How reading the file went: its settings, or why it holds none.
struct FileRead {
  enum class Outcome : std::uint8_t { read, missing, blank, unreadable, too_large, damaged };
  Outcome outcome = Outcome::missing;
  StorageSettings settings;
  std::string cause;
};

// Why a stored folder is one that choosing it would have refused: a
// relative folder would follow the working directory, and the C library
// would end a folder at a NUL. A blank one is the data folder.
std::optional<std::string> stored_folder_refusal(std::string_view folder) {
  if (text::is_blank(folder)) return std::nullopt;
  if (folder.find('\0') != std::string_view::npos) return std::string("the folder holds a NUL character");
  if (!std::filesystem::path(folder).is_absolute())
    return fmt::format("the folder \"{}\" is not a full path", text::quoted_input(folder));
  return std::nullopt;
}

FileRead settings_of(const StateFile& file, const std::filesystem::path& home) {
  if (file.too_large) return {FileRead::Outcome::too_large, {}, {}};
  if (!file.unreadable.empty()) return {FileRead::Outcome::unreadable, {}, file.unreadable};
  if (!file.bytes) return {FileRead::Outcome::missing, {}, {}};
  const std::string& bytes = *file.bytes;
  if (!text::is_valid_utf8(bytes)) return {FileRead::Outcome::damaged, {}, "stream did not contain valid UTF-8"};
  if (text::is_blank(bytes)) return {FileRead::Outcome::blank, {}, {}};
  auto settings = read_storage_settings(bytes);
  if (!settings) return {FileRead::Outcome::damaged, {}, std::move(settings).error()};
  if (auto refused = stored_folder_refusal(settings->folder)) return {FileRead::Outcome::damaged, {}, *refused};
  return {FileRead::Outcome::read, repaired(std::move(*settings), home), {}};
}

FileRead read_settings_file(const std::filesystem::path& home) {
  return settings_of(load_state_file(storage_settings_path(home)), home);
}

// Whether bytes read as settings; those that do not are kept before a change
// that starts anew replaces them.
bool reads_as_settings(std::string_view bytes) {
  if (!text::is_valid_utf8(bytes)) return false;
  auto settings = read_storage_settings(bytes);
  return settings && !stored_folder_refusal(settings->folder);
}

// The settings of a read, the defaults for a missing or blank file, or why
// there are none and how to mend it; a change's sentence also says that the
// file stays.
[[nodiscard]] std::expected<StorageSettings, std::string> settings_or_why(FileRead read,
                                                                          const std::filesystem::path& home,
                                                                          std::string_view kept) {
  switch (read.outcome) {
    case FileRead::Outcome::read: return std::move(read.settings);
    case FileRead::Outcome::missing:
    case FileRead::Outcome::blank: return default_storage_settings(home);
    case FileRead::Outcome::unreadable:
      return std::unexpected(
          fmt::format("{} could not be read{}: {}. {}", kStorageSettingsFileName, kept, read.cause, kChooseAgain));
    case FileRead::Outcome::too_large:
      return std::unexpected(
          fmt::format("{}. {}", too_large_text(storage_settings_path(home), kStateFileLimit), kChooseAgain));
    case FileRead::Outcome::damaged:
      return std::unexpected(
          fmt::format("{} is damaged{}: {}. {}", kStorageSettingsFileName, kept, read.cause, kChooseAgain));
  }
  return default_storage_settings(home);
}

// The stored values a change starts from. A missing or blank file holds no
// values and starts from the defaults; an unreadable, damaged or too large one
// would lose the folder and the cloud values if written over, so it stops
// here, unless the change starts anew (the writer keeps the damaged bytes, or
// moves the file it could not read aside).
[[nodiscard]] std::expected<StorageSettings, std::string> stored_storage_settings(const StateFile& file,
                                                                                  const std::filesystem::path& home,
                                                                                  DamagedSettings damaged) {
  auto read = settings_of(file, home);
  if (read.outcome != FileRead::Outcome::read && damaged == DamagedSettings::replace)
    return default_storage_settings(home);
  return settings_or_why(std::move(read), home, " and was not replaced");
}

// A text as compared for the data folder test: trimmed, trailing separators
// removed.
std::string_view folder_key(std::string_view folder) {
  folder = text::trim(folder);
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.remove_suffix(1);
  return folder;
}

}  // namespace

std::string default_storage_region() { return "auto"; }

std::filesystem::path storage_settings_path(const std::filesystem::path& home) {
  return data_folder(home) / kStorageSettingsFileName;
}

StorageSettings default_storage_settings(const std::filesystem::path& home) {
  StorageSettings settings;
  settings.folder = data_folder_text(home);
  return settings;
}

std::expected<StorageSettings, std::string> read_storage_settings(std::string_view text) {
  auto settings = json::from_text<StorageSettings>(text);
  if (!settings) return std::unexpected(settings.error().text());
  return std::move(*settings);
}

StorageSettings load_storage_settings(const std::filesystem::path& home) {
  return read_storage_settings_file(home).value_or(default_storage_settings(home));
}

std::expected<StorageSettings, std::string> read_storage_settings_file(const std::filesystem::path& home) {
  return settings_or_why(read_settings_file(home), home, "");
}

StorageSettings load_effective_storage_settings(const std::filesystem::path& home,
                                                const EnvironmentValues& environment) {
  return effective_storage_settings(load_storage_settings(home), environment);
}

StorageSettings effective_storage_settings(StorageSettings settings, const EnvironmentValues& environment) {
  for (const auto& [variable, field] : kOverrides) {
    const std::string* value = environment.find(variable);
    if (value == nullptr || !text::is_valid_utf8(*value)) continue;
    auto trimmed = text::trim(*value);
    if (trimmed.empty()) continue;
    settings.*field = std::string(trimmed);
  }
  return settings;
}

std::expected<StorageSettings, std::string> update_storage_settings(
    const std::filesystem::path& home, const std::function<void(StorageSettings&)>& change, DamagedSettings damaged) {
  CORV_TRY(create_data_folder(home));
  StorageSettings saved;
  // It holds the secret access key: readable by the owner only, and so is
  // the copy of a damaged file. One that cannot be read is renamed aside
  // whole, as it is, when the change starts anew.
  auto written = update_state_file(storage_settings_path(home),
                                   {.readable = reads_as_settings,
                                    .mode = 0600,
                                    .move_unreadable = damaged == DamagedSettings::replace},
                                   [&](const StateFile& file) -> std::expected<std::optional<std::string>, std::string> {
                                     saved = CORV_TRY(stored_storage_settings(file, home, damaged));
                                     change(saved);
                                     return json::to_pretty(saved);
                                   });
  if (!written) return std::unexpected(written.error());
  return saved;
}

std::expected<void, std::string> check_storage_settings_changeable(const std::filesystem::path& home,
                                                                   DamagedSettings damaged) {
  const auto path = storage_settings_path(home);
  const auto file = load_state_file(path);
  CORV_TRY(stored_storage_settings(file, home, damaged));
  CORV_TRY(create_data_folder(home));
  // What cannot be read (a folder in the file's place too) is moved aside first.
  if (damaged == DamagedSettings::replace && (file.too_large || !file.unreadable.empty()))
    return check_file_writable_once_moved(path);
  return check_file_writable(path);
}

CloudReadiness missing_cloud_settings(const StorageSettings& settings) {
  if (!settings.cloud_enabled) return {};
  CloudReadiness readiness{CloudReadiness::Kind::ready, {}};
  for (const auto& [variable, field] : kOverrides) {
    if (field == &StorageSettings::region) continue;  // the region is never required
    if (text::is_blank(settings.*field)) readiness.missing_names.emplace_back(variable);
  }
  if (!readiness.missing_names.empty()) readiness.kind = CloudReadiness::Kind::missing;
  return readiness;
}

std::string cloud_storage_status_text(const CloudReadiness& readiness) {
  switch (readiness.kind) {
    case CloudReadiness::Kind::off: return "Cloud storage is off. Recordings stay in the local folder.";
    case CloudReadiness::Kind::missing:
      return fmt::format("Cloud storage needs {}. Nothing was uploaded.", fmt::join(readiness.missing_names, ", "));
    case CloudReadiness::Kind::ready: return "Cloud storage is ready.";
  }
  return {};
}

std::expected<void, std::string> check_recording_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return {};
  return std::unexpected(std::string(kFolderMissing));
}

std::expected<void, std::string> check_library_folder_present(const std::filesystem::path& home,
                                                              const std::filesystem::path& folder) {
  if (folder_key(folder.native()) == folder_key(data_folder_text(home))) return {};
  return check_recording_folder(folder);
}

namespace {

// A relative folder would follow the working directory, and the C library
// would end a folder at a NUL, creating and storing another one (a stored
// one of either kind is a damaged file: stored_folder_refusal).
[[nodiscard]] std::expected<std::filesystem::path, std::string> ready_folder(std::string_view folder) {
  if (folder.empty()) return std::unexpected(std::string("choose a folder"));
  std::filesystem::path path(folder);
  if (folder.find('\0') != std::string_view::npos || !path.is_absolute())
    return std::unexpected(std::string(kFolderNotFull));
  // The folder is quoted as every sentence quotes what a caller sent: a
  // megabyte of folder never comes back whole.
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec)
    return std::unexpected(fmt::format("{} {}: {}", kFolderMissing, text::quoted_input(folder), os_error_text(ec.value())));
  CORV_TRY(check_recording_folder(path));
  return path;
}

}  // namespace

std::expected<StorageSettings, std::string> set_recording_folder(const std::filesystem::path& home,
                                                                 std::string_view folder) {
  CORV_TRY(ready_folder(folder));
  return update_storage_settings(home, [&](StorageSettings& s) { s.folder = std::string(folder); });
}

std::expected<std::filesystem::path, std::string> library_folder_setting(
    const std::expected<StorageSettings, std::string>& stored) {
  if (!stored) return std::unexpected(stored.error());
  return std::filesystem::path(stored->folder);
}

std::filesystem::path recording_folder(const std::filesystem::path& home) {
  // The overrides are cloud values only; the folder is the file's.
  return load_storage_settings(home).folder;
}

std::expected<void, std::string> ensure_default_recording_folder(const std::filesystem::path& home) {
  return ensure_default_recording_folder(home, load_storage_settings(home));
}

std::expected<void, std::string> ensure_default_recording_folder(const std::filesystem::path& home,
                                                                 const StorageSettings& settings) {
  if (folder_key(settings.folder) != folder_key(data_folder_text(home))) return {};
  return create_data_folder(home);
}

std::expected<std::filesystem::path, std::string> change_library_folder(const std::filesystem::path& home,
                                                                         std::string_view folder, bool recording) {
  // Choosing the folder anew is how a damaged file is mended: it starts from
  // the defaults, and its bytes are kept beside it.
  CORV_TRY(check_storage_settings_changeable(home, DamagedSettings::replace));  // before the folder is made
  auto path = CORV_TRY(prepare_library_folder(folder, recording));
  CORV_TRY(update_storage_settings(home, [&](StorageSettings& s) { s.folder = path.string(); },
                                   DamagedSettings::replace));
  return path;
}

std::expected<std::filesystem::path, std::string> prepare_library_folder(std::string_view folder, bool recording) {
  if (recording) return std::unexpected(std::string("Stop the recording before changing the library folder."));
  return ready_folder(text::trim(folder));
}

namespace {

std::string cloud_state_word(CloudReadiness::Kind kind) {
  switch (kind) {
    case CloudReadiness::Kind::off: return "off";
    case CloudReadiness::Kind::missing: return "missing";
    case CloudReadiness::Kind::ready: return "ready";
  }
  return "off";
}

}  // namespace

StorageStatus storage_status_of(const StorageSettings& settings) {
  auto folder = check_recording_folder(settings.folder);
  auto readiness = missing_cloud_settings(settings);
  return StorageStatus{
      .folder = settings.folder,
      .folder_ok = folder.has_value(),
      .warning = folder ? std::nullopt : std::optional<std::string>(folder.error()),
      .cloud_enabled = settings.cloud_enabled,
      .cloud = cloud_state_word(readiness.kind),
      .cloud_detail = cloud_storage_status_text(readiness),
      .endpoint = settings.endpoint,
      .bucket = settings.bucket,
      .region = settings.region,
      .access_key_set = !text::is_blank(settings.access_key_id),
      .secret_set = !text::is_blank(settings.secret_access_key),
      .camera_overlay = settings.camera_overlay,
  };
}

std::expected<StorageStatus, std::string> storage_status(const std::filesystem::path& home,
                                                         const EnvironmentValues& environment) {
  auto settings = effective_storage_settings(CORV_TRY(read_storage_settings_file(home)), environment);
  (void)ensure_default_recording_folder(home, settings);  // a folder it cannot make shows as missing
  return storage_status_of(settings);
}

std::expected<void, std::string> remember_camera_index(const std::filesystem::path& home,
                                                       std::optional<std::uint32_t> camera_index) {
  CORV_TRY(update_storage_settings(home, [&](StorageSettings& s) { s.camera_index = camera_index; }));
  return {};
}

std::expected<void, std::string> store_camera_overlay(const std::filesystem::path& home, bool camera_overlay) {
  CORV_TRY(update_storage_settings(home, [&](StorageSettings& s) { s.camera_overlay = camera_overlay; }));
  return {};
}

std::expected<std::string, std::string> store_default_layout(const std::filesystem::path& home,
                                                             std::string_view name) {
  std::string lowered = text::ascii_lowercase(text::trim(name));
  if (!capture::parse_layout(lowered)) return std::unexpected(fmt::format("unknown layout: {}", text::quoted_input(lowered)));
  CORV_TRY(update_storage_settings(home, [&](StorageSettings& s) {
    s.default_layout = lowered;
    if (s.layout_revision != std::numeric_limits<std::uint64_t>::max()) ++s.layout_revision;
  }));
  return lowered;
}

std::optional<std::string> read_default_layout(const std::filesystem::path& home) {
  return default_layout_of(load_storage_settings(home));
}

std::optional<std::string> default_layout_of(const StorageSettings& settings) {
  auto name = text::trim(settings.default_layout);
  if (!capture::parse_layout(name)) return std::nullopt;
  return std::string(name);
}

std::uint64_t layout_revision(const std::filesystem::path& home) { return load_storage_settings(home).layout_revision; }

}  // namespace corv::desktop

CORV_JSON_INSTANTIATE(corv::desktop::StorageSettings);
CORV_JSON_INSTANTIATE(corv::desktop::StorageStatus);
