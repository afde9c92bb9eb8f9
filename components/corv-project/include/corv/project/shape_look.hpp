#pragma once
// How the camera picture sits inside the camera bubble and how the bubble's
// edge is drawn.

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "corv/base/json.hpp"

namespace corv::project {

// The defaults are the look of a document that leaves its look out, and
// replace values that are not finite when a look is clamped.
struct ShapeLook {
  double size = 0.22;
  double crop = 1.0;
  double scale = 1.0;
  double pan_x = 0.0;
  double pan_y = 0.0;
  double radius = 0.22;
  double feather = 0.0;
  double feather_opacity = 1.0;
  double edge = 0.35;
  double threshold = 0.45;
  bool border = false;
  bool shadow = false;

  friend bool operator==(const ShapeLook&, const ShapeLook&) = default;
};

// Every key is required; reading never clamps, the users of a stored look do.
constexpr auto describe(std::type_identity<ShapeLook>) {
  using namespace corv::json;
  return record<ShapeLook>("ShapeLook", required("size", &ShapeLook::size), required("crop", &ShapeLook::crop),
                           required("scale", &ShapeLook::scale), required("pan_x", &ShapeLook::pan_x),
                           required("pan_y", &ShapeLook::pan_y), required("radius", &ShapeLook::radius),
                           required("feather", &ShapeLook::feather),
                           required("feather_opacity", &ShapeLook::feather_opacity),
                           required("edge", &ShapeLook::edge), required("threshold", &ShapeLook::threshold),
                           required("border", &ShapeLook::border), required("shadow", &ShapeLook::shadow));
}

// Each number made finite (its default when not) and held within its range:
// size 0.12..0.6, crop 0.5..2.5, scale 0.5..3, pans -1..1, radius 0..0.5,
// feather 0..64, feather_opacity, edge and threshold 0..1. Switches unchanged.
[[nodiscard]] ShapeLook clamp_shape_look(const ShapeLook& look);

// Only the values that are not finite become their defaults; ranges are left
// alone. For looks taken as recorded, which must still never put a NaN into a
// file (a stored NaN is written as null and the document no longer reads).
[[nodiscard]] ShapeLook finite_shape_look(const ShapeLook& look);

// The shapes with looks of their own, in the order a display's looks are
// listed. Every other bubble shape uses the circle's look.
inline constexpr std::array<std::string_view, 4> shape_look_names{"circle", "rounded-square", "square", "cutout"};

// The look-table name of any bubble shape name: the name itself when it is
// one of the four byte for byte, else "circle".
[[nodiscard]] std::string_view look_shape_name(std::string_view shape);

// The look a look-table shape starts with: its own radius, the given border,
// and the given size when finite (else the shape's own size), held within
// 0.12..0.6.
[[nodiscard]] ShapeLook default_shape_look(std::string_view shape, double size, bool border);

// A look from JSON text or from a parsed value; all twelve keys are required
// and nothing is clamped. The error is the JSON reader's sentence.
[[nodiscard]] std::expected<ShapeLook, std::string> read_shape_look(std::string_view text);
[[nodiscard]] std::expected<ShapeLook, std::string> shape_look_from_value(const json::Value& value);

// The look as a value tree, whose keys are then written in byte order
// ("border" ... "threshold"); the form of the looks in the shape settings file.
[[nodiscard]] json::Value write_shape_look(const ShapeLook& look);

}  // namespace corv::project

// Compiled once, in shape_look.cpp.
CORV_JSON_EXTERN(corv::project::ShapeLook);
