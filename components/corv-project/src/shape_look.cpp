/*
 * Keeps a shape's look record within fixed bounds and converts it to and from JSON.
 * clamp_shape_look first swaps each non-finite number for the value a default-built ShapeLook
 * holds, then clamps it into that field's range. finite_shape_look does only the swap.
 * look_shape_name maps any shape text onto an entry of shape_look_names, and default_shape_look
 * builds a fresh look from that entry's own radius and size. The readers hand back the codec's
 * error text and leave values unclamped, so callers clamp afterwards.
 */
#include "corv/project/shape_look.hpp"

#include <algorithm>
#include <cmath>

namespace corv::project {
namespace {

// std::clamp would return a NaN unchanged because every comparison with it is false, so non-finite
// values are replaced before clamping.
double held(double value, double fallback, double low, double high) {
  if (!std::isfinite(value)) value = fallback;
  return std::clamp(value, low, high);
}

}  // namespace

// Only the ten numbers change and each bound is inclusive. For example, size 0.05 becomes 0.12 and
// feather 100 becomes 64; border and shadow are copied as they are.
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

ShapeLook finite_shape_look(const ShapeLook& look) {
  const ShapeLook d;
  ShapeLook out = look;
  for (auto member : {&ShapeLook::size, &ShapeLook::crop, &ShapeLook::scale, &ShapeLook::pan_x, &ShapeLook::pan_y,
                      &ShapeLook::radius, &ShapeLook::feather, &ShapeLook::feather_opacity, &ShapeLook::edge,
                      &ShapeLook::threshold})
    if (!std::isfinite(out.*member)) out.*member = d.*member;
  return out;
}

// The match is exact and case-sensitive, so "Square" or " cutout" falls back to the first table
// name. The result always views the static table rather than the argument.
std::string_view look_shape_name(std::string_view shape) {
  for (auto name : shape_look_names)
    if (name == shape) return name;
  return shape_look_names[0];
}

ShapeLook default_shape_look(std::string_view shape, double size, bool border) {
  struct Own {
    std::string_view name;
    double radius;
    double size;
  };
  // Per-shape radius and starting size; the size is used only when the caller's size is not
  // finite.
  static constexpr std::array<Own, 4> kOwn{{
      {"circle", 0.5, 0.22},
      {"square", 0.0, 0.25},
      {"rounded-square", 0.22, 0.28},
      {"cutout", 0.0, 0.34},
  }};
  auto name = look_shape_name(shape);
  const Own* own = &kOwn[0];
  for (const auto& o : kOwn)
    if (o.name == name) own = &o;
  ShapeLook look;
  look.radius = own->radius;
  // For example, a square with a NaN size gets 0.25, while a cutout asked for 0.9 is held at 0.6.
  look.size = std::clamp(std::isfinite(size) ? size : own->size, 0.12, 0.6);
  look.border = border;
  return look;
}

std::expected<ShapeLook, std::string> read_shape_look(std::string_view text) {
  // The result is not clamped, so a stored size of 5 reads back as 5.
  auto look = json::from_text<ShapeLook>(text);
  if (!look) return std::unexpected(look.error().text());
  return *look;
}

std::expected<ShapeLook, std::string> shape_look_from_value(const json::Value& value) {
  auto look = json::from_value<ShapeLook>(value);
  if (!look) return std::unexpected(look.error().text());
  return *look;
}

json::Value write_shape_look(const ShapeLook& look) { return json::to_value(look); }

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::ShapeLook);
