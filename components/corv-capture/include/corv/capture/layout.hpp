#pragma once
// The arrangement of screen and cameras in a take, and how a typed or stored
// layout name is read.

#include <cstdint>
#include <optional>
#include <string_view>

#include "corv/base/known_text.hpp"

namespace corv::capture {

enum class Layout : std::uint8_t {
  pip,
  side_by_side,
  full,
  full_camera,
  three_way,
  grid,
  presenter_slides,
  custom,
  smart,
};

// The name written wherever a layout is stored or answered ("side_by_side").
std::string_view layout_name(Layout layout);

// Trims Unicode white space, lowers A to Z, turns blanks and hyphens into
// underscores, then matches a canonical name or "picture_in_picture" /
// "full_screen". Anything else gives none.
std::optional<Layout> parse_layout(std::string_view text);

struct LayoutNames {
  using Kind = Layout;
  static std::optional<Layout> parse(std::string_view text) { return parse_layout(text); }
  static std::string_view name(Layout layout) { return layout_name(layout); }
};

// A layout as it was typed or stored (any spelling parse_layout reads, or a
// text that names none), kept as it came.
using LayoutText = KnownText<LayoutNames>;

}  // namespace corv::capture
