/*
 * Loads, stores and changes the update preferences kept in a file of the data folder. Loading is
 * lenient: an unreadable file or JSON that does not parse gives the defaults, and each key applies
 * only when it is present with the right type. A change loads the current preferences, applies
 * only the fields it carries and writes the file only when it carries at least one.
 */
#include "corv/desktop/update_prefs.hpp"

#include "corv/base/fs.hpp"
#include "corv/base/try.hpp"
#include "corv/desktop/home.hpp"

namespace corv::desktop {

std::filesystem::path update_prefs_path(const std::filesystem::path& home) {
  return data_folder(home) / kUpdatePrefsFileName;
}

UpdatePrefs load_update_prefs(const std::filesystem::path& home) {
  UpdatePrefs prefs;
  auto text = read_file(update_prefs_path(home));
  if (!text) return prefs;
  auto value = json::parse(*text);
  if (!value) return prefs;
  // A key that is missing or not a boolean leaves the default; for example, {"autoCheck":"yes"}
  // keeps the default auto_check.
  auto flag = [&](std::string_view key, bool& out) {
    if (const auto* b = (*value)[key].as_bool()) out = *b;
  };
  flag("autoCheck", prefs.auto_check);
  flag("autoDownload", prefs.auto_download);
  flag("autoInstall", prefs.auto_install);
  if (const auto* s = (*value)["dismissedVersion"].as_string()) prefs.dismissed_version = *s;
  return prefs;
}

std::expected<void, std::string> store_update_prefs(const std::filesystem::path& home, const UpdatePrefs& prefs) {
  // The data folder is created first, so the atomic write has a folder to write into.
  CORV_TRY(create_data_folder(home));
  return write_file_atomic(update_prefs_path(home), json::to_compact(prefs));
}

std::expected<UpdatePrefs, std::string> change_update_prefs(const std::filesystem::path& home,
                                                            const UpdatePrefsChange& change) {
  auto prefs = load_update_prefs(home);
  // An empty change answers the loaded preferences without writing, so no file is created for it.
  if (!change.auto_check && !change.auto_download && !change.auto_install && !change.dismissed_version) return prefs;
  prefs.auto_check = change.auto_check.value_or(prefs.auto_check);
  prefs.auto_download = change.auto_download.value_or(prefs.auto_download);
  prefs.auto_install = change.auto_install.value_or(prefs.auto_install);
  if (change.dismissed_version) prefs.dismissed_version = *change.dismissed_version;
  // When the write fails, the error is returned and the merged preferences are not.
  CORV_TRY(store_update_prefs(home, prefs));
  return prefs;
}

}  // namespace corv::desktop

CORV_JSON_INSTANTIATE(corv::desktop::UpdatePrefs);
