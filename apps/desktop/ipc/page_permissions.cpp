/*
 * Turns the fixed tables of service manifests and window capabilities into the access list of
 * invoke keys and answers per-call checks against it. `build` walks each capability's grants,
 * `grant` expands "core:default" and "SERVICE:default" sets, and `grant_one` turns each "allow-"
 * permission into a key "plugin:SERVICE|command" with the window appended. Once built, the list is
 * only read: `check` refuses every call from a page that is not the program's own, lets the
 * program's own commands through, and requires a plugin key to list the calling window.
 */
#include "corv/ipc/page_permissions.hpp"
#include "corv/base/text.hpp"
#include "corv/base/try.hpp"

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>

namespace corv::shell {
namespace {

// One service's permission manifest: its commands, each with an "allow-" and
// a "deny-" permission (underscores written as hyphens), and its default set.
struct Manifest {
  // Matched exactly against everything before the last colon of a grant; a core service keeps
  // "core:" here and loses it in the invoke key.
  std::string_view name;  // "core:window", "updater"
  // Snake_case command names; a grant whose hyphenated suffix maps to none of them is refused, so
  // a typo in the tables fails `build` instead of granting a key nobody calls.
  std::initializer_list<std::string_view> commands;
  // Expanded by "NAME:default"; every entry goes through `grant_one`, so it must be an "allow-"
  // name of a listed command. An empty set, as for "global-shortcut", grants nothing.
  std::initializer_list<std::string_view> default_set;  // permission names
};

// The permissions that both windows' default sets and grants name. Commands
// that no grant and no default set reach are listed where a grant or a test
// needs to tell them apart.
const Manifest kManifests[] = {
    {"core:path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
     {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname", "allow-extname",
      "allow-basename", "allow-is-absolute"}},
    {"core:event",
     {"listen", "unlisten", "emit", "emit_to"},
     {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
    {"core:window",
     {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
      "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
      "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
      "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
      "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize", "create", "destroy",
      "show", "close", "hide", "set_always_on_top", "start_dragging"},
     {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
      "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
      "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable",
      "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
      "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
      "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-activity-name",
      "allow-scene-identifier", "allow-internal-toggle-maximize"}},
    {"core:webview",
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools", "create_webview_window"},
     {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
    {"core:app",
     {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
      "supports_multiple_windows", "app_hide", "app_show", "default_window_icon", "exit",
      "fetch_data_store_identifiers", "remove_data_store", "set_app_theme", "set_dock_visibility"},
     {"allow-version", "allow-name", "allow-shell-version", "allow-identifier", "allow-bundle-type",
      "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
    {"core:image",
     {"new", "from_bytes", "from_path", "rgba", "size"},
     {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
    {"core:resources", {"close"}, {"allow-close"}},
    {"core:menu",
     {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
      "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
      "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"},
     {"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at", "allow-items",
      "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu", "allow-set-as-window-menu",
      "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator",
      "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp", "allow-is-checked",
      "allow-set-checked", "allow-set-icon"}},
    {"core:tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
      "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"},
     {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu", "allow-set-tooltip",
      "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path", "allow-set-icon-as-template",
      "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"}},
    {"deep-link", {"get_current", "is_registered", "register", "unregister"}, {"allow-get-current"}},
    {"global-shortcut", {"is_registered", "register", "register_all", "unregister", "unregister_all"}, {}},
    {"process", {"exit", "restart"}, {"allow-exit", "allow-restart"}},
    {"updater",
     {"check", "download", "install", "download_and_install"},
     {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
};

// The set "core:default": the nine core default sets, in stored order.
constexpr std::string_view kCoreDefault[] = {"core:path:default", "core:event:default",   "core:window:default",
                                             "core:webview:default", "core:app:default",  "core:image:default",
                                             "core:resources:default", "core:menu:default", "core:tray:default"};

// One window's grants, resolved in the order written.
struct Capability {
  std::string_view window;
  std::initializer_list<std::string_view> permissions;
};

// "main" comes first, and `build` walks this array in order and appends windows as it goes, so a
// key both windows reach lists "main" before "prompter". A window label missing here gets no
// plugin key at all.
const Capability kCapabilities[] = {
    {"main",
     {"core:default", "global-shortcut:allow-register", "global-shortcut:allow-unregister", "process:allow-restart",
      "updater:default", "core:window:allow-create", "core:window:allow-destroy", "core:window:allow-show",
      "core:webview:allow-create-webview-window"}},
    {"prompter", {"core:default", "core:window:allow-close"}},
};

// Linear search with exact comparison; nullptr for a name no manifest has, which `grant` reports
// as an unknown permission.
const Manifest* manifest_named(std::string_view name) {
  for (const auto& m : kManifests)
    if (m.name == name) return &m;
  return nullptr;
}

// "core:window" -> "window": a core service's keys drop the "core:" part.
std::string_view service_of(std::string_view manifest) {
  // 5 is the length of "core:"; "core:window" becomes "window", while "deep-link" stays as it is.
  return manifest.starts_with("core:") ? manifest.substr(5) : manifest;
}

// Every hyphen becomes an underscore: "download-and-install" gives "download_and_install".
std::string command_of(std::string_view permission_suffix) {
  std::string command(permission_suffix);
  std::replace(command.begin(), command.end(), '-', '_');
  return command;
}

// Adds the invoke key that one "allow-" permission of a manifest names.
[[nodiscard]] std::expected<void, std::string> grant_one(
    const Manifest& m, std::string_view permission, std::string_view window,
    std::map<std::string, std::vector<std::string>, std::less<>>& access) {
  // "deny-" names and anything else are refused, so only allow grants ever add keys.
  if (!permission.starts_with("allow-"))
    return std::unexpected(fmt::format("{}:{} is not a permission the grants use", m.name, permission));
  // 6 is the length of "allow-".
  std::string command = command_of(permission.substr(6));
  if (std::find(m.commands.begin(), m.commands.end(), command) == m.commands.end())
    return std::unexpected(fmt::format("the manifest {} has no permission {}", m.name, permission));
  // operator[] creates the entry on its first grant. Example: manifest "core:window" with
  // "allow-create" gives the key "plugin:window|create".
  auto& windows = access[fmt::format("plugin:{}|{}", service_of(m.name), command)];
  // A window reached twice (a default set and an explicit grant naming the same command) stays
  // listed once, at the place of its first grant.
  if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.emplace_back(window);
  return {};
}

// Resolves one capability entry: "core:default", "SERVICE:default" or
// "SERVICE:allow-COMMAND" (SERVICE may itself contain "core:").
[[nodiscard]] std::expected<void, std::string> grant(
    std::string_view identifier, std::string_view window,
    std::map<std::string, std::vector<std::string>, std::less<>>& access) {
  // Recurses on each of the nine "core:X:default" ids; these are not "core:default" themselves, so
  // they take the default-set branch below. The first error stops the expansion.
  if (identifier == "core:default") {
    for (auto set : kCoreDefault) {
      CORV_TRY(grant(set, window, access));
    }
    return {};
  }
  // rfind because manifest names contain colons: "core:window:allow-show" splits into
  // "core:window" and "allow-show", "updater:default" into "updater" and "default".
  auto colon = identifier.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected(fmt::format("unknown permission {}", identifier));
  const Manifest* m = manifest_named(identifier.substr(0, colon));
  if (!m) return std::unexpected(fmt::format("unknown permission {}", identifier));
  std::string_view permission = identifier.substr(colon + 1);
  if (permission != "default") return grant_one(*m, permission, window, access);
  for (auto p : m->default_set) {
    CORV_TRY(grant_one(*m, p, window, access));
  }
  return {};
}

}  // namespace

// Both refusal paths of `check` use this one text, so the message does not tell a foreign page
// from an ungranted key.
std::string acl_refusal(std::string_view key) { return fmt::format("Command {} not allowed by ACL", text::quoted_input(key)); }

// Grants are resolved in table order; the first one that fails is handed back as the error, and no
// partial list is returned.
std::expected<PagePermissions, std::string> PagePermissions::build() {
  PagePermissions out;
  for (const auto& capability : kCapabilities) {
    for (auto permission : capability.permissions) {
      CORV_TRY(grant(permission, capability.window, out.access_));
    }
  }
  return out;
}

std::expected<void, std::string> PagePermissions::check(std::string_view label, std::string_view key,
                                                        bool own_page) const {
  // Checked first: a foreign page is refused even a key its window holds and even the program's
  // own commands.
  if (!own_page) return std::unexpected(acl_refusal(key));
  // The program's own commands are not in the access list and pass for any label, including labels
  // no capability names.
  if (!key.starts_with("plugin:")) return {};
  // Exact, case-sensitive lookup; std::less<> finds it from the string_view without building a
  // string, so "plugin:event|Listen" or a trailing space misses.
  auto it = access_.find(key);
  // An unknown key and a window not listed for a known key are refused the same way; an empty
  // label matches no entry.
  if (it == access_.end() || std::find(it->second.begin(), it->second.end(), label) == it->second.end())
    return std::unexpected(acl_refusal(key));
  return {};
}

}  // namespace corv::shell
