/*
 * Turns requested preview sizes into even pixel long edges that fit in 32 bits and passes them to
 * a capture backend. It also keeps a per-thread stop flag, which install_stop_flag sets and
 * installed_stop_flag reads back. preview_long_edge and live_preview_edge both end in
 * even_long_edge, which clamps the value, rounds it down to even and keeps it at 2 or more.
 */
#include "corv/capture/backend.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corv::capture {
namespace {

// Each thread sees its own slot, so a flag installed on one thread is invisible on every other.
thread_local Flag stop_slot;

constexpr double kU32Max = static_cast<double>(std::numeric_limits<std::uint32_t>::max());

// Clamps into uint32 range: NaN, zero and negatives give 0, anything at or above the maximum gives
// the maximum, and everything else is truncated.
std::uint32_t held_to_u32(double value) {
  if (!(value > 0)) return 0;  // NaN too
  if (value >= kU32Max) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

}  // namespace

void install_stop_flag(Flag stop) { stop_slot = std::move(stop); }

Flag installed_stop_flag() { return stop_slot; }

std::uint32_t even_long_edge(double value) {
  std::uint32_t edge = held_to_u32(std::max(std::floor(value), 2.0));
  // Clears the low bit to make the edge even, e.g. 1081 becomes 1080 and 3.7 floors to 3 then
  // becomes 2.
  edge &= ~std::uint32_t{1};
  // A NaN survives std::max and becomes 0 in held_to_u32, so this puts the floor of 2 back.
  return edge < 3 ? 2 : edge;
}

std::uint32_t live_preview_edge(std::uint32_t hint) {
  // Hints of 0 or 1 fall back to 960; larger hints are capped at 8192 and made even, e.g. 10000
  // gives 8192 and 1025 gives 1024.
  if (hint < 2) return 960;
  return even_long_edge(static_cast<double>(std::min<std::uint32_t>(hint, 8192)));
}

void with_preview_long_edge(CaptureBackend& backend, const RecordingRequest& request, std::uint32_t hint) {
  backend.start_live_preview(request, live_preview_edge(hint));
}

std::uint32_t preview_long_edge(std::uint32_t css_width, std::uint32_t css_height, double scale,
                                std::uint32_t source_width, std::uint32_t source_height) {
  // A zero, negative or non-finite scale counts as 1.
  if (!std::isfinite(scale) || !(scale > 0)) scale = 1;
  std::uint32_t wanted = held_to_u32(std::round(static_cast<double>(std::max(css_width, css_height)) * scale));
  // Both CSS sides under 2, or a scaled edge under 2, falls back to 960; e.g. 1280x720 at 1.5
  // wants round(1280*1.5) = 1920 and passes.
  if ((css_width < 2 && css_height < 2) || wanted < 2) return 960;
  // Without a usable source size the cap is 4096; otherwise it is the source's long side, so 5000
  // at scale 2 over a 2560x1440 source gives 2560.
  std::uint32_t cap = (source_width < 2 || source_height < 2) ? 4096 : std::max(source_width, source_height);
  return even_long_edge(static_cast<double>(std::min(cap, wanted)));
}

}  // namespace corv::capture
