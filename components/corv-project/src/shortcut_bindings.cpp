/*
 * Parses keyboard shortcut text into chords, spells them one canonical way, and keeps a map from
 * actions to keys. read_shortcut_key splits on '+', ignores blanks, and reads each part as a
 * modifier alias or as the single key. shortcut_key_text prints modifiers in a fixed order, and
 * same_shortcut_key compares texts through their chords. bind_shortcut_key checks an action
 * against known actions, reserved keys and keys already held. repair_shortcut_bindings respells
 * keys, puts go_live back on its key, then moves actions off any key two of them share. Record and
 * stop are the one pair allowed to share a key.
 */
#include "corv/project/shortcut_bindings.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <optional>
#include <vector>

#include "corv/base/text.hpp"
#include "corv/base/try.hpp"

namespace corv::project {
namespace {

enum class Modifier : std::uint8_t { Super, Control, Alt, Shift };

struct ModifierName {
  std::string_view name;  // lower case
  Modifier modifier;
};

// Names are matched in lower case, so "CTRL", "Cmd" and "CmdOrCtrl" all work. Every "or" alias
// reads as Control.
constexpr std::array<ModifierName, 13> kModifierNames{{
    {"commandorcontrol", Modifier::Control},
    {"cmdorctrl", Modifier::Control},
    {"commandorctrl", Modifier::Control},
    {"cmdorcontrol", Modifier::Control},
    {"control", Modifier::Control},
    {"ctrl", Modifier::Control},
    {"super", Modifier::Super},
    {"command", Modifier::Super},
    {"cmd", Modifier::Super},
    {"meta", Modifier::Super},
    {"alt", Modifier::Alt},
    {"option", Modifier::Alt},
    {"shift", Modifier::Shift},
}};

struct KeyName {
  std::string_view name;  // lower case
  std::string_view key;
};

// Aliases map to one spelling each, for example "esc" to "Escape" and "up" to "ArrowUp".
constexpr std::array<KeyName, 22> kKeyNames{{
    {"space", "Space"},         {"enter", "Enter"},         {"return", "Enter"},      {"tab", "Tab"},
    {"escape", "Escape"},       {"esc", "Escape"},          {"backspace", "Backspace"}, {"delete", "Delete"},
    {"del", "Delete"},          {"insert", "Insert"},       {"home", "Home"},         {"end", "End"},
    {"pageup", "PageUp"},       {"pagedown", "PageDown"},   {"arrowup", "ArrowUp"},   {"up", "ArrowUp"},
    {"arrowdown", "ArrowDown"}, {"down", "ArrowDown"},      {"arrowleft", "ArrowLeft"}, {"left", "ArrowLeft"},
    {"arrowright", "ArrowRight"}, {"right", "ArrowRight"},
}};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One character, as typed or as the DOM names its key ("KeyL", "Digit1").
std::optional<std::string> one_character(std::string_view part) {
  // A single typed character is upper-cased when that keeps it one character, for example "r"
  // becomes "R"; otherwise it stays as typed. Control characters (below 0x20) and DEL are refused.
  if (text::char_count(part) == 1 && text::is_valid_utf8(part)) {
    // Only the first byte is tested; a multi-byte character starts at 0x80 or above and so passes.
    auto c = static_cast<unsigned char>(part[0]);
    if (c < 0x20 || c == 0x7f) return std::nullopt;
    auto upper = text::to_uppercase(part);
    return text::char_count(upper) == 1 ? upper : std::string(part);
  }
  auto lower = text::ascii_lowercase(part);
  // For example, "KeyL" gives "L" and "digit1" gives "1".
  if (lower.size() == 4 && lower.starts_with("key") && lower[3] >= 'a' && lower[3] <= 'z')
    return std::string(1, static_cast<char>(lower[3] - 'a' + 'A'));
  if (lower.size() == 6 && lower.starts_with("digit") && is_digit(lower[5])) return std::string(1, lower[5]);
  return std::nullopt;
}

std::optional<std::string> key_of(std::string_view part) {
  // A single character is tried first, so "f" becomes the key "F" before the F1–F24 check sees it.
  // A '+' never reaches here because parts are split on it; that key is spelled "Plus".
  if (auto c = one_character(part)) return c;
  auto lower = text::ascii_lowercase(part);
  if (lower == "plus") return std::string("Plus");
  for (const auto& k : kKeyNames)
    if (k.name == lower) return std::string(k.key);
  // F1 .. F24
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' && lower[1] != '0' &&
      std::all_of(lower.begin() + 1, lower.end(), is_digit)) {
    int n = std::stoi(lower.substr(1));
    if (n >= 1 && n <= 24) return fmt::format("F{}", n);
  }
  return std::nullopt;
}

struct DefaultKey {
  std::string_view action;
  std::string_view key;
};

// Record and stop share a default, the one sharing share_allowed permits.
constexpr std::array<DefaultKey, 13> kDefaults{{
    {"record", "CommandOrControl+Shift+R"},
    {"stop", "CommandOrControl+Shift+R"},
    {"bubble_hide", "CommandOrControl+Shift+H"},
    {"zoom_nearest", "Z"},
    {"seek_prev", "["},
    {"seek_next", "]"},
    {"player_prev", "ArrowLeft"},
    {"player_next", "ArrowRight"},
    {"player_play", "Space"},
    {"library", "CommandOrControl+Shift+Y"},
    {"go_live", kGoLiveKey},
    {"editor", "CommandOrControl+Shift+E"},
    {"pause", "CommandOrControl+Shift+P"},
}};

struct ReservedKey {
  std::string_view owner;
  std::string_view key;
  std::string_view explanation;
};

// Each reserved key must stay with its owner, and no other action may take it.
constexpr std::array<ReservedKey, 6> kReserved{{
    {"go_live", kGoLiveKey, "Ctrl+Shift+L keeps Go live"},
    {"zoom_nearest", "Z", "Z keeps the zoom toggle"},
    {"seek_prev", "[", "[ keeps the previous click"},
    {"seek_next", "]", "] keeps the next click"},
    {"player_prev", "ArrowLeft", "Left keeps the previous player step"},
    {"player_next", "ArrowRight", "Right keeps the next player step"},
}};

// Keys tried in order for an action moved off a key another action keeps.
constexpr std::array<std::string_view, 13> kFallbackKeys{
    "CommandOrControl+Shift+Y", "CommandOrControl+Shift+B", "CommandOrControl+Shift+G", "CommandOrControl+Shift+1",
    "CommandOrControl+Shift+2", "CommandOrControl+Shift+3", "CommandOrControl+Shift+4", "CommandOrControl+Shift+5",
    "CommandOrControl+Shift+6", "CommandOrControl+Shift+7", "CommandOrControl+Shift+8", "CommandOrControl+Shift+9",
    "CommandOrControl+Shift+0"};

const DefaultKey* default_of(std::string_view action) {
  for (const auto& d : kDefaults)
    if (d.action == action) return &d;
  return nullptr;
}

// Record and stop may share a key: they are one toggle in the studio.
bool share_allowed(std::string_view a, std::string_view b) {
  return (a == "record" && b == "stop") || (a == "stop" && b == "record");
}

// The action's default is used when it is free, but never the go-live key. Then the fallback keys
// are tried in order. If none is free, "Alt+Shift+" plus the action name is used; when that does
// not read as a chord, same_shortcut_key compares it as plain text.
std::string choose_free_key(const ShortcutMap& shortcuts, const std::string& action) {
  if (const auto* d = default_of(action); d && d->key != kGoLiveKey && shortcut_key_free(shortcuts, action, d->key))
    return std::string(d->key);
  for (auto key : kFallbackKeys)
    if (shortcut_key_free(shortcuts, action, key)) return std::string(key);
  return "Alt+Shift+" + action;
}

// Moves every action but `keeper` (and the one that may share with it) off
// `key`; record and stop, moved together, stay together.
bool move_others_off(ShortcutMap& shortcuts, std::string_view key, std::string_view keeper) {
  // Actions are moved one at a time, so each choose_free_key sees the keys earlier moves took and
  // two moved actions cannot pick the same key.
  std::vector<std::string> collected;
  for (const auto& [action, bound] : shortcuts.bindings)
    if (action != keeper && !share_allowed(action, keeper) && same_shortcut_key(bound, key))
      collected.push_back(action);
  // When both are collected, record picks the key and stop is given the same one, keeping the pair
  // on one key.
  bool record_and_stop = std::ranges::find(collected, "record") != collected.end() &&
                         std::ranges::find(collected, "stop") != collected.end();

  bool changed = false;
  for (const auto& action : collected) {
    if (record_and_stop && action == "stop") continue;  // moved together with record
    std::string free = choose_free_key(shortcuts, action);
    shortcuts.bindings.insert_or_assign(action, free);
    if (record_and_stop && action == "record") shortcuts.bindings.insert_or_assign("stop", free);
    changed = true;
  }
  return changed;
}

// The first key (by action name) that two actions hold, and the action that
// keeps it: the one whose default it is, else the first by name.
std::optional<std::pair<std::string, std::string>> first_shared_key(const ShortcutMap& shortcuts) {
  // Action a is compared with each later binding b that holds the same key. A b whose default is
  // that key takes over as keeper, and a itself wins if that key is its default. For example,
  // library and pause on Ctrl+Shift+Y: library's default matches, so library keeps it.
  for (auto a = shortcuts.bindings.begin(); a != shortcuts.bindings.end(); ++a) {
    std::optional<std::string> keeper;
    for (auto b = std::next(a); b != shortcuts.bindings.end(); ++b) {
      if (share_allowed(a->first, b->first) || !same_shortcut_key(a->second, b->second)) continue;
      if (!keeper) keeper = a->first;
      const auto* d = default_of(b->first);
      if (d && same_shortcut_key(d->key, b->second)) keeper = b->first;
    }
    if (!keeper) continue;
    if (const auto* d = default_of(a->first); d && same_shortcut_key(d->key, a->second)) keeper = a->first;
    return std::pair{a->second, *keeper};
  }
  return std::nullopt;
}

}  // namespace

