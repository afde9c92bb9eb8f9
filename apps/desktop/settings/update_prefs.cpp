/*
 * Keeps the update switches and a dismissed version as compact JSON in the data folder under home.
 * Loading reads each key on its own and falls back to the defaults for a missing file, text that
 * does not parse, or a value of the wrong JSON type. A change reads the current file inside
 * update_state_file, applies only the fields it sets, writes the result and returns it.
 * check_update_prefs_changeable and change_update_prefs do nothing on disk when a change sets no
 * field.
 */
#include "corv/settings/update_prefs.hpp"

#include "corv/base/fs.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/try.hpp"
#include "corv/settings/home.hpp"

namespace corv::desktop {

std::filesystem::path update_prefs_path(const std::filesystem::path& home) {
  return data_folder(home) / kUpdatePrefsFileName;
}

namespace {

// A key sets its field only when it has the expected JSON type, a boolean for the switches and a
// string for the version. Any other key keeps its default.
UpdatePrefs prefs_in(const StateFile& file) {
  UpdatePrefs prefs;
  if (!file.bytes) return prefs;
  auto value = json::parse(*file.bytes);
  if (!value) return prefs;
  auto flag = [&](std::string_view key, bool& out) {
    if (const auto* b = (*value)[key].as_bool()) out = *b;
  };
  flag("autoCheck", prefs.auto_check);
  flag("autoDownload", prefs.auto_download);
  flag("autoInstall", prefs.auto_install);
  if (const auto* s = (*value)["dismissedVersion"].as_string()) prefs.dismissed_version = *s;
  return prefs;
}

// A damaged file is kept before it is replaced.
const StateFileRules kRules{.readable = reads_as_json_object};

}  // namespace

UpdatePrefs load_update_prefs(const std::filesystem::path& home) {
  return prefs_in(load_state_file(update_prefs_path(home)));
}

std::expected<void, std::string> store_update_prefs(const std::filesystem::path& home, const UpdatePrefs& prefs) {
  CORV_TRY(create_data_folder(home));
  return replace_state_file(update_prefs_path(home), json::to_compact(prefs), kRules);
}

namespace {

// True when the change sets no field.
bool changes_nothing(const UpdatePrefsChange& change) {
  return !change.auto_check && !change.auto_download && !change.auto_install && !change.dismissed_version;
}

}  // namespace

std::expected<void, std::string> check_update_prefs_changeable(const std::filesystem::path& home,
                                                               const UpdatePrefsChange& change) {
  // With nothing to write, no folder is made and no file is checked.
  if (changes_nothing(change)) return {};
  CORV_TRY(create_data_folder(home));
  return check_file_writable(update_prefs_path(home));
}

std::expected<UpdatePrefs, std::string> change_update_prefs(const std::filesystem::path& home,
                                                            const UpdatePrefsChange& change) {
  // Returns the stored prefs without writing.
  if (changes_nothing(change)) return load_update_prefs(home);
  CORV_TRY(create_data_folder(home));
  UpdatePrefs prefs;
  // prefs is filled inside the callback, so the value returned is the one written.
  CORV_TRY(update_state_file(update_prefs_path(home), kRules,
                             [&](const StateFile& old) -> std::expected<std::optional<std::string>, std::string> {
                               prefs = prefs_in(old);
                               // An unset field keeps the stored value.
                               prefs.auto_check = change.auto_check.value_or(prefs.auto_check);
                               prefs.auto_download = change.auto_download.value_or(prefs.auto_download);
                               prefs.auto_install = change.auto_install.value_or(prefs.auto_install);
                               if (change.dismissed_version) prefs.dismissed_version = *change.dismissed_version;
                               return json::to_compact(prefs);
                             }));
  return prefs;
}

}  // namespace corv::desktop

CORV_JSON_INSTANTIATE(corv::desktop::UpdatePrefs);
