/*
 * Tests for the shortcut layer: reading a typed key into one stored spelling, binding keys to
 * actions under the taken and reserved rules, and repairing a saved map whose actions collide.
 * Each binding and repair case starts from default_shortcut_bindings(), so no case sees another's
 * changes. Refusals are checked by their exact message texts, and a refused binding must leave the
 * map equal to the defaults.
 */
#include "corv/project/shortcut_bindings.hpp"

#include <gtest/gtest.h>

namespace corv::project {
namespace {

// The default key of record, which stop may share.
constexpr const char* kR = "CommandOrControl+Shift+R";
// The key reserved for go_live; no other action may take it.
constexpr const char* kL = "CommandOrControl+Shift+L";

// Stored modifiers come in the order Super, CommandOrControl, Alt, Shift, then one key; Ctrl,
// Control and CmdOrCtrl all read as CommandOrControl, while Cmd and Meta read as Super.
TEST(ShortcutBindings, KeysReadByMeaning) {
  const std::pair<const char*, const char*> same[] = {
      {"Ctrl+Shift+L", kL},
      {"Control+Shift+L", kL},
      {"CmdOrCtrl+Shift+L", kL},
      {" shift + ctrl + l ", kL},  // case, blanks and order do not count
      {"commandorcontrol+SHIFT+KeyL", kL},
      {"Ctrl+Control+L", "CommandOrControl+L"},  // one modifier named twice
      {"Cmd+Option+Space", "Super+Alt+Space"},  // Command is the Super key here
      {"meta+alt+shift+ctrl+f5", "Super+CommandOrControl+Alt+Shift+F5"},
      {"left", "ArrowLeft"},
      {"Page Up", "PageUp"},
      {"return", "Enter"},
      {"z", "Z"},
      {"ж", "Ж"},
      {"Digit1", "1"},
      {"[", "["},
  };
  // Streaming the typed text names the failing case in the test output.
  for (const auto& [typed, stored] : same) EXPECT_EQ(canonical_shortcut_key(typed), stored) << typed;

  // The message quotes the text as typed, blanks and case included, so the user sees what they
  // entered.
  const std::pair<const char*, const char*> refused[] = {
      {"Shift+", "the shortcut \"Shift+\" has an empty part"},
      {"Ctrl++", "the shortcut \"Ctrl++\" has an empty part"},
      {"Ctrl+Shift", "the shortcut \"Ctrl+Shift\" has no key"},
      {"Ctrl+R+T", "the shortcut \"Ctrl+R+T\" has more than one key"},
      {"Hyper+K", "the shortcut \"Hyper+K\" has an unknown key Hyper"},
      {"F25", "the shortcut \"F25\" has an unknown key F25"},
      {"F05", "the shortcut \"F05\" has an unknown key F05"},
  };
  // ASSERT_FALSE stops the case before error() is read from a value that did read.
  for (const auto& [typed, error] : refused) {
    auto read = canonical_shortcut_key(typed);
    ASSERT_FALSE(read) << typed;
    EXPECT_EQ(read.error(), error);
  }
  EXPECT_TRUE(same_shortcut_key("Ctrl+Shift+E", "CommandOrControl+Shift+E"));
  // Super and CommandOrControl are different modifiers, so these two are different keys.
  EXPECT_FALSE(same_shortcut_key("Super+Shift+E", "CommandOrControl+Shift+E"));
  // "editor" is no known key, so neither side reads; they are compared as plain text. This is the
  // form the repair's last resort stores, which must still match itself.
  EXPECT_TRUE(same_shortcut_key("Alt+Shift+editor", "Alt+Shift+editor"));  // unread texts as text
}

TEST(ShortcutBindings, SetShortcutRules) {
  struct Case {
    const char* action;
    const char* key;
    // A refusal message, or nullptr where the binding must succeed.
    const char* refusal;  // nullptr: bound
  };
  // Reserved keys (kL for go_live, Z for zoom_nearest, ArrowRight for the next player step, [ for
  // seek_prev) refuse other actions and keep their owners from moving away, yet accept their
  // owner's own key in any spelling.
  const Case cases[] = {
      {"editor", kR, "that shortcut is already used by record"},  // the first of record and stop
      {"stop", "CommandOrControl+Shift+H", "that shortcut is already used by bubble_hide"},
      {"record", kL, "Ctrl+Shift+L keeps Go live"},
      {"go_live", "CommandOrControl+Shift+G", "Ctrl+Shift+L keeps Go live"},
      {"pause", "Z", "Z keeps the zoom toggle"},
      {"pause", "ArrowRight", "Right keeps the next player step"},
      {"seek_prev", "Q", "[ keeps the previous click"},
      {"zoom_nearest", "Z", nullptr},
      {"zoom_nearest", "z", nullptr},
      {"go_live", "ctrl+shift+l", nullptr},
      // Every spelling of a reserved key and of a taken key is refused.
      {"library", "Ctrl+Shift+L", "Ctrl+Shift+L keeps Go live"},
      {"library", "Control+Shift+L", "Ctrl+Shift+L keeps Go live"},
      {"library", "CmdOrCtrl+Shift+L", "Ctrl+Shift+L keeps Go live"},
      {"library", " shift+ctrl+l", "Ctrl+Shift+L keeps Go live"},
      {"player_play", "z", "Z keeps the zoom toggle"},
      {"player_play", "Right", "Right keeps the next player step"},
      {"library", "Ctrl+Shift+E", "that shortcut is already used by editor"},
      {"library", "control + shift + e", "that shortcut is already used by editor"},
      {"library", "Shift+CmdOrCtrl+E", "that shortcut is already used by editor"},
      {"editor", "space", "that shortcut is already used by player_play"},
      {"library", "Super+Shift+E", nullptr},  // the Super key is not Ctrl
      {"library", "Ctrl+Hyper", "the shortcut \"Ctrl+Hyper\" has an unknown key Hyper"},
      {"Pause", "K", "unknown shortcut: Pause"},
      {" ", "K", "a shortcut needs an action and a key"},
      {"pause", "\t", "a shortcut needs an action and a key"},
  };
  for (const auto& c : cases) {
    // A fresh default map per case keeps one case's binding out of the next.
    auto map = default_shortcut_bindings();
    auto bound = bind_shortcut_key(map, c.action, c.key);
    if (c.refusal) {
      ASSERT_FALSE(bound) << c.action << " " << c.key;
      EXPECT_EQ(bound.error(), c.refusal);
      // A refused binding leaves the map exactly as it was.
      EXPECT_EQ(map, default_shortcut_bindings());
    } else {
      // error() is read only when the binding failed.
      EXPECT_TRUE(bound) << c.action << " " << c.key << ": " << (bound ? "" : bound.error());
    }
  }

  auto map = default_shortcut_bindings();
  // Both the action name and the key are trimmed before use.
  ASSERT_TRUE(bind_shortcut_key(map, "  pause ", " ctrl + shift + k  "));
  EXPECT_EQ(map.bindings.at("pause"), "CommandOrControl+Shift+K");  // stored in one spelling
  // pause now holds Shift+K, so record is refused until pause moves away.
  EXPECT_EQ(bind_shortcut_key(map, "record", "CommandOrControl+Shift+K"),
            std::unexpected(std::string("that shortcut is already used by pause")));
  ASSERT_TRUE(bind_shortcut_key(map, "pause", "CommandOrControl+Shift+P"));
  ASSERT_TRUE(bind_shortcut_key(map, "record", "CommandOrControl+Shift+K"));
  // The one shared pair: stop may take the key that record holds.
  ASSERT_TRUE(bind_shortcut_key(map, "stop", "CommandOrControl+Shift+K"));  // record and stop may share
  EXPECT_EQ(map.bindings.at("record"), map.bindings.at("stop"));
  restore_default_shortcuts(map);
  EXPECT_EQ(map, default_shortcut_bindings());
  // The default map holds 13 bindings.
  EXPECT_EQ(map.bindings.size(), 13u);
}

TEST(ShortcutBindings, RepairPartsActionsOnOneKey) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> changes;
    // Only the actions named here are checked; the rest of the map is not compared.
    std::map<std::string, std::string> expected;  // after the repair, for the keys named
  };
  // Each repair moves an action off a key that is reserved or already held, first to its own
  // default, then to a fallback that is free; "B" is the first fallback these cases show.
  const Case cases[] = {
      {"defaults of both are free", {{"editor", kL}, {"library", kL}},
       {{"editor", "CommandOrControl+Shift+E"}, {"library", "CommandOrControl+Shift+Y"}, {"go_live", kL}}},
      {"default taken, first fallback the same key", {{"library", kL}, {"pause", "CommandOrControl+Shift+Y"}},
       {{"library", "CommandOrControl+Shift+B"}}},
      {"record and stop move together", {{"record", kL}, {"stop", kL}}, {{"record", kR}, {"stop", kR}}},
      {"stop may take record's key", {{"stop", kL}}, {{"stop", kR}, {"record", kR}}},
      {"an unknown name gets a fallback", {{"custom", kL}}, {{"custom", "CommandOrControl+Shift+B"}}},
      // Files of versions that compared keys as text.
      {"another spelling of the go-live key", {{"library", "Ctrl+Shift+L"}},
       {{"library", "CommandOrControl+Shift+Y"}, {"go_live", kL}}},
      {"another spelling of a taken key: its owner keeps it", {{"library", "Ctrl+Shift+E"}},
       {{"library", "CommandOrControl+Shift+Y"}, {"editor", "CommandOrControl+Shift+E"}}},
      {"a reserved key in another case", {{"player_play", "z"}}, {{"player_play", "Space"}, {"zoom_nearest", "Z"}}},
      {"no owner: the first by name keeps it", {{"editor", "CommandOrControl+Shift+K"}, {"pause", "ctrl+shift+k"}},
       {{"editor", "CommandOrControl+Shift+K"}, {"pause", "CommandOrControl+Shift+P"}}},
      {"a free key is stored in the one spelling", {{"pause", " ctrl + shift + k"}},
       {{"pause", "CommandOrControl+Shift+K"}}},
  };
  for (const auto& c : cases) {
    auto map = default_shortcut_bindings();
    // operator[] also adds names that are not in the defaults, such as "custom".
    for (const auto& [action, key] : c.changes) map.bindings[action] = key;
    // repair returns true when it changed the map.
    EXPECT_TRUE(repair_shortcut_bindings(map)) << c.name;
    for (const auto& [action, key] : c.expected) EXPECT_EQ(map.bindings.at(action), key) << c.name << " " << action;
    // A second repair must find nothing left to change.
    EXPECT_FALSE(repair_shortcut_bindings(map)) << c.name;
  }

