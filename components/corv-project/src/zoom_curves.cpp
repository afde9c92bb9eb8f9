/*
 * Turns click events that carry a zoom edit into zoom weights, both as numbers and as expression
 * text for a zoompan filter. zoom_window gives each click a half-open window centred on its time,
 * and zoom_weight_at gives the weight at a moment inside it: a linear falloff r reshaped by the
 * easing named in the edit. click_weight_expr writes the same curve as text in seconds from the
 * span start, scaled by the magnitude. build_zoompan_filter keeps the clicks whose windows overlap
 * the span, zooms by the largest weight and centres on the click that holds it
 * (argmax_select_expr). The numeric and text forms pick their curve from the same four easing
 * strings, so the two must change together.
 */
#include "corv/project/zoom_curves.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "corv/base/saturating.hpp"
#include "corv/base/text.hpp"

namespace corv::project {

using text::ascii_lowercase;
using text::trim;
namespace {

// Absolute difference of two unsigned values, taken larger minus smaller so it cannot wrap.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

// The magnitude as the expressions use it: within 0..1, NaN as 0.
float unit_magnitude(float m) {
  // std::clamp alone would pass NaN through, because both of its comparisons are false for NaN.
  if (std::isnan(m)) return 0.0f;
  return std::clamp(m, 0.0f, 1.0f);
}

}  // namespace

// Accepts any letter case, surrounding blanks, '_' for '-', and the forms with no hyphens. For
// example "Ease_In" becomes "ease-in". Blanks inside the name are kept, so "ease in" is rejected.
std::expected<std::string, std::string> parse_easing(std::string_view text) {
  auto trimmed = trim(text);
  // Empty or all-blank input gives the default S-curve rather than an error.
  if (trimmed.empty()) return "ease-in-out";
  std::string norm = ascii_lowercase(trimmed);
  std::ranges::replace(norm, '_', '-');
  if (norm == "linear") return "linear";
  if (norm == "ease-in" || norm == "easein") return "ease-in";
  if (norm == "ease-out" || norm == "easeout") return "ease-out";
  if (norm == "ease-in-out" || norm == "easeinout") return "ease-in-out";
  // The message shows the normalized text, so "Bounce_Fast" is reported as bounce-fast.
  return std::unexpected(
      fmt::format("unknown easing {}. Use linear, ease-in, ease-out, or ease-in-out.", text::quoted_input(norm)));
}

// The window is [time - half, time + half) with half = duration / 2 in whole ms. For example
// 1000/800 and 1000/801 both give [600, 1400).
ZoomWindow zoom_window(std::uint64_t time_ms, std::uint64_t duration_ms) {
  std::uint64_t half = duration_ms / 2;
  // The start floors at 0. The end saturates instead of wrapping, and it is at least time + 1, so
  // a zero or 1 ms duration still covers its own millisecond.
  return {time_ms > half ? time_ms - half : 0, saturating_add(time_ms, std::max<std::uint64_t>(half, 1))};
}

float zoom_weight_at(std::string_view easing, std::uint64_t moment_ms, std::uint64_t click_ms,
                     std::uint64_t duration_ms) {
  // With no duration, only the exact click moment has weight; this also avoids dividing by zero
  // below.
  if (duration_ms == 0) return moment_ms == click_ms ? 1.0f : 0.0f;
  double d = static_cast<double>(distance(moment_ms, click_ms));
  double h = static_cast<double>(duration_ms) / 2.0;
  // At or beyond half the duration the weight is 0. For example 1400 against 1000 with 800 ms
  // gives d = 400 = h, so 0.
  if (d >= h) return 0.0f;
  // r falls linearly from 1 at the click to 0 at the window edge. Magnitude is not applied here.
  double r = std::clamp(1.0 - d / h, 0.0, 1.0);
  double w;
  // The last branch is the S-curve 3r²−2r³ for every other easing string. For example 100 ms from
  // the click with 800 ms gives r = 0.75 and a weight of 0.84375.
  if (easing == "ease-out") w = 1.0 - (1.0 - r) * (1.0 - r);
  else if (easing == "ease-in") w = r * r;
  else if (easing == "linear") w = r;
  else w = (3.0 - 2.0 * r) * r * r;
  return static_cast<float>(w);
}

// Half-open intervals overlap when each starts before the other ends. A window [600, 1400) misses
// a span starting at 1400. Events with no zoom edit never overlap.
bool zoom_window_overlaps(const ClickEvent& event, std::uint64_t start_ms, std::uint64_t end_ms) {
  if (!event.zoom) return false;
  auto window = zoom_window(event.time_ms, event.zoom->duration_ms);
  return window.start_ms < end_ms && start_ms < window.end_ms;
}

// Skips "key" events and keeps the closest remaining one. Ties go to the earlier time, then the
// smaller id, then the earlier position, because a later event replaces the best only when
// strictly better. The result is empty when nothing qualifies.
std::optional<std::size_t> nearest_click_index(std::span<const ClickEvent> events, std::uint64_t moment_ms) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto& e = events[i];
    if (e.kind == "key") continue;
    if (!best) {
      best = i;
      continue;
    }
    const auto& b = events[*best];
    auto de = distance(e.time_ms, moment_ms);
    auto db = distance(b.time_ms, moment_ms);
    if (de != db) {
      if (de < db) best = i;
    } else if (e.time_ms != b.time_ms) {
      if (e.time_ms < b.time_ms) best = i;
    } else if (e.id < b.id) {
      best = i;
    }
  }
  return best;
}

