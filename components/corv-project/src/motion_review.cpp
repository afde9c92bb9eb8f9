/*
 * Works out what a motion spec does to a single frame time and turns a set of such frames into a
 * contact sheet for review. evaluate_motion_frame works in fixed steps. It picks a focus click,
 * cuts the crop for the output format around it, shrinks the crop for zoom, then shrinks and
 * shifts it for pans. Finally it chooses the overlay, leading preset, speed rate and fade.
 * build_motion_review_frames evaluates one frame per beat plus five samples across the shortest
 * instance's window, and write_motion_contact_sheet saves them as a JSON list plus one small PPM
 * per frame marking the crop.
 */
#include "corv/project/motion_review.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/saturating.hpp"
#include "corv/base/try.hpp"
#include "corv/project/motion_presets.hpp"
#include "corv/project/zoom_curves.hpp"

namespace corv::project {
namespace {

// Every crop is scaled onto this fixed sheet, whatever the frame's aspect.
constexpr std::uint32_t kSheetWidth = 160;
constexpr std::uint32_t kSheetHeight = 90;
constexpr std::string_view kNoBeats = "this take has no beats to review";

// 2 below 3, else the value with its lowest bit cleared.
std::uint32_t even_size(std::uint64_t v) {
  // For example, 1081 becomes 1080 and 0 or 1 becomes 2; values above the u32 maximum are capped
  // first.
  if (v < 3) return 2;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()) & ~1ull);
}

// Where a span with the wanted start goes in a room with that slack.
std::uint32_t place(std::int64_t wanted, std::int64_t slack) {
  // Negative starts go to 0 and too-large ones to the slack, then the result is rounded down to
  // even. For example, wanted 101 with slack 50 gives 50, and wanted 33 gives 32; a negative slack
  // counts as 0.
  if (wanted < 0) return 0;
  slack = std::max<std::int64_t>(slack, 0);
  return static_cast<std::uint32_t>(std::min(wanted, slack) & ~std::int64_t{1});
}

// A double held within 0..u32 max; NaN counts as 0.
std::uint64_t to_u32_range(double v) {
  // Written as not greater than zero, so NaN, which fails every comparison, also returns 0.
  if (!(v > 0)) return 0;
  return static_cast<std::uint64_t>(std::min(v, 4294967295.0));
}

// Rounded half away from zero and held within the signed 32-bit range.
std::int64_t round_i32(float v) {
  // std::round rounds half away from zero, and huge values are clamped in double before the cast;
  // for example, 3e9 gives 2147483647.
  if (std::isnan(v)) return 0;
  double r = std::round(static_cast<double>(v));
  return static_cast<std::int64_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

float weight_of(const MotionInstance& m, std::uint64_t t) {
  const auto& p = m.params;
  return motion_window_weight(p.easing, t, m.at_ms, p.duration_ms, p.hold_ms);
}

// An inclusive window from at_ms minus half the duration, floored at 0, to at_ms plus at least 1
// ms plus the hold, using saturating adds. For example, at 1000 with 500 ms and no hold, it holds
// for 750..1250; the easing plays no part.
bool window_holds(const MotionInstance& m, std::uint64_t t) {
  std::uint64_t half = m.params.duration_ms / 2;
  std::uint64_t start = m.at_ms > half ? m.at_ms - half : 0;
  std::uint64_t end = saturating_add(saturating_add(m.at_ms, std::max<std::uint64_t>(half, 1)), m.params.hold_ms);
  return start <= t && t <= end;
}

bool is_overlay(std::string_view preset) {
  // Only these four presets compete for the frame's overlay.
  return preset == "headline" || preset == "lower-third" || preset == "bubble-move" || preset == "callout";
}

std::string overlay_text(const MotionInstance& m) {
  // Callout and lower third show fixed labels, a headline shows its text or "Headline", and
  // anything else shows its shape or "round".
  if (m.preset == "callout") return "Callout";
  if (m.preset == "lower-third") return "Lower third";
  if (m.preset == "headline") return m.params.text.empty() ? "Headline" : m.params.text;
  return m.params.shape.empty() ? "round" : m.params.shape;
}

}  // namespace

