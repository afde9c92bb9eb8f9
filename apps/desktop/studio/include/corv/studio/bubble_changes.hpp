#pragma once
// Changes to a display's camera bubble and its shape looks, as the page and
// the bubble_hide shortcut make them: each is stored in the data folder's
// files and then handed to the running live bubble, if any.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corv/project/bubbles.hpp"

namespace corv::desktop {

// What `update_camera_bubble` applies; an absent field keeps the stored value.
// (Every member has an initializer, so designated initialisers may leave any out.)
struct CameraBubbleChange {
  std::optional<double> x{};
  std::optional<double> y{};
  std::optional<double> size{};
  std::optional<std::string> shape{};  // blank counts as absent
  std::uint32_t display_id = 0;      // 0 means display 1
  std::optional<bool> border{};
  std::optional<bool> mirror{};
  std::optional<bool> hidden{};
};

// The bubble shown for a display (none or 0: display 1): the live values while
// a live bubble of that display runs, else the stored bubble.
[[nodiscard]] project::CameraBubble current_camera_bubble(const std::filesystem::path& data_folder,
                                                          std::optional<std::uint32_t> display);

// Applies the change to the display's stored bubble and answers the bubble as
// stored. A new shape is parsed ("unknown camera shape {name}"); x and y are
// held within 0..1 and the size within 0.12..0.6 once they are finite ("camera
// position must be a finite number", "camera size must be a finite number").
// When the shape changes, the old shape's look is kept first, and a size or
// border left out comes from the new shape's look. The bubble's shape look is
// stored with it.
[[nodiscard]] std::expected<project::CameraBubble, std::string> update_camera_bubble(
    const std::filesystem::path& data_folder, const CameraBubbleChange& change);

// Sets one look value ("crop", "scale", "pan_x", "pan_y", "radius",
// "feather", "feather_opacity", "edge", "threshold") or switch ("border",
// "shadow": the flag, else value >= 0.5) of a display's look for a shape, and
// answers the look as stored (clamped). Any other field, "size" included,
// fails with "unknown shape setting {field}".
[[nodiscard]] std::expected<project::ShapeLook, std::string> apply_shape_field_change(
    const std::filesystem::path& data_folder, std::uint32_t display, std::string_view shape, std::string_view field,
    double value, std::optional<bool> flag);

// Flips the hidden switch of the live bubble's display (display 1 without
// one) and stores it; answers the stored bubble.
[[nodiscard]] std::expected<project::CameraBubble, std::string> toggle_bubble_hidden(
    const std::filesystem::path& data_folder);

}  // namespace corv::desktop
