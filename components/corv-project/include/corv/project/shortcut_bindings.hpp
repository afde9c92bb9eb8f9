#pragma once
// The keys of the thirteen studio shortcut actions: their defaults, the six
// keys that belong to one action only, the rule that keeps two actions off
// one key (record and stop excepted), and the repair run on every load. Keys
// are accelerator texts compared byte for byte.

#include <expected>
#include <string>
#include <string_view>

#include "corv/project/catalog_records.hpp"

namespace corv::project {

inline constexpr std::string_view kGoLiveKey = "CommandOrControl+Shift+L";

// The thirteen actions with their default keys.
[[nodiscard]] ShortcutMap default_shortcut_bindings();

// Binds `action` to `key` (both trimmed) or refuses with the sentence the
// user sees; a refusal leaves the bindings as they were.
[[nodiscard]] std::expected<void, std::string> bind_shortcut_key(ShortcutMap& shortcuts, std::string_view action,
                                                                 std::string_view key);

void restore_default_shortcuts(ShortcutMap& shortcuts);

// No action other than `action` holds exactly `key`; record and stop do not
// count against each other.
[[nodiscard]] bool shortcut_key_free(const ShortcutMap& shortcuts, std::string_view action, std::string_view key);

// Moves every other action off the go-live key and gives go_live its key;
// reports whether anything changed.
bool repair_shortcut_bindings(ShortcutMap& shortcuts);

}  // namespace corv::project