float motion_window_weight(std::string_view easing, std::uint64_t t, std::uint64_t at_ms, std::uint64_t duration_ms,
                           std::uint64_t hold_ms) {
  // Weight is 1 on the plateau from at_ms to at_ms plus hold and falls to 0 over half the duration
  // on each side, shaped by the easing; unknown names, ease-in-out among them, use smoothstep. For
  // example, at 1000 with duration 1000, no hold and t of 750: half is 500, l is 0.5, and
  // smoothstep gives 0.5.
  std::uint64_t plateau_end = saturating_add(at_ms, hold_ms);
  // A zero duration has no ramps, which also keeps the divisions by half below from dividing by
  // zero.
  if (duration_ms == 0) return at_ms <= t && t <= plateau_end ? 1.0f : 0.0f;
  if (at_ms <= t && t <= plateau_end) return 1.0f;
  double half = static_cast<double>(duration_ms) / 2.0;
  double td = static_cast<double>(t);
  double a = static_cast<double>(at_ms);
  double e = static_cast<double>(plateau_end);
  if (td < a - half || td > e + half) return 0.0f;
  // l runs from 0 at the outer edge of a ramp to 1 where it meets the plateau.
  double l = t < at_ms ? (td - (a - half)) / half : 1.0 - (td - e) / half;
  l = std::clamp(l, 0.0, 1.0);
  double w;
  if (easing == "linear") w = l;
  else if (easing == "ease-in") w = l * l;
  else if (easing == "ease-out") w = 1.0 - (1.0 - l) * (1.0 - l);
  else w = (3.0 - 2.0 * l) * l * l;
  return static_cast<float>(w);
}

const MotionInstance* longest_active_instance(std::span<const MotionInstance> instances, std::uint64_t t) {
  const MotionInstance* best = nullptr;
  for (const auto& m : instances) {
    if (!m.params.enabled || !window_holds(m, t)) continue;
    // With >=, the later instance wins a tie of equal durations.
    if (!best || m.params.duration_ms >= best->params.duration_ms) best = &m;
  }
  return best;
}

std::expected<CropBox, std::string> motion_crop_box(std::string_view format, std::uint32_t width,
                                                    std::uint32_t height, std::int64_t focus_x,
                                                    std::int64_t focus_y) {
  // Canonicalizing first lets aliases like "portrait" work and makes an unknown format an error.
  // 16:9 keeps the whole evened frame, 9:16 cuts the widest 9:16 strip around the focus, and 1:1
  // cuts a square of the shorter side.
  auto f = CORV_TRY(parse_motion_format(format));
  std::uint32_t we = even_size(width);
  std::uint32_t he = even_size(height);
  if (f == "16:9") return CropBox{0, 0, we, he};
  if (f == "9:16") {
    // The ratio test runs in 64 bits. A frame at least as wide as 9:16 keeps its height; for
    // 1920x1080 the width is trunc(607.5) = 607, evened to 606, and x is place(fx - 303, 1314).
    if (std::uint64_t{we} * 16 >= std::uint64_t{he} * 9) {
      std::uint32_t w = std::min(even_size(to_u32_range(std::trunc(he * 9.0 / 16.0))), we);
      return CropBox{place(focus_x - w / 2, std::int64_t{we} - w), 0, w, he};
    }
    // A narrower frame keeps its width and cuts a 9:16-tall band around focus_y.
    std::uint32_t h = std::min(even_size(to_u32_range(std::trunc(we * 16.0 / 9.0))), he);
    return CropBox{0, place(focus_y - h / 2, std::int64_t{he} - h), we, h};
  }
  // For example, 1920x1080 gives a 1080 square whose x is place(fx - 540, 840).
  std::uint32_t side = std::min(we, he);
  return CropBox{place(focus_x - side / 2, std::int64_t{we} - side), place(focus_y - side / 2, std::int64_t{he} - side),
                 side, side};
}

