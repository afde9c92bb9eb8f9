#pragma once
// What set-up and the shell's other hooks need of the window shell beyond the
// application handle: the page's asset scope, the application menu, the
// system-wide shortcuts and the application's events. The hooks that use it
// live in their subsystems, so it stands apart from the set-up hook itself.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"

namespace corv::shell {

struct MenuEntry {
  // Predefined entries do their work in the window shell; an `Item` reports
  // its id to the menu listener.
  enum class Kind : std::uint8_t { Item, Separator, Quit, Undo, Redo, Cut, Copy, Paste, SelectAll };
  Kind kind = Kind::Item;
  std::string id;     // Item only
  std::string label;  // Item and Quit; the others take the platform's label
  bool enabled = true;
};

struct Submenu {
  std::string label;
  bool enabled = true;
  std::vector<MenuEntry> entries;
};

using AppMenu = std::vector<Submenu>;

// What set-up and the shell's other hooks need of the window shell, beyond
// the application handle.
class SetupHost {
 public:
  virtual ~SetupHost() = default;
  // Adds a folder, with everything below it, to the page's asset scope;
  // `folder` is asked at each check (from any thread), so the scope follows
  // the folder when it moves.
  [[nodiscard]] virtual std::expected<void, std::string> follow_asset_directory(
      std::function<std::filesystem::path()> folder) = 0;
  // Installs the application menu in place of any earlier one; menu items
  // report their id to `listener` on the main thread.
  [[nodiscard]] virtual std::expected<void, std::string> set_app_menu(
      AppMenu menu, std::function<void(std::string_view id)> listener) = 0;
  // System-wide shortcuts: `accelerator` in the form "CommandOrControl+Shift+R";
  // `on_press` runs on the main thread when the combination is pressed.
  [[nodiscard]] virtual std::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                                           std::function<void()> on_press) = 0;
  virtual void unregister_all_shortcuts() = 0;
  // Whether a combination reads in the accelerator syntax, without
  // registering it; the error says which part did not read.
  [[nodiscard]] virtual std::expected<void, std::string> check_shortcut(std::string_view /*accelerator*/) const {
    return {};
  }
  // Listens to an event of the application ("deep-link://new-url") on the
  // main thread.
  virtual void listen(std::string_view event, std::function<void(const json::Value& payload)> handler) = 0;
};

}  // namespace corv::shell
