#include "corv/ipc/setup_app.hpp"

#include "corv/base/log.hpp"
#include "corv/preview/preview_control.hpp"
#include "corv/session/app_session.hpp"
#include "corv/studio/preview_restart.hpp"
#include "corv/studio/shortcuts.hpp"
#include "corv/publish/sign_in.hpp"

namespace corv::shell {
namespace {

void warn(std::string_view message, std::string_view error) {
  log::target("corvanta_desktop_shell")->warn("{} error={}", message, error);
}

}  // namespace

AppMenu app_menu() {
  using K = MenuEntry::Kind;
  auto predefined = [](K kind) { return MenuEntry{kind, "", "", true}; };
  return {
      Submenu{"Corvanta",
              true,
              {MenuEntry{K::Item, "check-update", "Check for updates", true}, predefined(K::Separator),
               MenuEntry{K::Quit, "", "Quit Corvanta", true}}},
      Submenu{"Edit",
              true,
              {predefined(K::Undo), predefined(K::Redo), predefined(K::Separator), predefined(K::Cut),
               predefined(K::Copy), predefined(K::Paste), predefined(K::SelectAll)}},
  };
}

std::expected<void, std::string> build_app_menu(AppHandle& app, SetupHost& host, const PostCall& post) {
  if (post)
    return host.set_app_menu(app_menu(), [post](std::string_view id) {
      post("plugin:menu|item", json::Value(json::Value::Object{{"id", json::Value(std::string(id))}}));
    });
  // The handle lives as long as the application, and with it the menu.
  return host.set_app_menu(app_menu(), [&app](std::string_view id) { on_menu_event(app, id); });
}

void on_menu_event(AppHandle& app, std::string_view id) {
  if (id == "check-update") (void)app.emit("check-update", json::Value());
}

void register_menu_rows(CommandTable& t) {
  t.sync("plugin:menu|item", [](const std::string& id, AppHandle& app) { on_menu_event(app, id); },
         Arg<std::string>{"id"}, App{});
}

void setup_app(CommandContext& context, SetupHost& host) {
  AppSession& session = context.session;
  // The studio takes the preview back from an outside controller that held
  // it when the program last ran.
  (void)desktop::set_preview_holder(session.paths, "studio");
  // Takes kept in the library folder are shown by the page, wherever the
  // folder moves (none while the settings name no folder: an empty path is
  // inside nothing); adding to the scope cannot fail. The session outlives
  // every asset request: the shell is let go only after the main loop, which
  // delivers them, has ended.
  (void)host.follow_asset_directory(
      [&session] { return session_library_folder(session).value_or(std::filesystem::path()); });
  if (auto menu = build_app_menu(context.app, host, context.post); !menu) warn("app menu unavailable", menu.error());
  register_shortcuts(session, context.app, host, context.post);
  register_deep_link_handler(context, host);
  (void)restart_preview_now(session);  // a preview that cannot start shows its state in the page
}

}  // namespace corv::shell