std::expected<MotionFrame, std::string> evaluate_motion_frame(std::span<const ClickEvent> clicks,
                                                              const MotionSpec& spec, std::uint64_t t,
                                                              std::string_view format, std::uint32_t width,
                                                              std::uint32_t height) {
  auto canonical = CORV_TRY(parse_motion_format(format));

  // The focus: the click that zooms most now, else the nearest click.
  const ClickEvent* focus = nullptr;
  float amount = 0.0f;
  for (const auto& c : clicks) {
    if (!c.zoom) continue;
    // Magnitude is clamped to 0..1 and NaN counts as 0; strict > keeps the first click on a tie.
    float m = std::isnan(c.zoom->magnitude) ? 0.0f : std::clamp(c.zoom->magnitude, 0.0f, 1.0f);
    float a = m * zoom_weight_at(c.zoom->easing, t, c.time_ms, c.zoom->duration_ms);
    if (a > 0.0f && a > amount) {
      amount = a;
      focus = &c;
    }
  }
  if (!focus) {
    // With no zooming click the nearest click is the focus, and with no clicks at all the frame
    // centre is.
    if (auto i = nearest_click_index(clicks, t)) focus = &clicks[*i];
  }
  std::int64_t fx = focus ? focus->x : width / 2;
  std::int64_t fy = focus ? focus->y : height / 2;

  auto crop = CORV_TRY(motion_crop_box(canonical, width, height, fx, fy));

  if (amount > 0.001f) {
    // The scale is 1 minus half the amount, so an amount of 1 halves the crop: 1920x1080 becomes
    // 960x540, placed around the focus inside the format crop.
    double s = std::clamp(1.0 - 0.5 * std::min(static_cast<double>(amount), 1.0), 0.05, 1.0);
    auto shrink = [&](std::uint32_t old_size) {
      std::uint32_t even = even_size(old_size);
      // Rounded down to even, never 0 and never larger than the evened old size.
      auto n = static_cast<std::uint32_t>(2 * std::floor(even * s / 2));
      return std::pair{even, std::min(n == 0 ? 2u : n, even)};
    };
    auto [w0, nw] = shrink(crop.width);
    auto [h0, nh] = shrink(crop.height);
    crop.x += place((fx - crop.x) - nw / 2, std::int64_t{w0} - nw);
    crop.y += place((fy - crop.y) - nh / 2, std::int64_t{h0} - nh);
    crop.width = nw;
    crop.height = nh;
  }

  // Pan shifts add up over all enabled pans, each scaled by its weight and the frame size; for
  // example, dx 0.08 at full weight on a 1920 frame gives 153.6, rounded to 154 pixels.
  float pan_x = 0.0f, pan_y = 0.0f;
  for (const auto& m : spec.instances) {
    if (!m.params.enabled || m.preset != "pan") continue;
    float w = weight_of(m, t);
    if (w <= 0.0f) continue;
    pan_x += w * m.params.dx * static_cast<float>(width);
    pan_y += w * m.params.dy * static_cast<float>(height);
  }
  std::int64_t v = round_i32(pan_x);
  std::int64_t u = round_i32(pan_y);
  if (v != 0 || u != 0) {
    std::uint32_t we = even_size(width);
    std::uint32_t he = even_size(height);
    // The crop shrinks by the larger shift fraction, capped at 0.95, and its centre moves by the
    // shift. For example, 154 of 1920 gives r of about 0.08, so a 1920 crop becomes 1766 wide;
    // placement then keeps the box inside the evened frame.
    double r = std::min(std::max(std::abs(static_cast<double>(v)) / we, std::abs(static_cast<double>(u)) / he), 0.95);
    double s = std::max(1.0 - r, 0.05);
    std::uint32_t nw = std::min(even_size(to_u32_range(std::round(crop.width * s))), we);
    std::uint32_t nh = std::min(even_size(to_u32_range(std::round(crop.height * s))), he);
    std::int64_t cx = std::int64_t{crop.x} + crop.width / 2 + v;
    std::int64_t cy = std::int64_t{crop.y} + crop.height / 2 + u;
    crop = CropBox{place(cx - nw / 2, std::int64_t{we} - nw), place(cy - nh / 2, std::int64_t{he} - nh), nw, nh};
  }

  const MotionInstance* over = nullptr;
  // Starting at 0.001 stops a near-zero weight from picking an overlay; the strongest wins, and
  // the first keeps a tie.
  float over_strength = 0.001f;
  for (const auto& m : spec.instances) {
    if (!m.params.enabled || !is_overlay(m.preset)) continue;
    float w = weight_of(m, t);
    if (w > over_strength) {
      over = &m;
      over_strength = w;
    }
  }

  std::string preset = "none";
  // The focus marker's lead preset names the frame, and when it has none, the longest active
  // instance does.
  if (focus) preset = leading_preset_at_marker(spec, focus->id);
  if (preset == "none") {
    if (const auto* longest = longest_active_instance(spec.instances, t)) preset = longest->preset;
  }

  float rate = 1.0f;
  float fade = 0.0f;
  for (const auto& m : spec.instances) {
    if (!m.params.enabled) continue;
    float w = weight_of(m, t);
    if (m.preset == "speed-ramp" && w > 0.0f) {
      // The rate moves toward the ramp's rate by its weight, and a rate of 0.05 or below means
      // slowing to half at full weight; for example, rate 0.5 at weight 0.5 proposes 0.75. Among
      // ramps, the proposal farthest from 1 wins.
      float proposal = m.params.rate > 0.05f ? 1.0f + w * (m.params.rate - 1.0f) : 1.0f - 0.5f * w;
      if (std::abs(proposal - 1.0f) > std::abs(rate - 1.0f)) rate = proposal;
    } else if (m.preset == "transition") {
      // Overlapping transitions do not add up: the strongest weight is the fade.
      fade = std::max(fade, w);
    }
  }

  MotionFrame frame;
  frame.time_ms = t;
  frame.format = canonical;
  frame.preset = std::move(preset);
  frame.amount = amount;
  frame.crop_x = crop.x;
  frame.crop_y = crop.y;
  frame.crop_w = crop.width;
  frame.crop_h = crop.height;
  if (over) {
    // Without an overlay, the frame's overlay fields keep their defaults.
    frame.overlay = overlay_text(*over);
    frame.overlay_kind = over->preset;
  }
  frame.rate = rate;
  frame.fade = fade;
  return frame;
}

