#include "corv/shell/setup_app.hpp"

#include "corv/base/log.hpp"
#include "corv/desktop/storage_settings.hpp"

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

std::expected<void, std::string> build_app_menu(AppHandle& app, SetupHost& host) {
  // The handle lives as long as the application, and with it the menu.
  return host.set_app_menu(app_menu(), [&app](std::string_view id) { on_menu_event(app, id); });
}

void on_menu_event(AppHandle& app, std::string_view id) {
  if (id == "check-update") (void)app.emit("check-update", json::Value());
}

void setup_app(AppHandle& app, SetupHost& host, const std::filesystem::path& home) {
  // Takes kept in the library folder are shown by the page; the scope only
  // grows, so this cannot fail.
  (void)host.allow_asset_directory(desktop::recording_folder(home));
  if (auto menu = build_app_menu(app, host); !menu) warn("app menu unavailable", menu.error());
}

}  // namespace corv::shell
