#pragma once
// One stretch of a take with one camera bubble.

#include <cstdint>
#include <string>
#include <type_traits>

#include "corv/base/json.hpp"
#include "corv/project/shape_look.hpp"

namespace corv::project {

struct BubbleSegment {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  double x = 0;     // 0 against the left edge, 1 against the right
  double y = 0;     // 0 against the top edge, 1 against the bottom
  double size = 0;  // width as a fraction of the screen width
  std::string shape;
  bool border = false;
  bool mirror = false;
  bool hidden = false;
  ShapeLook look;

  friend bool operator==(const BubbleSegment&, const BubbleSegment&) = default;
};

// The reader takes any values; the users clamp where they draw.
constexpr auto describe(std::type_identity<BubbleSegment>) {
  using namespace corv::json;
  return record<BubbleSegment>(
      "BubbleSegment", required("id", &BubbleSegment::id), required("start_ms", &BubbleSegment::start_ms),
      required("end_ms", &BubbleSegment::end_ms), required("x", &BubbleSegment::x), required("y", &BubbleSegment::y),
      required("size", &BubbleSegment::size), required("shape", &BubbleSegment::shape),
      field("border", &BubbleSegment::border), field("mirror", &BubbleSegment::mirror),
      field("hidden", &BubbleSegment::hidden), field("look", &BubbleSegment::look));
}

}  // namespace corv::project

// Compiled once, in bubbles.cpp.
CORV_JSON_EXTERN(corv::project::BubbleSegment);
