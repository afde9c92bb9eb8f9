/*
 * Checks the resolved access list against counts of keys per window set, then runs a table of
 * calls through `check` and compares each outcome and refusal text.
 */
#include "corv/ipc/page_permissions.hpp"

#include <gtest/gtest.h>

namespace corv::shell {
namespace {

const PagePermissions& permissions() {
  // Built once and shared by every test; dereferencing assumes the tables resolve.
  static const PagePermissions p = *PagePermissions::build();
  return p;
}

TEST(PagePermissions, AccessListHasTheGrantedKeysPerWindow) {
  std::size_t both = 0, main_only = 0, prompter_only = 0;
  for (const auto& [key, windows] : permissions().access_list()) {
    // Vectors compare element by element, so the order matters: a key listed as {"prompter",
    // "main"} would count as a failure and name the key.
    if (windows == std::vector<std::string>{"main", "prompter"}) ++both;
    else if (windows == std::vector<std::string>{"main"}) ++main_only;
    else if (windows == std::vector<std::string>{"prompter"}) ++prompter_only;
    else ADD_FAILURE() << key;
  }
  // 104 is 92 shared keys plus 11 for main only plus 1 for the prompter only.
  EXPECT_EQ(permissions().access_list().size(), 104u);
  // The nine core default sets: 8+4+28+4+8+5+1+22+12 = 92. Image, menu and tray each have "new",
  // but under different services, so the keys stay distinct.
  EXPECT_EQ(both, 92u);
  // Global-shortcut register and unregister (2), process restart (1), updater's default set (4),
  // window create, destroy and show (3), webview create_webview_window (1).
  EXPECT_EQ(main_only, 11u);
  // The prompter's own "plugin:window|close", which main is never granted.
  EXPECT_EQ(prompter_only, 1u);
}

TEST(PagePermissions, CallsAreCheckedAgainstTheWindowsGrants) {
  struct Case {
    const char* window;
    const char* key;
    bool own_page;
    bool allowed;
  };
  const Case cases[] = {
      // What only the main window's page needs.
      {"main", "plugin:window|show", true, true},
      {"main", "plugin:webview|create_webview_window", true, true},
      {"main", "plugin:updater|check", true, true},
      {"main", "plugin:process|restart", true, true},
      {"main", "plugin:window|destroy", true, true},
      {"prompter", "plugin:window|show", true, false},
      {"prompter", "plugin:webview|create_webview_window", true, false},
      {"prompter", "plugin:updater|check", true, false},
      {"prompter", "plugin:process|restart", true, false},
      // The prompter closes itself; the main window closes through destroy.
      {"prompter", "plugin:window|close", true, true},
      {"main", "plugin:window|close", true, false},
      // Default sets reach both windows.
      {"main", "plugin:event|listen", true, true},
      {"prompter", "plugin:event|unlisten", true, true},
      {"prompter", "plugin:app|version", true, true},
      {"main", "plugin:window|current_monitor", true, true},
      // Never granted.
      {"main", "plugin:window|set_always_on_top", true, false},
      {"prompter", "plugin:window|hide", true, false},
      {"main", "plugin:window|start_dragging", true, false},
      {"main", "plugin:process|exit", true, false},
      {"main", "plugin:global-shortcut|register_all", true, false},
      {"main", "plugin:global-shortcut|is_registered", true, false},
      {"main", "plugin:deep-link|get_current", true, false},
      {"main", "plugin:deep-link|register", true, false},
      {"main", "plugin:app|exit", true, false},
      {"main", "plugin:nope|nothing", true, false},
      // Keys are exact.
      {"main", "plugin:event|Listen", true, false},
      {"main", "plugin:event|listen ", true, false},
      // Other windows get nothing.
      {"settings", "plugin:event|listen", true, false},
      {"", "plugin:app|version", true, false},
      // The program's own commands: from its own page in any window, never from elsewhere.
      {"main", "studio_catalog", true, true},
      {"prompter", "studio_catalog", true, true},
      {"main", "studio_catalog", false, false},
      {"main", "plugin:event|listen", false, false},
  };
  for (const auto& c : cases) {
    auto r = permissions().check(c.window, c.key, c.own_page);
    EXPECT_EQ(r.has_value(), c.allowed) << c.window << " " << c.key << " own=" << c.own_page;
    if (!r) {
      // Both refusal paths are expected to produce the same text, with the key written out as
      // given.
      EXPECT_EQ(r.error(), std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

}  // namespace
}  // namespace corv::shell
