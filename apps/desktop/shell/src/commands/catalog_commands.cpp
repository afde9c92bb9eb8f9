// The studio catalog command: the page's road to the catalog service. It adds
// what only the shell knows (the update preferences and permission words of
// the settings view, a change of the library folder, and the folder itself)
// and hands the request on.
#include <optional>
#include <string>

#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/desktop/storage_settings.hpp"
#include "corv/desktop/update_prefs.hpp"
#include "corv/project/catalog_service.hpp"
#include "corv/shell/app_session.hpp"
#include "families.hpp"

namespace corv::shell {
namespace {

std::optional<bool> payload_bool(const json::Value::Object& payload, std::string_view key) {
  auto it = payload.find(key);
  if (it == payload.end() || !it->second.as_bool()) return std::nullopt;
  return *it->second.as_bool();
}

// The page's own defaults for the settings view: what is stored, and the
// permission words of a system without capture permissions.
void fill_settings_view_payload(const std::filesystem::path& home, json::Value::Object& payload) {
  auto prefs = desktop::load_update_prefs(home);
  payload.try_emplace("autoCheck", prefs.auto_check);
  payload.try_emplace("autoDownload", prefs.auto_download);
  payload.try_emplace("autoInstall", prefs.auto_install);
  payload.try_emplace("screen", "unsupported");
  payload.try_emplace("camera", "not requested");
}

// Stores the update switches and moves the library folder before the catalog
// action runs; a refused folder leaves the switches already stored.
[[nodiscard]] std::expected<void, std::string> apply_settings_outside_catalog(AppSession& session,
                                                                              const json::Value::Object& payload) {
  const auto& home = session.paths.home;
  auto check = payload_bool(payload, "autoCheck");
  auto download = payload_bool(payload, "autoDownload");
  auto install = payload_bool(payload, "autoInstall");
  if (check || download || install) {
    auto prefs = desktop::load_update_prefs(home);
    prefs.auto_check = check.value_or(prefs.auto_check);
    prefs.auto_download = download.value_or(prefs.auto_download);
    prefs.auto_install = install.value_or(prefs.auto_install);
    CORV_TRY(desktop::store_update_prefs(home, prefs));
  }

  auto it = payload.find("folder");
  if (it == payload.end() || !it->second.as_string()) return {};
  auto folder = text::trim(*it->second.as_string());
  if (folder.empty()) return {};
  if (capture_busy(session)) return std::unexpected("Stop the recording before changing the library folder.");
  auto stored = CORV_TRY(desktop::set_recording_folder(home, folder));
  session.library_folder.set(stored.folder);
  return {};
}

[[nodiscard]] std::expected<json::Value, std::string> studio_catalog(AppSession& session, const std::string& action,
                                                                     std::optional<json::Value> payload_in) {
  json::Value::Object payload;
  if (payload_in && payload_in->as_object()) payload = std::move(*payload_in->as_object());
  if (action == "settings_get") fill_settings_view_payload(session.paths.home, payload);
  if (action == "settings_set") CORV_TRY(apply_settings_outside_catalog(session, payload));
  return project::catalog_service_dispatch(session_library_folder(session), action, json::Value(std::move(payload)));
}

}  // namespace

void register_catalog_commands(Dispatcher& d) {
  d.sync("studio_catalog", studio_catalog, State{}, Arg<std::string>{"action"}, OptArg<json::Value>{"payload"});
}

}  // namespace corv::shell
