#include "corv/project/shape_look.hpp"

#include <algorithm>
#include <cmath>

namespace corv::project {
namespace {

double held(double value, double fallback, double low, double high) {
  if (!std::isfinite(value)) value = fallback;
  return std::clamp(value, low, high);
}

}  // namespace

ShapeLook clamp_shape_look(const ShapeLook& look) {
  const ShapeLook d;
  ShapeLook out = look;
  out.size = held(look.size, d.size, 0.12, 0.6);
  out.crop = held(look.crop, d.crop, 0.5, 2.5);
  out.scale = held(look.scale, d.scale, 0.5, 3.0);
  out.pan_x = held(look.pan_x, d.pan_x, -1.0, 1.0);
  out.pan_y = held(look.pan_y, d.pan_y, -1.0, 1.0);
  out.radius = held(look.radius, d.radius, 0.0, 0.5);
  out.feather = held(look.feather, d.feather, 0.0, 64.0);
  out.feather_opacity = held(look.feather_opacity, d.feather_opacity, 0.0, 1.0);
  out.edge = held(look.edge, d.edge, 0.0, 1.0);
  out.threshold = held(look.threshold, d.threshold, 0.0, 1.0);
  return out;
}

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::ShapeLook);
