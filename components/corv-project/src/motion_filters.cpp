/*
 * Builds ffmpeg filter text for the motion instances that fall inside one clip window [start_ms,
 * end_ms). Instance times are rewritten as seconds from start_ms before they go into expressions.
 * The picture path is a zoompan for click zoom and pan, then geq overlays that paint panels, glyph
 * text and a bubble. Transitions add fades or a picture dip. Speed ramps are cut into pieces once
 * by speed_ramp_pieces, and the same pieces drive both the video setpts and the audio split, trim,
 * atempo and concat graph, so both streams change speed at the same times. motion_video_filter
 * joins picture, transition and setpts parts in that order.
 */
#include "corv/project/motion_filters.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "corv/base/saturating.hpp"
#include "corv/project/motion_review.hpp"
#include "corv/project/zoom_curves.hpp"

namespace corv::project {
namespace {

// Ceiling used when a rounded millisecond value is too large to convert.
constexpr std::uint64_t kMaxMs = std::numeric_limits<std::uint64_t>::max();

// Clamps at the 32-bit maximum instead of wrapping, so a box near the edge cannot wrap to a small
// coordinate.
std::uint32_t sat_add32(std::uint32_t a, std::uint32_t b) {
  return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max() : a + b;
}
std::uint32_t sat_sub32(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

std::string num(double v) { return expr_number(v); }

// Negative when t_ms is before start_ms, which later code relies on to spot instances that begin
// before the clip.
double seconds_from(std::uint64_t t_ms, std::uint64_t start_ms) {
  return (static_cast<double>(t_ms) - static_cast<double>(start_ms)) / 1000.0;
}
// Half the duration in seconds, floored at 1 ms because it is used as a divisor; a duration of 0
// gives 0.001.
double half_seconds(const MotionParams& p) { return std::max(static_cast<double>(p.duration_ms) / 2000.0, 0.001); }
double hold_seconds(const MotionParams& p) { return static_cast<double>(p.hold_ms) / 1000.0; }

// The instance's strength over the variable `v` ("time" or "T"): a trapezoid
// from at - half up to at, full to at + hold, down to at + hold + half; eased.
std::string instance_weight_expr(const MotionInstance& m, std::uint64_t start_ms, std::string_view v) {
  // With at=2, half=0.5 and hold=1, the raw weight at v=1.75 is 1-0.25/0.5 = 0.5, it is 1 from 2
  // to 3, and it is 0.5 again at 3.25.
  std::string at = num(seconds_from(m.at_ms, start_ms));
  std::string half = num(half_seconds(m.params));
  std::string hold = num(hold_seconds(m.params));
  std::string raw = "max(0,1-max(0,(" + at + ")-" + std::string(v) + ")/" + half + "-max(0," + std::string(v) +
                    "-((" + at + ")+" + hold + "))/" + half + ")";
  const auto& e = m.params.easing;
  if (e == "ease-in") return "pow((" + raw + "),2)";
  if (e == "linear") return raw;
  if (e == "ease-out") return "(1-pow(1-(" + raw + "),2))";
  // Any other easing, including an empty one, gets the smoothstep curve 3r²-2r³.
  return "((" + raw + ")*(" + raw + ")*(3-2*(" + raw + ")))";
}

// A NaN, infinite or below-1 frame rate falls back to 30.
std::string fps_text(double fps) { return std::isfinite(fps) && fps >= 1.0 ? num(fps) : "30"; }

// ---------------------------------------------------------------- camera

std::string pan_zoompan(std::uint32_t width, std::uint32_t height, std::span<const ClickEvent> clicks,
                        const MotionSpec& spec, std::uint64_t start_ms, std::uint64_t end_ms, double fps) {
  // Only clicks whose zoom window overlaps the clip add a weight and a focus point.
  std::vector<std::string> w, xs, ys;
  for (const auto& c : clicks) {
    if (!zoom_window_overlaps(c, start_ms, end_ms)) continue;
    w.push_back(click_weight_expr(c, start_ms));
    xs.push_back(std::to_string(c.x));
    ys.push_back(std::to_string(c.y));
  }
  // Zoom strength is the strongest click weight. The focus is the point of whichever click weighs
  // most; with no clicks it is the frame centre.
  std::string z = w.empty() ? "0" : max_expr(w);
  std::string fx = w.empty() ? "iw/2" : argmax_select_expr(w, xs);
  std::string fy = w.empty() ? "ih/2" : argmax_select_expr(w, ys);

  std::string ox = "0", oy = "0";
  for (const auto& m : spec.instances) {
    if (m.preset != "pan" || !motion_instance_overlaps(m, start_ms, end_ms)) continue;
    std::string p = instance_weight_expr(m, start_ms, "time");
    // Pan offsets are sums of dx and dy (fractions of the frame) scaled by each pan's weight.
    ox = "(" + ox + ")+(" + num(m.params.dx) + ")*(" + p + ")";
    oy = "(" + oy + ")+(" + num(m.params.dy) + ")*(" + p + ")";
  }
  // The visible fraction f shrinks with click zoom and has a floor of 0.05. The extra factor
  // 1/(1-pan) zooms in far enough to slide by the offset. For example z=1 gives f=0.5 and zoom 2,
  // and a pan of 0.5 doubles that to 4.
  std::string pan = "min(0.95,max(abs(" + ox + "),abs(" + oy + ")))";
  std::string f = "max(0.05,1-0.5*(" + z + "))";
  std::string zoom = "(1/(" + f + "))*(1/max(0.05,1-(" + pan + ")))";
  // The click crop is clamped so it stays inside the frame.
  std::string cx = "min(max((" + fx + ")-iw*(" + f + ")/2,0),iw-iw*(" + f + "))";
  std::string cy = "min(max((" + fy + ")-ih*(" + f + ")/2,0),ih-ih*(" + f + "))";
  // The view centres on the click crop's centre plus the pan offset, then is clamped so the zoomed
  // window never leaves the frame.
  std::string x = "min(max((" + cx + ")+iw*(" + f + ")/2+(" + ox + ")*iw-iw/zoom/2,0),iw-iw/zoom)";
  std::string y = "min(max((" + cy + ")+ih*(" + f + ")/2+(" + oy + ")*ih-ih/zoom/2,0),ih-ih/zoom)";
  // d=1 keeps one output frame per input frame, so zoompan does not stretch the clip.
  return "zoompan=z='" + zoom + "':x='" + x + "':y='" + y + "':d=1:s=" + std::to_string(width) + "x" +
         std::to_string(height) + ":fps=" + fps_text(fps);
}

// ---------------------------------------------------------------- panels

// 5 by 7 glyphs: seven rows top to bottom, bit 4 the leftmost column.
using Glyph = std::array<std::uint8_t, 7>;

// Maps space, hyphen, digits and letters (either case) to a glyph. Anything else gets nullptr,
// which panel_filter draws as a narrower blank gap.
const Glyph* glyph_for(char32_t c) {
  static constexpr Glyph kDigits[10] = {
      {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
      {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E},
      {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x10, 0x1E, 0x01, 0x01, 0x1E},
      {0x0E, 0x10, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
      {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x01, 0x0E},
  };
  static constexpr Glyph kLetters[26] = {
      {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
      {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},
      {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
      {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
      {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
      {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
      {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11},
      {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
      {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
      {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
      {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
      {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
      {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},
  };
  static constexpr Glyph kSpace = {0, 0, 0, 0, 0, 0, 0};
  static constexpr Glyph kHyphen = {0, 0, 0, 0x1F, 0, 0, 0};
  if (c == ' ') return &kSpace;
  if (c == '-') return &kHyphen;
  if (c >= '0' && c <= '9') return &kDigits[c - '0'];
  if (c >= 'A' && c <= 'Z') return &kLetters[c - 'A'];
  if (c >= 'a' && c <= 'z') return &kLetters[c - 'a'];
  return nullptr;
}

// The characters of a text, one per code point; only ASCII ones can have a
// glyph, so the rest stand as one non-ASCII value each.
std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> out;
  for (unsigned char b : text) {
    // Skipping continuation bytes means each multibyte sequence yields one 0xFFFD, which has no
    // glyph.
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte of the last character
    out.push_back(b < 0x80 ? char32_t{b} : char32_t{0xFFFD});
  }
  return out;
}

// An inclusive pixel rectangle: 1 inside it, 0 outside.
std::string box_expr(std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
  return "between(X," + std::to_string(x0) + "," + std::to_string(x1) + ")*between(Y," + std::to_string(y0) + "," +
         std::to_string(y1) + ")";
}

struct Rgb {
  int r, g, b;
};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// Each channel moves toward the colour by alpha times mask; where the mask is 0 the pixel is left
// as it was.
std::string tint_filter(const std::string& mask, Rgb colour, const std::string& alpha) {
  std::string m = "(" + alpha + ")*(" + mask + ")";
  return "geq=r='r(X,Y)*(1-(" + m + "))+" + std::to_string(colour.r) + "*(" + m + ")':g='g(X,Y)*(1-(" + m + "))+" +
         std::to_string(colour.g) + "*(" + m + ")':b='b(X,Y)*(1-(" + m + "))+" + std::to_string(colour.b) + "*(" + m +
         ")'";
}

// The sum of the items as a balanced tree, so that ffmpeg's parser never
// nests deeper than the logarithm of the count.
std::string balanced_sum(std::span<const std::string> items) {
  // Needs at least one item; the chunk loop only passes non-empty spans. Four items give
  // ((a+b)+(c+d)).
  if (items.size() == 1) return items[0];
  std::size_t half = items.size() / 2;
  return "(" + balanced_sum(items.first(half)) + "+" + balanced_sum(items.subspan(half)) + ")";
}

// A filled box plus a line of glyph text laid out between text_left and text_right, tinted with
// alpha_factor times the instance weight.
struct Panel {
  std::uint32_t x, y, width, height;
  Rgb colour;
  std::string_view alpha_factor;
  std::string text;
  Rgb text_colour;
  std::uint32_t text_left, text_right;
};

std::string panel_filter(const Panel& p, const std::string& weight) {
  std::string alpha = std::string(p.alpha_factor) + "*(" + weight + ")";
  // The box's last pixel is x+width-1, computed with saturation.
  std::string out =
      "format=rgb24," + tint_filter(box_expr(p.x, sat_sub32(sat_add32(p.x, p.width), 1), p.y,
                                             sat_sub32(sat_add32(p.y, p.height), 1)),
                                    p.colour, alpha);

  auto chars = characters(p.text);
  std::uint64_t units = 0;
  // A glyph takes 5 columns plus a 1-column gap, and an unknown character takes 3. The gap after a
  // final glyph is dropped, so "Callout" costs 41 units.
  for (auto c : chars) units += glyph_for(c) ? 6 : 3;
  if (!chars.empty() && glyph_for(chars.back())) units -= 1;
  std::uint64_t room = p.text_right > p.text_left ? p.text_right - p.text_left : 0;
  std::uint64_t cap = p.height / 9;
  if (cap < 3) cap = 2;
  // The pixel scale fits the text into the room, is at least 1 and is capped by height/9. For a
  // 220 by 72 callout, room 212/41 gives 5 and the cap is 8, so s=5 and the text starts (72-35)/2
  // = 18 pixels down.
  std::uint64_t s = std::min(std::max<std::uint64_t>(units == 0 ? 1 : room / units, 1), cap);
  std::uint64_t top = p.y + (p.height > 7 * s ? (p.height - 7 * s) / 2 : 0);

  std::vector<std::string> boxes;
  std::uint64_t left = p.text_left;
  auto u32 = [](std::uint64_t v) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
  };
  for (auto c : chars) {
    // Text stops at the first character whose five columns would reach text_right; the rest is
    // dropped.
    if (left + 5 * s >= p.text_right) break;
    const Glyph* g = glyph_for(c);
    if (!g) {
      left += 3 * s;
      continue;
    }
    for (std::uint64_t row = 0; row < 7; ++row) {
      std::uint8_t bits = (*g)[row];
      // A run of adjacent set bits in a row becomes one box, so a full row 0x1F is one rectangle
      // instead of five.
      for (int col = 0; col < 5;) {
        if (!(bits & (0x10 >> col))) {
          ++col;
          continue;
        }
        int last = col;
        while (last + 1 < 5 && (bits & (0x10 >> (last + 1)))) ++last;
        std::uint64_t row_top = top + s * row;
        boxes.push_back(box_expr(u32(left + s * static_cast<std::uint64_t>(col)),
                                 u32(left + s * static_cast<std::uint64_t>(last + 1) - 1), u32(row_top),
                                 u32(row_top + s - 1)));
        col = last + 1;
      }
    }
    left += 6 * s;
  }

  // Boxes go 48 to a geq so each expression stays bounded; min(1, sum) keeps overlapping boxes
  // from tinting twice.
  constexpr std::size_t kChunk = 48;
  for (std::size_t i = 0; i < boxes.size(); i += kChunk) {
    auto chunk = std::span(boxes).subspan(i, std::min(kChunk, boxes.size() - i));
    std::string mask = chunk.size() == 1 ? chunk[0] : "min(1," + balanced_sum(chunk) + ")";
    out += "," + tint_filter(mask, p.text_colour, alpha);
  }
  return out;
}

std::optional<std::string> overlay_filter(const MotionInstance& m, std::uint32_t width, std::uint32_t height,
                                          std::span<const ClickEvent> clicks, std::uint64_t start_ms) {
  // The anchor is the frame centre unless a click's id equals the instance's marker_id.
  std::int64_t ax = width / 2, ay = height / 2;
  if (auto c = std::ranges::find(clicks, m.marker_id, &ClickEvent::id); c != clicks.end()) {
    ax = c->x;
    ay = c->y;
  }
  std::string w = instance_weight_expr(m, start_ms, "T");
  const std::uint32_t W = width, H = height;
  if (m.preset == "callout") {
    std::uint32_t bw = std::min(W, 220u), bh = std::min(H, 72u);
    // bw is at most W, so W-bw is not negative and the callout is kept wholly inside the frame.
    auto x = static_cast<std::uint32_t>(std::min<std::int64_t>(W - bw, std::max<std::int64_t>(ax, 0)));
    auto y = static_cast<std::uint32_t>(std::min<std::int64_t>(H - bh, std::max<std::int64_t>(ay, 0)));
    return panel_filter({x, y, bw, bh, kWhite, "0.88", "Callout", kBlack, sat_add32(x, std::min(bw, 8u)),
                         sat_add32(x, bw)},
                        w);
  }
  if (m.preset == "lower-third") {
    // A band along the bottom, a fifth of the height with a minimum of 8 pixels.
    std::uint32_t ph = std::max(H / 5, 8u);
    return panel_filter({0, sat_sub32(H, ph), W, ph, kBlack, "0.72", "Lower third", kWhite, 16, W}, w);
  }
  if (m.preset == "headline") {
    std::string text = m.params.text.empty() ? "Headline" : m.params.text;
    return panel_filter({0, H / 10, W, std::max(H / 7, 8u), kBlack, "0.72", std::move(text), kWhite, 16, W}, w);
  }
  if (m.preset == "bubble-move") {
    // The bubble slides from (24,24) toward the anchor as the weight goes from 0 to 1. It is a
    // disc of radius 32 centred 31.5 pixels past its corner.
    std::string bx = "24+(" + std::to_string(std::max<std::int64_t>(ax, 0)) + "-24)*(" + w + ")";
    std::string by = "24+(" + std::to_string(std::max<std::int64_t>(ay, 0)) + "-24)*(" + w + ")";
    std::string disc = "lte(hypot(X-((" + bx + ")+31.5),Y-((" + by + ")+31.5)),32)";
    return "format=rgb24," + tint_filter(disc, kBlack, "0.72*(" + w + ")");
  }
  // Presets without an overlay, such as pan, transition and speed-ramp, add nothing here.
  return std::nullopt;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// A number as written into the expression, read back.
double rounded(double v) {
  std::string text = num(v);
  double out = 0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

// The walk over the pieces with the stretches between them at normal speed:
// each with the output time at which it starts.
struct Walked {
  SpeedPiece piece;
  double offset = 0;
};
// Expects sorted pieces that do not overlap. A gap longer than 0.5 ms becomes a rate-1 piece. For
// one piece [1,2] at rate 2, the result is a gap [0,1] at offset 0 and the piece at offset 1, with
// input_end 2 and output_end 1.5.
std::vector<Walked> walk(std::span<const SpeedPiece> pieces, double& input_end, double& output_end) {
  std::vector<Walked> out;
  double p = 0, s = 0;
  for (const auto& piece : pieces) {
    if (piece.start > p + 0.0005) {
      out.push_back({{p, piece.start, 1.0}, s});
      s += piece.start - p;
    }
    out.push_back({piece, s});
    s += (piece.end - piece.start) / piece.rate;
    p = piece.end;
  }
  input_end = p;
  output_end = s;
  return out;
}

}  // namespace

// A disabled instance never overlaps. The span runs from at-half to at+max(half,1)+hold with
// saturating sums, tested against the half-open clip window.
bool motion_instance_overlaps(const MotionInstance& instance, std::uint64_t start_ms, std::uint64_t end_ms) {
  if (!instance.params.enabled) return false;
  std::uint64_t half = instance.params.duration_ms / 2;
  std::uint64_t from = instance.at_ms > half ? instance.at_ms - half : 0;
  std::uint64_t to =
      saturating_add(saturating_add(instance.at_ms, std::max<std::uint64_t>(half, 1)), instance.params.hold_ms);
  return from < end_ms && start_ms < to;
}

std::optional<std::string> motion_picture_chain(std::uint32_t width, std::uint32_t height,
                                                std::span<const ClickEvent> clicks, const MotionSpec& spec,
                                                std::uint64_t start_ms, std::uint64_t end_ms, double fps) {
  // Frames under 2 pixels on either side get no picture chain.
  if (width < 2 || height < 2) return std::nullopt;
  std::vector<std::string> parts;
  bool panning = std::ranges::any_of(spec.instances, [&](const MotionInstance& m) {
    return m.preset == "pan" && motion_instance_overlaps(m, start_ms, end_ms);
  });
  // An overlapping pan takes the place of the plain click zoom, because pan_zoompan already folds
  // the click zoom in.
  if (panning) parts.push_back(pan_zoompan(width, height, clicks, spec, start_ms, end_ms, fps));
  else if (auto z = build_zoompan_filter(width, height, clicks, start_ms, end_ms, fps)) parts.push_back(std::move(*z));
  // Overlays come after the zoom, so they are painted in output coordinates on the zoomed picture.
  for (const auto& m : spec.instances) {
    if (!motion_instance_overlaps(m, start_ms, end_ms)) continue;
    if (auto f = overlay_filter(m, width, height, clicks, start_ms)) parts.push_back(std::move(*f));
  }
  if (parts.empty()) return std::nullopt;
  return join(parts, ",");
}

std::optional<std::string> motion_transition_chain(const MotionSpec& spec, std::uint64_t start_ms,
                                                   std::uint64_t end_ms) {
  std::vector<std::string> parts;
  for (const auto& m : spec.instances) {
    if (m.preset != "transition" || !motion_instance_overlaps(m, start_ms, end_ms)) continue;
    double o = seconds_from(m.at_ms, start_ms);
    double h = half_seconds(m.params);
    double k = hold_seconds(m.params);
    // A fade out needs o-h to be at or after the clip's start.
    if (o - h < 0) {
      // Too close to the clip's start for a fade out: dip the picture instead.
      std::string w = instance_weight_expr(m, start_ms, "T");
      parts.push_back("format=rgb24,geq=r='r(X,Y)*(1-(" + w + "))':g='g(X,Y)*(1-(" + w + "))':b='b(X,Y)*(1-(" + w +
                      "))'");
      continue;
    }
    // With o=3, h=0.5 and k=1, the fade out runs 2.5 to 3 and the fade in runs 4 to 4.5; each
    // enable limits its fade to its own span.
    std::string out_start = num(o - h), half = num(h), in_start = num(o + k);
    parts.push_back("fade=t=out:st=" + out_start + ":d=" + half + ":enable='between(t," + out_start + "," +
                    in_start + ")',fade=t=in:st=" + in_start + ":d=" + half + ":enable='between(t," + in_start +
                    "," + num(o + k + h) + ")'");
  }
  if (parts.empty()) return std::nullopt;
  return join(parts, ",");
}

std::vector<SpeedPiece> speed_ramp_pieces(const MotionSpec& spec, std::uint64_t start_ms, std::uint64_t end_ms) {
  struct Range {
    double from, to;
  };
  // Zero when end_ms is not after start_ms.
  double length = end_ms > start_ms ? static_cast<double>(end_ms - start_ms) / 1000.0 : 0.0;
  std::vector<Range> ranges;
  for (const auto& m : spec.instances) {
    if (m.preset != "speed-ramp" || !motion_instance_overlaps(m, start_ms, end_ms)) continue;
    double o = seconds_from(m.at_ms, start_ms);
    double h = half_seconds(m.params);
    double k = hold_seconds(m.params);
    // The range is clipped to [0, length]; the clamp bounds keep e at or above u. Ranges under 20
    // ms are skipped.
    double u = std::max(o - h, 0.0);
    double e = std::clamp(o + k + h, u, std::max(length, u));
    if (e - u < 0.02) continue;
    ranges.push_back({u, e});
  }
  if (ranges.empty()) return {};

  std::vector<double> samples;
  for (const auto& r : ranges)
    for (int j = 0; j <= 8; ++j) samples.push_back(rounded(r.from + j * (r.to - r.from) / 8.0));
  std::ranges::sort(samples);
  std::vector<double> times;
  for (double t : samples)
    if (times.empty() || t - times.back() > 0.0005) times.push_back(t);

  std::vector<SpeedPiece> pieces;
  for (std::size_t i = 0; i + 1 < times.size(); ++i) {
    double t0 = times[i], t1 = times[i + 1];
    // Pieces under 4 ms are skipped, as are pieces whose midpoint lies in no ramp range (with 1 ms
    // slack).
    if (t1 - t0 < 0.004) continue;
    double mid = (t0 + t1) / 2.0;
    bool inside =
        std::ranges::any_of(ranges, [&](const Range& r) { return mid >= r.from - 0.001 && mid <= r.to + 0.001; });
    if (!inside) continue;
    double at_ms = std::round(mid * 1000.0);
    // The absolute time in ms is what motion_window_weight expects; huge values saturate instead
    // of overflowing.
    std::uint64_t absolute =
        saturating_add(start_ms, at_ms <= 0 ? 0 : at_ms >= 1.8e19 ? kMaxMs : static_cast<std::uint64_t>(at_ms));
    double rate = 1.0;
    for (const auto& m : spec.instances) {
      if (m.preset != "speed-ramp" || !m.params.enabled) continue;
      const auto& p = m.params;
      double x = motion_window_weight(p.easing, absolute, m.at_ms, p.duration_ms, p.hold_ms);
      if (!(x > 0)) continue;
      // A rate of 0.05 or below counts as 0.5. Among overlapping ramps the candidate furthest from
      // 1 wins; a rate of 2 at weight 0.5 gives 1.5. The result is clamped to 0.25 to 4.
      double r = p.rate <= 0.05f ? 0.5 : static_cast<double>(p.rate);
      double candidate = 1.0 + x * (r - 1.0);
      if (std::abs(candidate - 1.0) > std::abs(rate - 1.0)) rate = candidate;
    }
    pieces.push_back({t0, t1, rounded(std::clamp(rate, 0.25, 4.0))});
  }
  return pieces;
}

std::optional<std::string> speed_ramp_setpts_for(std::span<const SpeedPiece> pieces) {
  if (pieces.empty()) return std::nullopt;
  double p = 0, s = 0;
  auto walked = walk(pieces, p, s);
  // After the last piece, time runs at normal speed from output offset s.
  std::string expr = "(" + num(s) + "+(T-" + num(p) + "))";
  // The ifs are built from last to first so the first piece's test is outermost. For one piece
  // [1,2] at rate 2: if(lt(T,1),(0+(T-0)/1),if(lt(T,2),(1+(T-1)/2),(1.5+(T-2)))).
  for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
    expr = "if(lt(T," + num(it->piece.end) + "),(" + num(it->offset) + "+(T-" + num(it->piece.start) + ")/" +
           num(it->piece.rate) + ")," + expr + ")";
  }
  // Dividing by TB turns output seconds into timestamps.
  return "setpts='(" + expr + ")/TB'";
}

std::optional<std::string> speed_ramp_setpts(const MotionSpec& spec, std::uint64_t start_ms, std::uint64_t end_ms) {
  return speed_ramp_setpts_for(speed_ramp_pieces(spec, start_ms, end_ms));
}

std::optional<std::string> speed_ramp_audio_graph_for(std::span<const SpeedPiece> pieces, std::string_view input) {
  if (pieces.empty()) return std::nullopt;
  double p = 0, s = 0;
  auto walked = walk(pieces, p, s);
  std::size_t n = walked.size() + 1;  // and the open stretch to the end of the stream
  std::string out = std::string(input) + "asplit=" + std::to_string(n);
  for (std::size_t k = 0; k < n; ++k) out += "[s" + std::to_string(k) + "]";
  for (std::size_t k = 0; k < n; ++k) {
    bool open = k == walked.size();
    double start = open ? p : walked[k].piece.start;
    double rate = open ? 1.0 : walked[k].piece.rate;
    std::string trim = open ? "atrim=start=" + num(start)
                            : "atrim=start=" + num(start) + ":end=" + num(walked[k].piece.end);
    std::string tempo;
    // Rates within 0.02 of 1 get no atempo. Other rates are split into stages of 0.5 or 2 until
    // the remainder is in range, so 4 becomes atempo=2,atempo=2 and 0.25 becomes
    // atempo=0.5,atempo=0.5.
    if (std::abs(rate - 1.0) >= 0.02) {
      std::vector<std::string> stages;
      while (rate < 0.499) {
        stages.push_back("atempo=0.5");
        rate *= 2;
      }
      while (rate > 2.001) {
        stages.push_back("atempo=2");
        rate /= 2;
      }
      stages.push_back("atempo=" + num(rate));
      tempo = "," + join(stages, ",");
    }
    std::string label = std::to_string(k);
    // asetpts restarts each segment's timestamps at zero so concat plays the segments back to
    // back.
    out += ";[s" + label + "]" + trim + ",asetpts=PTS-STARTPTS" + tempo + "[o" + label + "]";
  }
  out += ";";
  for (std::size_t k = 0; k < n; ++k) out += "[o" + std::to_string(k) + "]";
  out += "concat=n=" + std::to_string(n) + ":v=0:a=1[aout]";
  return out;
}

std::optional<std::string> speed_ramp_audio_graph(const MotionSpec& spec, std::uint64_t start_ms,
                                                  std::uint64_t end_ms, std::string_view input) {
  return speed_ramp_audio_graph_for(speed_ramp_pieces(spec, start_ms, end_ms), input);
}

std::optional<std::string> motion_audio_graph(const MotionSpec& spec, std::uint64_t start_ms, std::uint64_t end_ms) {
  // The ramp is applied to the audio of the first input.
  return speed_ramp_audio_graph(spec, start_ms, end_ms, "[0:a]");
}

std::optional<std::string> motion_video_filter(std::uint32_t width, std::uint32_t height,
                                               std::span<const ClickEvent> clicks, const MotionSpec& spec,
                                               std::uint64_t start_ms, std::uint64_t end_ms, double fps) {
  std::vector<std::string> parts;
  if (width >= 2 && height >= 2) {
    if (auto p = motion_picture_chain(width, height, clicks, spec, start_ms, end_ms, fps)) parts.push_back(*p);
    if (auto t = motion_transition_chain(spec, start_ms, end_ms)) parts.push_back(*t);
  }
  // setpts is added even when the frame is too small for the picture and transition parts.
  if (auto s = speed_ramp_setpts(spec, start_ms, end_ms)) parts.push_back(*s);
  if (parts.empty()) return std::nullopt;
  return join(parts, ",");
}

}  // namespace corv::project
