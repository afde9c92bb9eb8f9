#pragma once
// How the camera picture sits inside the camera bubble and how the bubble's
// edge is drawn.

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

}  // namespace corv::project

// Compiled once, in shape_look.cpp.
CORV_JSON_EXTERN(corv::project::ShapeLook);