// Three decimals with trailing zeros and a bare point removed. For example 29.97003 gives
// "29.970", then "29.97", and 1000 gives "1000". A tiny negative such as -0.0004 keeps its sign as
// "-0".
std::string expr_number(double value) {
  std::string s = fmt::format("{:.3f}", value);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s.empty() || s == "-") return "0";
  return s;
}

std::string click_weight_expr(const ClickEvent& event, std::uint64_t span_start_ms) {
  if (!event.zoom) return "0";
  const auto& zoom = *event.zoom;
  // The subtraction is done in double so that a click before the span start comes out negative:
  // 900 - 1000 gives -0.1, which is written as "time--0.1".
  std::string t =
      expr_number((static_cast<double>(event.time_ms) - static_cast<double>(span_start_ms)) / 1000.0);
  // Half the duration in seconds, floored at 0.001 so the expression never divides by zero. A 3 ms
  // duration gives 0.0015, which is written as 0.002.
  std::string h = expr_number(std::max(static_cast<double>(zoom.duration_ms) / 2000.0, 0.001));
  // max(0, …) plays the role of the early zero return in zoom_weight_at. r is pasted in as text
  // each time it is used, not bound to a name.
  std::string r = "max(0,1-abs(time-" + t + ")/" + h + ")";
  std::string eased;
  if (zoom.easing == "ease-out") eased = "(1-pow(1-(" + r + "),2))";
  else if (zoom.easing == "ease-in") eased = "pow(" + r + ",2)";
  else if (zoom.easing == "linear") eased = r;
  else eased = "pow(" + r + ",2)*(3-2*(" + r + "))";
  // The magnitude is held within 0..1, so 1.5 is written as "1".
  return expr_number(static_cast<double>(unit_magnitude(zoom.magnitude))) + "*(" + eased + ")";
}

std::string max_expr(std::span<const std::string> exprs) {
  if (exprs.empty()) return "0";
  // Built from the right: max(A0,max(A1,...,max(An-2,An-1))).
  std::string out = exprs.back();
  // The post-decrement test counts i from size-2 down to 0 without unsigned underflow. It nests
  // from the right, so one item is returned as it stands.
  for (std::size_t i = exprs.size() - 1; i-- > 0;) out = "max(" + exprs[i] + "," + out + ")";
  return out;
}

// Selects the value whose weight is largest. gte makes ties go to the earlier index. Entries past
// the shorter list are ignored. Each level repeats the max of all later weights, so the text grows
// quadratically with the number of clicks.
std::string argmax_select_expr(std::span<const std::string> weights, std::span<const std::string> values) {
  std::size_t n = std::min(weights.size(), values.size());
  if (n == 0) return "0";
  std::string out = values[n - 1];
  for (std::size_t i = n - 1; i-- > 0;) {
    std::string rest = max_expr(weights.subspan(i + 1, n - i - 1));
    out = "if(gte(" + weights[i] + "," + rest + ")," + values[i] + "," + out + ")";
  }
  return out;
}

std::optional<std::string> build_zoompan_filter(std::uint32_t width, std::uint32_t height,
                                                std::span<const ClickEvent> events, std::uint64_t start_ms,
                                                std::uint64_t end_ms, double fps) {
  // Frames narrower or shorter than 2 pixels get no filter.
  if (width < 2 || height < 2) return std::nullopt;
  std::vector<std::string> w, xs, ys;
  for (const auto& e : events) {
    if (!zoom_window_overlaps(e, start_ms, end_ms)) continue;
    w.push_back(click_weight_expr(e, start_ms));
    // Weights and coordinates are pushed together, so index i in each list is the same click.
    xs.push_back(std::to_string(e.x));
    ys.push_back(std::to_string(e.y));
  }
  if (w.empty()) return std::nullopt;
  // z is the fraction of the frame left visible. A full weight of 1 gives z = 0.5, and the
  // filter's zoom 1/z is then 2. The 0.05 floor keeps the divisor positive.
  std::string z = "max(0.05,1-0.5*(" + max_expr(w) + "))";
  // Non-finite or sub-1 rates fall back to "30". For example 29.97 passes through as "29.97".
  std::string f = std::isfinite(fps) && fps >= 1.0 ? expr_number(fps) : "30";
  return "zoompan=z='1/(" + z + ")':x='min(max((" + argmax_select_expr(w, xs) +
         ")-iw/zoom/2,0),iw-iw/zoom)':y='min(max((" + argmax_select_expr(w, ys) +
         ")-ih/zoom/2,0),ih-ih/zoom)':d=1:s=" + std::to_string(width) + "x" + std::to_string(height) + ":fps=" + f;
}

}  // namespace corv::project
