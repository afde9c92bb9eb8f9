#pragma once
// The shape of a click zoom over time and its two renderings: a weight that
// the motion review evaluates as a number, and the text of the ffmpeg
// "zoompan" filter that an export draws. Everything here is pure.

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

// The four easing names; any other text reads as "ease-in-out".
[[nodiscard]] std::expected<std::string, std::string> parse_easing(std::string_view text);

// [start, end) of a zoom in milliseconds of the take: centred on the click,
// at least 1 ms long; the start never goes below 0 and the end never wraps.
struct ZoomWindow {
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
};
[[nodiscard]] ZoomWindow zoom_window(std::uint64_t time_ms, std::uint64_t duration_ms);

// 0 outside the window, rising to 1 at the click and falling back, eased.
[[nodiscard]] float zoom_weight_at(std::string_view easing, std::uint64_t moment_ms, std::uint64_t click_ms,
                                   std::uint64_t duration_ms);

// Whether the event zooms somewhere in [start, end).
[[nodiscard]] bool zoom_window_overlaps(const ClickEvent& event, std::uint64_t start_ms, std::uint64_t end_ms);

// The nearest event that is not a key marker; ties go to the earlier time,
// then the smaller id, then the earlier place in the list.
[[nodiscard]] std::optional<std::size_t> nearest_click_index(std::span<const ClickEvent> events,
                                                             std::uint64_t moment_ms);

// A number as ffmpeg expressions take it: three decimals at most, trailing
// zeros dropped ("1.5", "1000", "-0"), "0" for nothing.
[[nodiscard]] std::string expr_number(double value);

// The event's magnitude-weighted zoom weight over zoompan's `time`, seconds
// from `span_start_ms`; "0" for an event without a zoom.
[[nodiscard]] std::string click_weight_expr(const ClickEvent& event, std::uint64_t span_start_ms);

// max(A0,max(A1,...)); needs at least one expression.
[[nodiscard]] std::string max_expr(std::span<const std::string> exprs);

// The value of the largest weight, the earlier one on ties; needs at least
// one weight and as many values.
[[nodiscard]] std::string argmax_select_expr(std::span<const std::string> weights,
                                             std::span<const std::string> values);

// One zoompan filter for the zoomed clicks that touch [start, end), or none
// when no zoom touches the span or the frame is under 2 pixels.
[[nodiscard]] std::optional<std::string> build_zoompan_filter(std::uint32_t width, std::uint32_t height,
                                                              std::span<const ClickEvent> events,
                                                              std::uint64_t start_ms, std::uint64_t end_ms,
                                                              double fps);

}  // namespace corv::project
