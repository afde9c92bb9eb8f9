// The studio catalog command: the page's road to the catalog service. It adds
// what only the shell knows (the update preferences and permission words of
// the settings view, a change of the library folder, and the folder itself)
// and hands the request on.
#include <optional>
#include <string>

#include <fmt/format.h>

#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/export/caption_burn.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/settings/update_prefs.hpp"
#include "corv/project/catalog_service.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/task_runtime.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {
namespace {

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

// A payload member of the type T, or absent (null included). Inside a
// payload a member of another type reads as not given; a setting would then
// be passed over while the rest is stored, so it is refused as a wrong-typed
// argument is.
template <class T>
[[nodiscard]] std::expected<void, std::string> check_member_type(const json::Value& payload, std::string_view key) {
  const json::Value* value = payload.get(key);
  if (!value || value->is_null()) return {};
  auto read = json::from_value<T>(*value);
  if (read) return {};
  return std::unexpected(
      detail::args_error("payload", "studio_catalog", fmt::format("{}: {}", key, read.error().text())));
}

// Every member settings_set stores, its type included.
[[nodiscard]] std::expected<void, std::string> check_settings_members(const json::Value& payload) {
  for (std::string_view key : {"autoCheck", "autoDownload", "autoInstall"}) CORV_TRY(check_member_type<bool>(payload, key));
  for (std::string_view key : {"folder", "cameraDefault"}) CORV_TRY(check_member_type<std::string>(payload, key));
  return {};
}

// Stores the settings view's values: the catalog's in the library folder the
// settings name (the new one when the folder moves), then the update switches
// and the folder itself. Everything that can refuse is asked first (the data
// folder must take the files it will get), and the catalog is written before
// the other files, so a folder that cannot take it (/proc, a damaged catalog)
// leaves every file as it was.
[[nodiscard]] std::expected<json::Value, std::string> set_settings(AppSession& session, const json::Value& payload,
                                                                   const project::CaptionTools& tools) {
  CORV_TRY(check_settings_members(payload));
  const auto& home = session.paths.home;
  const auto given = payload_member<std::string>(payload, "folder");
  std::optional<std::string_view> folder;
  if (given)
    if (auto trimmed = text::trim(*given); !trimmed.empty()) folder = trimmed;
  const desktop::UpdatePrefsChange prefs{payload_member<bool>(payload, "autoCheck"),
                                         payload_member<bool>(payload, "autoDownload"),
                                         payload_member<bool>(payload, "autoInstall"), std::nullopt};
  std::filesystem::path library;
  if (folder) CORV_TRY(desktop::check_storage_settings_changeable(home, desktop::DamagedSettings::replace));
  else library = CORV_TRY(session_library_folder(session));
  CORV_TRY(desktop::check_update_prefs_changeable(home, prefs));
  // The new folder is made only once the files' checks passed.
  if (folder) library = CORV_TRY(desktop::prepare_library_folder(*folder, capture_busy(session)));
  auto answer = CORV_TRY(project::catalog_service_dispatch(library, "settings_set", payload, tools));
  CORV_TRY(desktop::change_update_prefs(home, prefs));
  if (folder) CORV_TRY(change_library_folder(session, *folder));
  return answer;
}

[[nodiscard]] std::expected<json::Value, std::string> studio_catalog(AppSession& session, const std::string& action,
                                                                     std::optional<json::Value> payload_in) {
  json::Value::Object payload;
  if (payload_in && payload_in->as_object()) payload = std::move(*payload_in->as_object());
  if (action == "settings_get") fill_settings_view_payload(session.paths.home, payload);
  const json::Value request(std::move(payload));
  // Every catalog action that reads "path" names a take by it; a blank one
  // would key captions by blanks or name files by them ("captions.srt",
  // "  .srt"), so it is refused as a blank path argument is. The caption
  // actions work on a take and nothing else, so for them a missing path is
  // the same blank path.
  const auto* path = request["path"].as_string();
  const bool on_a_take = action == "captions_export" || action == "captions_generate" || action == "captions_edit";
  if ((path && text::is_blank(*path)) || (!path && on_a_take))
    return std::unexpected(detail::args_error("payload", "studio_catalog", "the path is empty"));
  const project::CaptionTools tools{
      .transcribers = session.tools.transcribers,
      .burner = [&ffmpeg = session.tools.ffmpeg](const std::filesystem::path& take, const std::filesystem::path& srt,
                                                 const project::CaptionStyle& style, const std::filesystem::path& output) {
        return desktop::burn_captions(take, srt, style, output, ffmpeg);
      }};
  if (action == "settings_set") return set_settings(session, request, tools);
  return project::catalog_service_dispatch(CORV_TRY(session_library_folder(session)), action, request, tools);
}
}  // namespace

void register_catalog_commands(CommandTable& d) {
  // Each action's row says where it runs: caption work (a transcriber,
  // ffmpeg) goes on to the pool so it holds up no later command; the rest
  // answer here.
  d.later(
      Runs::Serial, "studio_catalog",
      [](Responder respond, const std::string& action, std::optional<json::Value> payload, AppSession& s,
         TaskRuntime& tasks) {
        auto work = [&s, action, payload = std::move(payload)]() mutable {
          return detail::to_reply(studio_catalog(s, action, std::move(payload)));
        };
        if (project::catalog_action_lane(action) == ActionLane::Pool)
          answer_on_pool(tasks, std::move(respond), "studio_catalog", std::move(work));
        else respond(work());
      },
      Arg<std::string>{"action"}, OptArg<json::Value>{"payload"}, State{}, Tasks{});
}

}  // namespace corv::shell