std::expected<std::vector<MotionFrame>, std::string> build_motion_review_frames(std::span<const ClickEvent> clicks,
                                                                                const MotionSpec& spec,
                                                                                std::string_view format,
                                                                                std::uint32_t width,
                                                                                std::uint32_t height) {
  std::vector<MotionFrame> frames;
  for (const auto& beat : spec.beats) {
    auto frame = CORV_TRY(evaluate_motion_frame(clicks, spec, beat.time_ms, format, width, height));
    frame.reason = "beat";
    // A beat frame with no lead falls back to the beat's stored preset.
    if (frame.preset == "none") frame.preset = beat.preset;
    frames.push_back(std::move(frame));
  }

  // Only the shortest enabled instance with a nonzero duration is sampled, the first on a tie. Its
  // window here is at_ms plus or minus half the duration and leaves out the hold.
  const MotionInstance* shortest = nullptr;
  for (const auto& m : spec.instances) {
    if (!m.params.enabled || m.params.duration_ms == 0) continue;
    if (!shortest || m.params.duration_ms < shortest->params.duration_ms) shortest = &m;
  }
  if (shortest) {
    std::uint64_t half = shortest->params.duration_ms / 2;
    std::uint64_t start = shortest->at_ms > half ? shortest->at_ms - half : 0;
    std::uint64_t end = saturating_add(shortest->at_ms, half);
    // At least 1 ms, so a collapsed window still gives a nonzero span to divide.
    std::uint64_t span = std::max<std::uint64_t>(end - start, 1);
    // Five samples at quarters of the window; for example, a 1000 ms span starting at 750 gives
    // 750, 1000, 1250, 1500 and 1750.
    for (unsigned j = 0; j <= 4; ++j) {
      std::uint64_t offset = span / 4 * j + span % 4 * j / 4;  // floor(j * span / 4) without overflow
      auto frame = CORV_TRY(evaluate_motion_frame(clicks, spec, start + offset, format, width, height));
      frame.reason = "transition";
      // These frames take the sampled instance's preset, not the one evaluate chose.
      frame.preset = shortest->preset;
      frames.push_back(std::move(frame));
    }
  }
  // Fails only when there are neither beats nor a sampled instance.
  if (frames.empty()) return std::unexpected(std::string(kNoBeats));
  return frames;
}

