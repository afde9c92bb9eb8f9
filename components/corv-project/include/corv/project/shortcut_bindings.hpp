#pragma once
// The keys of the thirteen studio shortcut actions: their defaults, the six
// keys that belong to one action only, the rule that keeps two actions off
// one key (record and stop excepted), and the repair run on every load. Keys
// are compared by what they mean and stored in one spelling
// ("CommandOrControl+Shift+L"), the one earlier versions wrote for the
// defaults, so their files read the same.

#include <expected>
#include <string>
#include <string_view>

#include "corv/project/catalog_records.hpp"

namespace corv::project {

// A key combination by what it means: the modifiers held and the one key.
struct ShortcutChord {
  bool super = false;
  bool control = false;
  bool alt = false;
  bool shift = false;
  // One character upper-cased ("L", "["), or a key's name: "Space", "Enter",
  // "Tab", "Escape", "Backspace", "Delete", "Insert", "Home", "End", "PageUp",
  // "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Plus",
  // "F1" to "F24".
  std::string key;

  friend bool operator==(const ShortcutChord&, const ShortcutChord&) = default;
};

// Reads parts joined by "+"; case and blanks do not count. "Ctrl",
// "Control", "CommandOrControl" and "CmdOrCtrl" are one modifier; "Super",
// "Command", "Cmd" and "Meta" another (the Super key); "Alt" and "Option" a
// third. The error says which part did not read.
[[nodiscard]] std::expected<ShortcutChord, std::string> read_shortcut_key(std::string_view keys);

// The stored spelling: modifiers in the order Super, CommandOrControl, Alt,
// Shift, then the key ("CommandOrControl+Shift+L").
[[nodiscard]] std::string shortcut_key_text(const ShortcutChord& chord);
[[nodiscard]] std::expected<std::string, std::string> canonical_shortcut_key(std::string_view keys);

// Whether two stored keys are one: by meaning when both read, else as text.
[[nodiscard]] bool same_shortcut_key(std::string_view a, std::string_view b);

inline constexpr std::string_view kGoLiveKey = "CommandOrControl+Shift+L";

// The thirteen actions with their default keys.
[[nodiscard]] ShortcutMap default_shortcut_bindings();

// Binds `action` to `key` in its stored spelling, or refuses with the
// sentence the user sees; a refusal leaves the bindings as they were.
[[nodiscard]] std::expected<void, std::string> bind_shortcut_key(ShortcutMap& shortcuts, std::string_view action,
                                                                 std::string_view key);

void restore_default_shortcuts(ShortcutMap& shortcuts);

// No action other than `action` holds `key`; record and stop do not count
// against each other.
[[nodiscard]] bool shortcut_key_free(const ShortcutMap& shortcuts, std::string_view action, std::string_view key);

// Writes every stored key that reads in its stored spelling, moves every
// other action off the go-live key and gives go_live its key, and parts
// actions that hold one key (files of earlier versions compared keys as
// text): the action whose default it is keeps it, else the first by name.
// Reports whether anything changed.
bool repair_shortcut_bindings(ShortcutMap& shortcuts);

}  // namespace corv::project
