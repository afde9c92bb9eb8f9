#pragma once
// Turning a take's clicks into zooms: one click at a time, several named
// clicks at once, every click of one kind, or a preset that fits a kind of
// video. Every operation leaves the list as it was when it fails.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corv/project/clicks.hpp"

namespace corv::project {

// The position of the event named by its id (trimmed; a non-blank id wins),
// else of the nearest event other than a key marker within 500 ms of the
// moment (the first of equals).
[[nodiscard]] std::expected<std::size_t, std::string> find_click(std::span<const ClickEvent> events,
                                                                 const std::optional<std::string>& id,
                                                                 std::optional<std::uint64_t> moment_ms);

// Gives one event a zoom: magnitude within 0.05..1 (1 when not given),
// duration within 80..8000 ms (800), easing by name ("ease-in-out").
[[nodiscard]] std::expected<void, std::string> apply_click_zoom(std::vector<ClickEvent>& events,
                                                                const std::optional<std::string>& id,
                                                                std::optional<std::uint64_t> moment_ms,
                                                                std::optional<float> magnitude,
                                                                std::optional<std::uint64_t> duration_ms,
                                                                const std::optional<std::string>& easing);

// Takes the zoom off one event, of any kind.
[[nodiscard]] std::expected<void, std::string> remove_click_zoom(std::vector<ClickEvent>& events,
                                                                 const std::optional<std::string>& id,
                                                                 std::optional<std::uint64_t> moment_ms);

// Switches the zooms of the named events on (the default zoom where there is
// none) or off.
[[nodiscard]] std::expected<void, std::string> set_clicks_zoom(std::vector<ClickEvent>& events,
                                                               std::span<const std::string> ids, bool on);

// Length and easing of one event's zoom; an event without one gets one.
[[nodiscard]] std::expected<void, std::string> set_click_zoom_length(std::vector<ClickEvent>& events,
                                                                     std::string_view id, std::uint64_t duration_ms,
                                                                     std::string_view easing);

// The same for several named events.
[[nodiscard]] std::expected<void, std::string> set_selection_zoom_length(std::vector<ClickEvent>& events,
                                                                         std::span<const std::string> ids,
                                                                         std::uint64_t duration_ms,
                                                                         std::string_view easing);

// Zooms every event of one kind ("single", "double" or "drag" and their
// spellings); other events are not touched.
[[nodiscard]] std::expected<void, std::string> select_clicks(std::vector<ClickEvent>& events, std::string_view kind);

// Sets the zooms of all events by a preset: "tutorial", "demo" or "talking head".
[[nodiscard]] std::expected<void, std::string> zoom_preset_clicks(std::vector<ClickEvent>& events,
                                                                  std::string_view preset);

}  // namespace corv::project
