/*
 * Turns a bubble's size, shape and placement fractions into an integer rectangle in frame units,
 * where the screen's width and its height each span kBubbleFrameUnits. bubble_rect derives the
 * unit height that keeps the shape's on-screen aspect for the given screen. sized_bubble_rect
 * first holds the size to 0.12–0.6, and cutout_bubble_rect sizes a box that is square in pixels.
 * All three end in fit_and_place, which shrinks an oversized box and positions it along the free
 * travel, and default_bubble_position reverses this to get the fractions for a bubble inset from
 * the bottom-right corner.
 */
#include "corv/project/bubble_rect.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corv::project {
namespace {

// Nearest whole number, halves away from zero, held within the u32 range.
std::uint64_t round_units(double value) {
  double r = std::round(value);
  // The negated test sends NaN to 0 as well as negatives, since casting those to an unsigned type
  // is not defined.
  if (!(r > 0)) return 0;
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  return static_cast<std::uint64_t>(std::min(r, kMax));
}

// A non-finite fraction counts as 1, the far edge of the travel.
double place_fraction(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 1.0; }

struct ScreenSize {
  double w;
  double h;
};

ScreenSize screen_or_default(std::uint32_t width, std::uint32_t height) {
  // A zero dimension falls back to a 16:9 screen, which also keeps the later divisions by w and h
  // away from zero.
  return {width == 0 ? 16.0 : static_cast<double>(width), height == 0 ? 9.0 : static_cast<double>(height)};
}

// Fits the rectangle into the frame and places it by the fractions x and y.
PlacedRegion fit_and_place(std::uint64_t width, std::uint64_t height, double x, double y) {
  // Height is fitted first; if the width still overflows, the height is scaled again, so both end
  // within the frame with the ratio kept up to integer truncation.
  if (height > kBubbleFrameUnits) {
    width = width * kBubbleFrameUnits / height;
    height = kBubbleFrameUnits;
  }
  if (width > kBubbleFrameUnits) {
    height = height * kBubbleFrameUnits / width;
    width = kBubbleFrameUnits;
  } else {
    // A minimum of 1 keeps a tiny size from giving an empty box.
    width = std::max<std::uint64_t>(width, 1);
  }
  height = std::max<std::uint64_t>(height, 1);
  double fx = place_fraction(x);
  double fy = place_fraction(y);
  // Position is the fraction of the remaining travel, which cannot be negative because both sides
  // are now at most the frame.
  return PlacedRegion{
      static_cast<std::uint32_t>(round_units(fx * static_cast<double>(kBubbleFrameUnits - width))),
      static_cast<std::uint32_t>(round_units(static_cast<double>(kBubbleFrameUnits - height) * fy)),
      static_cast<std::uint32_t>(width),
      static_cast<std::uint32_t>(height),
  };
}

}  // namespace

PlacedRegion bubble_rect(double x, double y, double size, std::string_view shape, std::uint32_t width,
                         std::uint32_t height) {
  double s = std::isfinite(size) ? std::max(size, 0.02) : 0.22;
  auto [w, h] = screen_or_default(width, height);
  double unit_height;
  // On a 16x9 screen with size 0.22, a square gets width 2200 and height 16*0.22/9*10000 ≈ 3911
  // units, the same pixel length on both axes; widescreen gives 2200 by 2200.
  if (shape == "widescreen") unit_height = w * s * 9.0 / (h * 16.0) * 10000.0;
  else if (shape == "portrait") unit_height = w * s * 16.0 / (h * 9.0) * 10000.0;
  else unit_height = w * s / h * 10000.0;
  return fit_and_place(round_units(s * 10000.0), round_units(unit_height), x, y);
}

PlacedRegion sized_bubble_rect(double x, double y, double size, std::string_view shape, std::uint32_t width,
                               std::uint32_t height) {
  double s = std::clamp(std::isfinite(size) ? size : 0.22, 0.12, 0.6);
  return bubble_rect(x, y, s, shape, width, height);
}

PlacedRegion cutout_bubble_rect(double x, double y, double size, double scale, std::uint32_t width,
                                std::uint32_t height) {
  if (!std::isfinite(size)) size = 0.34;
  if (!std::isfinite(scale)) scale = 1.0;
  double g = std::clamp(size, 0.12, 0.6) * std::clamp(scale, 0.5, 3.0);
  auto [w, h] = screen_or_default(width, height);
  // Capping g at h/w keeps the height g*w/h within one frame, and capping at 1 keeps the width
  // within it; a 16x9 screen allows at most 0.5625.
  g = std::max(std::min(g, std::min(h / w, 1.0)), 0.02);
  return fit_and_place(round_units(g * 10000.0), round_units(g * w / h * 10000.0), x, y);
}

BubblePlace default_bubble_position(std::string_view shape, double size, std::uint32_t width,
                                    std::uint32_t height) {
  constexpr std::uint32_t kInset = 600;
  auto rect = sized_bubble_rect(1.0, 1.0, size, shape, width, height);
  auto travel = [](std::uint32_t extent) {
    // A bubble as large as the frame has no travel, and 1 avoids dividing by zero.
    return extent < kBubbleFrameUnits ? static_cast<double>(kBubbleFrameUnits - extent) : 1.0;
  };
  auto inset = [](std::uint32_t edge) { return static_cast<double>(edge > kInset ? edge - kInset : 0); };
  // With a 10000-unit frame and the default widescreen 0.22 bubble, x is 7800 and the inset 7200,
  // so 7200/7800 ≈ 0.923, the value the default-bubble test expects.
  return BubblePlace{std::min(1.0, inset(rect.x) / travel(rect.width)),
                     std::min(1.0, inset(rect.y) / travel(rect.height))};
}

}  // namespace corv::project
