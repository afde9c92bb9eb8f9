#pragma once
// The user's own names of windows and displays and the pinned sources: three
// small books in the data folder, "window-names.json", "display-names.json"
// and "source-pins.json". They are conveniences: a missing, unreadable or
// damaged book counts as empty and is never reported.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"

namespace corv::desktop {

inline constexpr std::string_view kWindowNamesFileName = "window-names.json";
inline constexpr std::string_view kDisplayNamesFileName = "display-names.json";
inline constexpr std::string_view kSourcePinsFileName = "source-pins.json";
inline constexpr std::size_t kMaxSourceNameChars = 80;

using SourceNames = std::map<std::string, std::string>;  // kept in byte order of the key

struct WindowNameBook {
  SourceNames names;  // by window id in decimal
};
struct DisplayNameBook {
  SourceNames names;  // by "display:" and the id in decimal
};
struct SourcePinBook {
  std::vector<std::string> pins;  // pin keys, the latest pinned first
};

constexpr auto describe(std::type_identity<WindowNameBook>) {
  return json::record<WindowNameBook>("WindowNameBook", json::field("names", &WindowNameBook::names));
}
constexpr auto describe(std::type_identity<DisplayNameBook>) {
  return json::record<DisplayNameBook>("DisplayNameBook", json::field("names", &DisplayNameBook::names));
}
constexpr auto describe(std::type_identity<SourcePinBook>) {
  return json::record<SourcePinBook>("SourcePinBook", json::field("pins", &SourcePinBook::pins));
}

// The readers of the books' texts; the error is the JSON reader's message.
[[nodiscard]] std::expected<WindowNameBook, std::string> read_window_name_book(std::string_view text);
[[nodiscard]] std::expected<DisplayNameBook, std::string> read_display_name_book(std::string_view text);
[[nodiscard]] std::expected<SourcePinBook, std::string> read_source_pin_book(std::string_view text);

// The books of the data folder under `home`; empty on any failure.
SourceNames load_window_names(const std::filesystem::path& home);
SourceNames load_display_names(const std::filesystem::path& home);
std::vector<std::string> load_source_pins(const std::filesystem::path& home);

// Line breaks and tabs become blanks, then the name is trimmed. An empty
// name means the source has no name of its own.
std::string clean_source_name(std::string_view name);

// Stores the window's cleaned name, or removes it when it is empty. Refuses
// window 0 ("Window id is missing.") and names over 80 characters.
[[nodiscard]] std::expected<void, std::string> set_window_name(const std::filesystem::path& home, std::uint32_t id,
                                                               std::string_view name);
// The same for a display, under "display:" and the id (display 0 included).
[[nodiscard]] std::expected<void, std::string> set_display_name(const std::filesystem::path& home, std::uint32_t id,
                                                                std::string_view name);
// The same under a key of the caller's ("Display id is missing." when blank).
[[nodiscard]] std::expected<void, std::string> store_display_name(const std::filesystem::path& home,
                                                                  std::string_view key, std::string_view name);
[[nodiscard]] std::expected<void, std::string> save_display_names(const std::filesystem::path& home,
                                                                  const SourceNames& names);

// Takes a preset's display names in: only entries with a key and a usable
// name are stored; nothing is removed. An empty map writes nothing.
[[nodiscard]] std::expected<void, std::string> apply_preset_display_names(const std::filesystem::path& home,
                                                                          const SourceNames& names);

// "window:12" or "display:2" from a kind in any case and blanks; a window
// needs an id, other kinds are refused.
[[nodiscard]] std::expected<std::string, std::string> source_pin_key(std::string_view kind, std::uint32_t id);

// Pins the source first in the list or unpins it; gives `on`.
[[nodiscard]] std::expected<bool, std::string> set_source_pin(const std::filesystem::path& home,
                                                              std::string_view kind, std::uint32_t id, bool on);

bool is_source_pinned(const std::filesystem::path& home, std::string_view kind, std::uint32_t id);

// Where the source's key first stands in the pins; `kNotPinned` (after every
// position) when it is not there or has no key.
inline constexpr std::size_t kNotPinned = static_cast<std::size_t>(-1);
std::size_t pin_position(const std::vector<std::string>& pins, std::string_view kind, std::uint32_t id);

// The user's name of a window, a display, or a source by its kind text;
// none when there is no name.
std::optional<std::string> custom_window_name(const std::filesystem::path& home, std::uint32_t id);
std::optional<std::string> custom_display_name(const std::filesystem::path& home, std::uint32_t id);
std::optional<std::string> custom_source_name(const std::filesystem::path& home, std::string_view kind,
                                              std::uint32_t id);

}  // namespace corv::desktop

// Compiled once, in source_names.cpp.
CORV_JSON_EXTERN(corv::desktop::WindowNameBook);
CORV_JSON_EXTERN(corv::desktop::DisplayNameBook);
CORV_JSON_EXTERN(corv::desktop::SourcePinBook);
