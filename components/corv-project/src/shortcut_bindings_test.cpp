#include "corv/project/shortcut_bindings.hpp"

#include <gtest/gtest.h>

namespace corv::project {
namespace {

constexpr const char* kR = "CommandOrControl+Shift+R";
constexpr const char* kL = "CommandOrControl+Shift+L";

TEST(ShortcutBindings, SetShortcutRules) {
  struct Case {
    const char* action;
    const char* key;
    const char* refusal;  // nullptr: bound
  };
  const Case cases[] = {
      {"editor", kR, "that shortcut is already used by record"},  // the first of record and stop
      {"stop", "CommandOrControl+Shift+H", "that shortcut is already used by bubble_hide"},
      {"record", kL, "Ctrl+Shift+L keeps Go live"},
      {"go_live", "CommandOrControl+Shift+G", "Ctrl+Shift+L keeps Go live"},
      {"pause", "Z", "Z keeps the zoom toggle"},
      {"pause", "ArrowRight", "ArrowRight keeps the next player step"},
      {"seek_prev", "Q", "[ keeps the previous click"},
      {"zoom_nearest", "Z", nullptr},
      {"player_play", "z", nullptr},  // the reserved keys are exact
      {"Pause", "K", "unknown shortcut: Pause"},
      {" ", "K", "a shortcut needs an action and a key"},
      {"pause", "\t", "a shortcut needs an action and a key"},
  };
  for (const auto& c : cases) {
    auto map = default_shortcut_bindings();
    auto bound = bind_shortcut_key(map, c.action, c.key);
    if (c.refusal) {
      ASSERT_FALSE(bound) << c.action << " " << c.key;
      EXPECT_EQ(bound.error(), c.refusal);
      EXPECT_EQ(map, default_shortcut_bindings());
    } else {
      EXPECT_TRUE(bound) << c.action << " " << c.key << ": " << (bound ? "" : bound.error());
    }
  }

  auto map = default_shortcut_bindings();
  ASSERT_TRUE(bind_shortcut_key(map, "  pause ", " CommandOrControl+Shift+K  "));
  EXPECT_EQ(map.bindings.at("pause"), "CommandOrControl+Shift+K");
  EXPECT_EQ(bind_shortcut_key(map, "record", "CommandOrControl+Shift+K"),
            std::unexpected(std::string("that shortcut is already used by pause")));
  ASSERT_TRUE(bind_shortcut_key(map, "pause", "CommandOrControl+Shift+P"));
  ASSERT_TRUE(bind_shortcut_key(map, "record", "CommandOrControl+Shift+K"));
  ASSERT_TRUE(bind_shortcut_key(map, "stop", "CommandOrControl+Shift+K"));  // record and stop may share
  EXPECT_EQ(map.bindings.at("record"), map.bindings.at("stop"));
  restore_default_shortcuts(map);
  EXPECT_EQ(map, default_shortcut_bindings());
  EXPECT_EQ(map.bindings.size(), 13u);
}

TEST(ShortcutBindings, RepairMovesOthersOffTheGoLiveKey) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> changes;
    std::map<std::string, std::string> expected;  // after the repair, for the keys named
  };
  const Case cases[] = {
      {"defaults of both are free", {{"editor", kL}, {"library", kL}},
       {{"editor", "CommandOrControl+Shift+E"}, {"library", "CommandOrControl+Shift+Y"}, {"go_live", kL}}},
      {"default taken, first fallback the same key", {{"library", kL}, {"pause", "CommandOrControl+Shift+Y"}},
       {{"library", "CommandOrControl+Shift+B"}}},
      {"record and stop move together", {{"record", kL}, {"stop", kL}}, {{"record", kR}, {"stop", kR}}},
      {"stop may take record's key", {{"stop", kL}}, {{"stop", kR}, {"record", kR}}},
      {"an unknown name gets a fallback", {{"custom", kL}}, {{"custom", "CommandOrControl+Shift+B"}}},
  };
  for (const auto& c : cases) {
    auto map = default_shortcut_bindings();
    for (const auto& [action, key] : c.changes) map.bindings[action] = key;
    EXPECT_TRUE(repair_shortcut_bindings(map)) << c.name;
    for (const auto& [action, key] : c.expected) EXPECT_EQ(map.bindings.at(action), key) << c.name << " " << action;
    EXPECT_FALSE(repair_shortcut_bindings(map)) << c.name;
  }

  auto missing = default_shortcut_bindings();
  missing.bindings.erase("go_live");
  EXPECT_TRUE(repair_shortcut_bindings(missing));
  EXPECT_EQ(missing, default_shortcut_bindings());

  // Every fallback taken and the default too: the last resort names the action.
  auto full = default_shortcut_bindings();
  full.bindings["editor"] = kL;
  for (const char* digit : {"B", "G", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})
    full.bindings[std::string("x") + digit] = std::string("CommandOrControl+Shift+") + digit;
  full.bindings["xE"] = "CommandOrControl+Shift+E";
  EXPECT_TRUE(repair_shortcut_bindings(full));
  EXPECT_EQ(full.bindings.at("editor"), "Alt+Shift+editor");

  // Other reserved keys are left to the user's own actions.
  auto zoom = default_shortcut_bindings();
  zoom.bindings["zoom_nearest"] = "X";
  EXPECT_FALSE(repair_shortcut_bindings(zoom));
}

}  // namespace
}  // namespace corv::project