std::string contact_frame_ppm(const MotionFrame& frame, std::uint32_t width, std::uint32_t height) {
  // A zero size counts as 1, so the scaling never divides by zero.
  double wd = width == 0 ? 1.0 : width;
  double hd = height == 0 ? 1.0 : height;
  auto left = to_u32_range(std::floor(frame.crop_x / wd * kSheetWidth));
  auto top = to_u32_range(std::floor(frame.crop_y / hd * kSheetHeight));
  double far_x = static_cast<double>(frame.crop_x) + frame.crop_w;
  double far_y = static_cast<double>(frame.crop_y) + frame.crop_h;
  // Left and top round down, while right and bottom round up with at least one pixel each way. For
  // example, a 960x540 crop at 0,0 in 1920x1080 fills columns 0..79 and rows 0..44.
  auto right = std::max(to_u32_range(std::ceil(far_x / wd * kSheetWidth)), left + 1);
  auto bottom = std::max(to_u32_range(std::ceil(far_y / hd * kSheetHeight)), top + 1);

  // Binary PPM: a header, then three bytes per pixel, white inside the crop and black outside.
  std::string out = fmt::format("P6\n{} {}\n255\n", kSheetWidth, kSheetHeight);
  out.reserve(out.size() + std::size_t{kSheetWidth} * kSheetHeight * 3);
  for (std::uint64_t r = 0; r < kSheetHeight; ++r) {
    for (std::uint64_t c = 0; c < kSheetWidth; ++c) {
      bool inside = left <= c && c < right && top <= r && r < bottom;
      out.append(3, inside ? '\xff' : '\0');
    }
  }
  return out;
}

// Zero-padded to three digits, so 7 gives frame-007.ppm; the sheet numbers frames from 1.
std::string contact_frame_file_name(std::size_t number) { return fmt::format("frame-{:03}.ppm", number); }

std::expected<void, std::string> write_motion_contact_sheet(const std::filesystem::path& folder,
                                                            std::span<const MotionFrame> frames, std::uint32_t width,
                                                            std::uint32_t height) {
  // Empty input fails before any folder is created.
  if (frames.empty()) return std::unexpected(std::string(kNoBeats));
  CORV_TRY(create_folders(folder));
  // The JSON list is written first, then one image per frame, numbered from 1 in frame order.
  CORV_TRY(write_file_atomic(folder / "contact.json", json::to_pretty(std::vector(frames.begin(), frames.end()))));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    CORV_TRY(write_file_atomic(folder / contact_frame_file_name(i + 1), contact_frame_ppm(frames[i], width, height)));
  }
  return {};
}

}  // namespace corv::project
