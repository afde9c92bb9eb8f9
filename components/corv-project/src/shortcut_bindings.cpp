#include "corv/project/shortcut_bindings.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <vector>

#include "corv/base/text.hpp"

namespace corv::project {
namespace {

struct DefaultKey {
  std::string_view action;
  std::string_view key;
};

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

constexpr std::array<ReservedKey, 6> kReserved{{
    {"go_live", kGoLiveKey, "Ctrl+Shift+L keeps Go live"},
    {"zoom_nearest", "Z", "Z keeps the zoom toggle"},
    {"seek_prev", "[", "[ keeps the previous click"},
    {"seek_next", "]", "] keeps the next click"},
    {"player_prev", "ArrowLeft", "ArrowLeft keeps the previous player step"},
    {"player_next", "ArrowRight", "ArrowRight keeps the next player step"},
}};

// Keys tried in order for an action moved off the go-live key.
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

std::string choose_free_key(const ShortcutMap& shortcuts, const std::string& action) {
  if (const auto* d = default_of(action); d && d->key != kGoLiveKey && shortcut_key_free(shortcuts, action, d->key))
    return std::string(d->key);
  for (auto key : kFallbackKeys)
    if (shortcut_key_free(shortcuts, action, key)) return std::string(key);
  return "Alt+Shift+" + action;
}

}  // namespace

ShortcutMap default_shortcut_bindings() {
  ShortcutMap map;
  for (const auto& d : kDefaults) map.bindings.emplace(d.action, d.key);
  return map;
}

std::expected<void, std::string> bind_shortcut_key(ShortcutMap& shortcuts, std::string_view action_in,
                                                   std::string_view key_in) {
  auto action = text::trim(action_in);
  auto key = text::trim(key_in);
  if (action.empty() || key.empty()) return std::unexpected("a shortcut needs an action and a key");
  if (!default_of(action)) return std::unexpected(fmt::format("unknown shortcut: {}", text::quoted_input(action)));
  for (const auto& r : kReserved)
    if (r.owner == action && r.key != key) return std::unexpected(std::string(r.explanation));
  for (const auto& r : kReserved)
    if (r.key == key && r.owner != action) return std::unexpected(std::string(r.explanation));
  for (const auto& [other, bound] : shortcuts.bindings)
    if (other != action && bound == key && !share_allowed(other, action))
      return std::unexpected(fmt::format("that shortcut is already used by {}", other));
  shortcuts.bindings.insert_or_assign(std::string(action), std::string(key));
  return {};
}

void restore_default_shortcuts(ShortcutMap& shortcuts) { shortcuts = default_shortcut_bindings(); }

bool shortcut_key_free(const ShortcutMap& shortcuts, std::string_view action, std::string_view key) {
  for (const auto& [other, bound] : shortcuts.bindings)
    if (other != action && bound == key && !share_allowed(other, action)) return false;
  return true;
}

bool repair_shortcut_bindings(ShortcutMap& shortcuts) {
  std::vector<std::string> collected;
  for (const auto& [action, key] : shortcuts.bindings)
    if (action != "go_live" && key == kGoLiveKey) collected.push_back(action);
  bool record_and_stop = std::ranges::find(collected, "record") != collected.end() &&
                         std::ranges::find(collected, "stop") != collected.end();

  bool changed = false;
  for (const auto& action : collected) {
    if (record_and_stop && action == "stop") continue;  // moved together with record
    std::string key = choose_free_key(shortcuts, action);
    shortcuts.bindings.insert_or_assign(action, key);
    if (record_and_stop && action == "record") shortcuts.bindings.insert_or_assign("stop", key);
    changed = true;
  }
  auto go_live = shortcuts.bindings.find("go_live");
  if (go_live == shortcuts.bindings.end() || go_live->second != kGoLiveKey) {
    shortcuts.bindings.insert_or_assign("go_live", std::string(kGoLiveKey));
    changed = true;
  }
  return changed;
}

}  // namespace corv::project