ShortcutMap default_shortcut_bindings() {
  ShortcutMap map;
  for (const auto& d : kDefaults) map.bindings.emplace(d.action, d.key);
  return map;
}

// Parts are handled left to right, and the key must be the last part: "R+Shift" fails as having
// more than one key. "Ctrl++" fails on its empty part. Repeating a modifier is harmless.
std::expected<ShortcutChord, std::string> read_shortcut_key(std::string_view keys) {
  // Blanks do not count, also inside a name ("Page Up").
  std::string joined;
  for (auto piece : text::split_whitespace(keys)) joined += piece;
  auto quoted = text::quoted_input(keys);
  ShortcutChord chord;
  bool has_key = false;
  std::string_view rest = joined;
  for (;;) {
    auto end = rest.find('+');
    std::string_view part = rest.substr(0, end);
    if (part.empty()) return std::unexpected(fmt::format("the shortcut \"{}\" has an empty part", quoted));
    if (has_key) return std::unexpected(fmt::format("the shortcut \"{}\" has more than one key", quoted));
    auto lower = text::ascii_lowercase(part);
    auto modifier = std::ranges::find(kModifierNames, std::string_view(lower), &ModifierName::name);
    if (modifier != kModifierNames.end()) {
      switch (modifier->modifier) {
        case Modifier::Super: chord.super = true; break;
        case Modifier::Control: chord.control = true; break;
        case Modifier::Alt: chord.alt = true; break;
        case Modifier::Shift: chord.shift = true; break;
      }
    } else if (auto key = key_of(part)) {
      chord.key = std::move(*key);
      has_key = true;
    } else {
      return std::unexpected(
          fmt::format("the shortcut \"{}\" has an unknown key {}", quoted, text::quoted_input(part)));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (!has_key) return std::unexpected(fmt::format("the shortcut \"{}\" has no key", quoted));
  return chord;
}

// Modifiers always print in the order Super, CommandOrControl, Alt, Shift. For example, "shift +
// ctrl + r" prints as "CommandOrControl+Shift+R".
std::string shortcut_key_text(const ShortcutChord& chord) {
  std::string out;
  if (chord.super) out += "Super+";
  if (chord.control) out += "CommandOrControl+";
  if (chord.alt) out += "Alt+";
  if (chord.shift) out += "Shift+";
  return out + chord.key;
}

std::expected<std::string, std::string> canonical_shortcut_key(std::string_view keys) {
  auto chord = CORV_TRY(read_shortcut_key(keys));
  return shortcut_key_text(chord);
}

// If either text does not read as a chord, the two are compared byte for byte.
bool same_shortcut_key(std::string_view a, std::string_view b) {
  auto left = read_shortcut_key(a);
  auto right = read_shortcut_key(b);
  if (left && right) return *left == *right;
  return a == b;
}

// The checks run in order: action and key present, known action, readable key, reserved keys both
// ways, then other holders. On any error the map is left unchanged.
std::expected<void, std::string> bind_shortcut_key(ShortcutMap& shortcuts, std::string_view action_in,
                                                   std::string_view key_in) {
  auto action = text::trim(action_in);
  if (action.empty() || text::is_blank(key_in)) return std::unexpected("a shortcut needs an action and a key");
  if (!default_of(action)) return std::unexpected(fmt::format("unknown shortcut: {}", text::quoted_input(action)));
  auto key = CORV_TRY(canonical_shortcut_key(key_in));
  // The comparison is on canonical spelling, so the reserved keys must match what
  // shortcut_key_text prints.
  for (const auto& r : kReserved)
    if (r.owner == action && r.key != key) return std::unexpected(std::string(r.explanation));
  for (const auto& r : kReserved)
    if (r.key == key && r.owner != action) return std::unexpected(std::string(r.explanation));
  for (const auto& [other, bound] : shortcuts.bindings)
    if (other != action && same_shortcut_key(bound, key) && !share_allowed(other, action))
      return std::unexpected(fmt::format("that shortcut is already used by {}", other));
  // The key is stored in canonical spelling.
  shortcuts.bindings.insert_or_assign(std::string(action), std::move(key));
  return {};
}

void restore_default_shortcuts(ShortcutMap& shortcuts) { shortcuts = default_shortcut_bindings(); }

bool shortcut_key_free(const ShortcutMap& shortcuts, std::string_view action, std::string_view key) {
  for (const auto& [other, bound] : shortcuts.bindings)
    if (other != action && same_shortcut_key(bound, key) && !share_allowed(other, action)) return false;
  return true;
}

bool repair_shortcut_bindings(ShortcutMap& shortcuts) {
  bool changed = false;
  for (auto& [action, key] : shortcuts.bindings) {
    // Unreadable keys are left as they are; only readable keys with another spelling are
    // rewritten.
    auto spelled = canonical_shortcut_key(key);
    if (!spelled || *spelled == key) continue;
    key = std::move(*spelled);
    changed = true;
  }

  // Go live is settled before shared keys are split, so no action can later keep its key.
  changed |= move_others_off(shortcuts, kGoLiveKey, "go_live");
  auto go_live = shortcuts.bindings.find("go_live");
  if (go_live == shortcuts.bindings.end() || go_live->second != kGoLiveKey) {
    shortcuts.bindings.insert_or_assign("go_live", std::string(kGoLiveKey));
    changed = true;
  }

  // Each pass parts the first key held twice; each move ends one sharing.
  for (;;) {
    auto shared = first_shared_key(shortcuts);
    if (!shared) break;
    // The keeper stays on its key and every other holder moves, except its record/stop partner.
    changed |= move_others_off(shortcuts, shared->first, shared->second);
  }
  return changed;
}

}  // namespace corv::project
