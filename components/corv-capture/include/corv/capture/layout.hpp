#pragma once
// The arrangement of screen and cameras in a take, and how a typed or stored
// layout name is read.

#include <cstdint>
#include <optional>
#include <string_view>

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

}  // namespace corv::capture
