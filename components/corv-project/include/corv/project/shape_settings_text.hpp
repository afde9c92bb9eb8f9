#pragma once
// The text of "camera-shape-settings.json": one JSON array whose rows hold a
// display's looks, one per look-table shape:
//
//   [{"circle":{...},"cutout":{...},"display_id":1,"rounded-square":{...},"square":{...}}]
//
// A display's row is the first object whose "display_id" is a non-negative
// integer equal to the display (1.0 never matches). Rewriting keeps every
// element in its place and every key of a row, foreign keys and damaged looks
// included; the text is written compactly with keys in byte order. None of
// these operations fails: a text that is not an array has no rows.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corv/project/shape_look.hpp"

namespace corv::project {

using NamedLook = std::pair<std::string, ShapeLook>;

// The stored look of the display and the shape's look-table name, clamped;
// its default look (with this size and border) when there is no complete one.
[[nodiscard]] ShapeLook resolve_shape_look(std::string_view settings_text, std::uint32_t display,
                                           std::string_view shape, double size, bool border);

// The four looks of a display, in look-table order.
[[nodiscard]] std::vector<NamedLook> resolve_shape_looks(std::string_view settings_text, std::uint32_t display,
                                                         double size, bool border);

// The text with the look (clamped) stored for the display and the shape's
// look-table name. A new row gets the other three shapes' default looks too.
[[nodiscard]] std::string update_shape_settings_text(std::string_view settings_text, std::uint32_t display,
                                                     std::string_view shape, const ShapeLook& look, double size,
                                                     bool border);

}  // namespace corv::project
