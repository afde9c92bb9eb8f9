#pragma once
// Where the camera bubble sits over the screen picture. Rectangles are given
// in a frame 10000 units wide and 10000 high whatever the screen's pixel size;
// multiply by the screen's width (height) and divide by 10000 for pixels.
//
// A bubble's x and y (0..1) are fractions of the free travel: 0 puts it
// against the left (top) edge, 1 against the right (bottom) edge. Its size is
// its width as a fraction of the screen width. "widescreen" bubbles are 16:9
// in pixels, "portrait" 9:16, every other shape square.

#include <cstdint>
#include <string_view>

#include "corv/project/regions.hpp"

namespace corv::project {

// The units of the frame's width and of its height.
inline constexpr std::uint64_t kBubbleFrameUnits = 10000;

// The rectangle of a bubble on a screen of `width` x `height` pixels (0 for a
// size that is not known: a 16 x 9 screen is assumed). The size is only made
// at least 0.02 (0.22 when not finite); x and y are held within 0..1 (1 when
// not finite). The result always fits: 1 <= width, height <= 10000 and the
// rectangle lies inside the frame.
[[nodiscard]] PlacedRegion bubble_rect(double x, double y, double size, std::string_view shape, std::uint32_t width,
                                       std::uint32_t height);

// The same after the size rule of a bubble: 0.22 when not finite, then held
// within 0.12..0.6.
[[nodiscard]] PlacedRegion sized_bubble_rect(double x, double y, double size, std::string_view shape,
                                             std::uint32_t width, std::uint32_t height);

// A cutout bubble is square in pixels and its look's scale enlarges the
// rectangle itself (size 0.34 and scale 1 stand in for values not finite).
[[nodiscard]] PlacedRegion cutout_bubble_rect(double x, double y, double size, double scale, std::uint32_t width,
                                              std::uint32_t height);

struct BubblePlace {
  double x = 1.0;
  double y = 1.0;

  friend bool operator==(const BubblePlace&, const BubblePlace&) = default;
};

// The place that puts a bubble of this shape and size in the bottom-right
// corner, 600 units in from the right and the bottom edge.
[[nodiscard]] BubblePlace default_bubble_position(std::string_view shape, double size, std::uint32_t width,
                                                  std::uint32_t height);

}  // namespace corv::project
