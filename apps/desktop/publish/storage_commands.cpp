// Library-folder and cloud storage commands.
#include "corv/base/text.hpp"
#include "corv/publish/cloud_upload.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/session/app_session.hpp"
#include "corv/studio/result_records.hpp"
#include "corv/base/try.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {
namespace {

using desktop::StorageSettings;
using desktop::storage_status_of;

// Starts from the stored values, not the effective ones: a key that only the
// environment supplies is never written into the file.
[[nodiscard]] std::expected<desktop::StorageStatus, std::string> set_cloud_storage(
    bool cloud_enabled, std::string_view endpoint, std::string_view bucket, std::string_view region,
    std::string_view access_key_id, std::string_view secret_access_key, AppSession& session) {
  const auto& home = session.paths.home;
  // Only the stored settings are edited. An error while reading or writing them becomes the
  // command's error, and no status is read.
  CORV_TRY(desktop::update_storage_settings(home, [&](StorageSettings& s) {
    s.cloud_enabled = cloud_enabled;
    s.endpoint = text::trim(endpoint);
    s.bucket = text::trim(bucket);
    // A blank region is stored as the default region rather than left empty.
    s.region = text::is_blank(region) ? desktop::default_storage_region() : std::string(text::trim(region));
    // Blank key fields keep the keys already stored, so the keys need not be typed again on every
    // save.
    if (!text::is_blank(access_key_id)) s.access_key_id = text::trim(access_key_id);
    if (!text::is_blank(secret_access_key)) s.secret_access_key = text::trim(secret_access_key);
  }));
  // The answer reflects the effective settings after the write, with the environment merged in.
  return storage_status_of(desktop::load_effective_storage_settings(home, session.tools.environment));
}

[[nodiscard]] std::expected<desktop::StorageStatus, std::string> set_storage_folder(AppSession& session,
                                                                           std::string_view folder) {
  // change_library_folder does the checks and the change. On refusal its error is returned and no
  // status is read.
  CORV_TRY(change_library_folder(session, folder));
  return storage_status_of(desktop::load_effective_storage_settings(session.paths.home, session.tools.environment));
}

}  // namespace

void register_storage_commands(CommandTable& d) {
  // Always refuses, and tells the user to type the path instead.
  d.sync(
      "choose_storage_folder",
      [](AppSession&) -> std::expected<void, std::string> {
        return std::unexpected("Type the folder path. This system has no folder picker.");
      },
      State{});
  d.sync(
      "storage_status", [](AppSession& s) { return desktop::storage_status(s.paths.home, s.tools.environment); },
      State{});
  // Arguments come from the named JSON fields. The order of the Arg and State entries follows the
  // function's parameters, so State comes last here and first for set_storage_folder.
  d.sync("set_cloud_storage", set_cloud_storage, Arg<bool>{"cloudEnabled"}, Arg<std::string>{"endpoint"},
         Arg<std::string>{"bucket"}, Arg<std::string>{"region"}, Arg<std::string>{"accessKeyId"},
         Arg<std::string>{"secretAccessKey"}, State{});
  d.sync("set_storage_folder", set_storage_folder, State{}, Arg<std::string>{"folder"});
  // Runs as an async, cancellable command. Without a library folder in the session, that error is
  // returned before any copying starts.
  d.async(
       "copy_to_cloud",
       [](AppSession& s, const std::string& path) -> std::expected<std::string, std::string> {
         return desktop::copy_to_cloud(s.paths.home, CORV_TRY(session_library_folder(s)), path, s.tools);
       },
       State{},
       Arg<std::string>{"path"})
      .cancellable();
}

}  // namespace corv::shell
