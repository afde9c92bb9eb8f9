#pragma once
// A rectangle of a project layout where a source is placed.

#include <cstdint>
#include <type_traits>

#include "corv/base/json.hpp"

namespace corv::project {

// Any four values make a region; the front end uses whole percent.
struct PlacedRegion {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const PlacedRegion&, const PlacedRegion&) = default;
};

constexpr auto describe(std::type_identity<PlacedRegion>) {
  using namespace corv::json;
  return record<PlacedRegion>("PlacedRegion", required("x", &PlacedRegion::x), required("y", &PlacedRegion::y),
                              required("width", &PlacedRegion::width), required("height", &PlacedRegion::height));
}

}  // namespace corv::project

// Compiled once, in regions.cpp.
CORV_JSON_EXTERN(corv::project::PlacedRegion);