  auto defaults = default_shortcut_bindings();  // as earlier versions stored them
  EXPECT_FALSE(repair_shortcut_bindings(defaults));
  auto unread = default_shortcut_bindings();
  // An unreadable key is no clash, so it is left as it stands.
  unread.bindings["pause"] = "Ctrl+Hyper";  // kept as it is: nothing reads it
  EXPECT_FALSE(repair_shortcut_bindings(unread));

  auto missing = default_shortcut_bindings();
  missing.bindings.erase("go_live");
  // A missing default binding is put back, which counts as a change.
  EXPECT_TRUE(repair_shortcut_bindings(missing));
  EXPECT_EQ(missing, default_shortcut_bindings());

  // Every fallback taken and the default too: the last resort names the action.
  auto full = default_shortcut_bindings();
  full.bindings["editor"] = kL;
  // Every fallback key is given to an added action, so editor can reach neither its default nor
  // any fallback.
  for (const char* digit : {"B", "G", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})
    full.bindings[std::string("x") + digit] = std::string("CommandOrControl+Shift+") + digit;
  // xE holds editor's default key as well.
  full.bindings["xE"] = "CommandOrControl+Shift+E";
  EXPECT_TRUE(repair_shortcut_bindings(full));
  // The last resort is Alt+Shift plus the action name.
  EXPECT_EQ(full.bindings.at("editor"), "Alt+Shift+editor");

  // Other reserved keys are left to the user's own actions.
  auto zoom = default_shortcut_bindings();
  zoom.bindings["zoom_nearest"] = "X";
  // Only the keys the repair checks move actions; zoom_nearest holding X instead of Z is no clash.
  EXPECT_FALSE(repair_shortcut_bindings(zoom));
}

}  // namespace
}  // namespace corv::project
