/*
 * Turns timed camera-bubble segments into an ffmpeg filter graph that draws the camera (input 1)
 * over the screen (input 0). bubble_camera_chain shapes one segment: scale, crop, pan, mask or
 * border. bubble_overlay_graph sorts the segments, refuses overlaps and chains one overlay per
 * segment, each enabled in its time window; a screen chain may be put first. The file also builds
 * the audio mix and checks the output path.
 */
#include "corv/project/bubble_mix.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "corv/base/text.hpp"
#include "corv/project/bubble_rect.hpp"

namespace corv::project {
namespace {

// A pan in its shortest decimal form, never with an exponent ("0", "0.25", "-1").
std::string pan_text(double v) {
  // Zero, including −0, gives "0"; other values come out in shortest round-trip fixed form, −0.25
  // as "-0.25".
  if (v == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

// Milliseconds as seconds with three decimals, exactly.
std::string seconds_text(std::uint64_t ms) { return fmt::format("{}.{:03}", ms / 1000, ms % 1000); }

// Frame units become pixels, floored, then evened because yuv420 halves chroma both ways. Anything
// under 3 becomes 2. Example: 2200 units of 1080 → 237 → 236.
std::uint64_t even_pixels(std::uint64_t units, std::uint32_t screen) {
  std::uint64_t px = units * screen / kBubbleFrameUnits;
  px -= px % 2;
  return px < 3 ? 2 : px;
}

// The size scaled to before the crop. It is never below px, so a crop of px always fits: 1.5 × 574
// = 861.
std::uint64_t zoomed(double zoom, std::uint64_t px) {
  return std::max(static_cast<std::uint64_t>(std::llround(zoom * static_cast<double>(px))), px);
}

// d is the squared distance of the pixel centre from the middle, in widths and heights. Alpha is
// 255 where d ≤ 0.25. With a border, the ring beyond (0.5 − 4/min(W,H))² takes fixed Y, Cb, Cr
// values.
std::string circle_mask(bool border) {
  const std::string d = "((X+0.5)/W-0.5)*((X+0.5)/W-0.5)+((Y+0.5)/H-0.5)*((Y+0.5)/H-0.5)";
  const std::string alpha = R"(:a='if(lte()" + d + R"(\,0.25)\,255\,0)')";
  if (!border) return R"(,geq=lum='p(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)')" + alpha;
  const std::string l = R"((0.5-4/min(W\,H))*(0.5-4/min(W\,H)))";
  const std::string r = "gt(" + d + R"(\,)" + l + R"()*lte()" + d + R"(\,0.25))";
  return R"(,geq=lum='if()" + r + R"(\,188\,p(X,Y))':cb='if()" + r + R"(\,22\,cb(X,Y))':cr='if()" + r +
         R"(\,168\,cr(X,Y))')" + alpha;
}

// d is the distance of the pixel centre from the frame inset by rx, so d ≤ rx is a rectangle with
// corners of radius rx. The border is the band rx − 4 < d ≤ rx, and the radius is written with
// four decimals.
std::string rounded_mask(double radius, bool border) {
  const std::string rx = fmt::format(R"({:.4f}*min(W\,H))", radius);
  const std::string d = R"(hypot(max(abs(X+0.5-W/2)-(W/2-)" + rx + R"()\,0)\,max(abs(Y+0.5-H/2)-(H/2-)" + rx +
                        R"()\,0)))";
  const std::string alpha = R"(:a='if(lte()" + d + R"(\,)" + rx + R"()\,255\,0)')";
  if (!border) return R"(,geq=lum='p(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)')" + alpha;
  const std::string r = "lte(" + d + R"(\,)" + rx + R"()*gt()" + d + R"(\,)" + rx + "-4)";
  return R"(,geq=lum='if()" + r + R"(\,188\,p(X,Y))':cb='if()" + r + R"(\,22\,cb(X,Y))':cr='if()" + r +
         R"(\,168\,cr(X,Y))')" + alpha;
}

}  // namespace

PlacedRegion segment_bubble_rect(const BubbleSegment& segment, std::uint32_t width, std::uint32_t height) {
  if (segment.shape == "cutout")
    return cutout_bubble_rect(segment.x, segment.y, segment.size, segment.look.scale, width, height);
  return sized_bubble_rect(segment.x, segment.y, segment.size, segment.shape, width, height);
}

std::string bubble_camera_chain(const BubbleSegment& segment, std::uint32_t width, std::uint32_t height) {
  const std::string& shape = segment.shape;
  const bool circle = shape == "circle";
  const bool rounded = shape == "rounded-square";
  const bool cutout = shape == "cutout";

  auto rect = segment_bubble_rect(segment, width, height);
  std::uint64_t bw = even_pixels(rect.width, width);
  std::uint64_t bh = even_pixels(rect.height, height);
  if (circle || shape == "square") bw = bh = std::min(bw, bh);

  ShapeLook look = clamp_shape_look(segment.look);
  // A cutout's scale already sized its rectangle, so only crop zooms it. A non-finite product or
  // one under 0.05 becomes 1.
  double zoom = cutout ? look.crop : look.crop * look.scale;
  if (!std::isfinite(zoom) || zoom < 0.05) zoom = 1.0;
  std::uint64_t sw = zoomed(zoom, bw);
  std::uint64_t sh = zoomed(zoom, bh);

  std::string mask;
  if (circle) mask = circle_mask(segment.border);
  else if (rounded) mask = rounded_mask(look.radius, segment.border);
  const bool drawbox = segment.border && !circle && !rounded && !cutout;

  // The masked shapes need yuva420p for their alpha. A drawbox border serves only the shapes
  // without a mask, and cutouts draw no border at all.
  return fmt::format(
      "{}format={},scale={}:{}:force_original_aspect_ratio=increase,crop={}:{}:(in_w-{})/2*(1+{}):(in_h-{})/2*(1+{}){}{}",
      segment.mirror ? "hflip," : "", circle || rounded ? "yuva420p" : "yuv420p", sw, sh, bw, bh, bw,
      pan_text(look.pan_x), bh, pan_text(look.pan_y), mask,
      drawbox ? ",drawbox=x=0:y=0:w=iw:h=ih:t=4:color=0xF5C400" : "");
}

std::expected<std::string, std::string> bubble_overlay_graph(std::span<const BubbleSegment> segments,
                                                             std::uint32_t width, std::uint32_t height) {
  if (segments.empty()) return std::unexpected(std::string("there is no bubble segment on this timeline"));
  if (width < 2 || height < 2) return std::unexpected(std::string("could not read the screen size"));
  std::vector<BubbleSegment> sorted(segments.begin(), segments.end());
  // The sort is stable, so equal windows keep their given order. The check is strict, so a segment
  // may start where the last ended.
  std::ranges::stable_sort(sorted, [](const BubbleSegment& a, const BubbleSegment& b) {
    return std::tie(a.start_ms, a.end_ms) < std::tie(b.start_ms, b.end_ms);
  });
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].start_ms < sorted[i - 1].end_ms) return std::unexpected(std::string("bubble segments overlap"));

  const std::size_t n = sorted.size();
  std::string graph;
  if (n == 1) {
    graph = "[1:v]" + bubble_camera_chain(sorted[0], width, height) + "[s0];";
  } else {
    graph = fmt::format("[1:v]split={}", n);
    for (std::size_t j = 0; j < n; ++j) graph += fmt::format("[c{}]", j);
    graph += ";";
    for (std::size_t j = 0; j < n; ++j)
      graph += fmt::format("[c{}]{}[s{}];", j, bubble_camera_chain(sorted[j], width, height), j);
  }
  for (std::size_t j = 0; j < n; ++j) {
    const auto& s = sorted[j];
    const bool last = j + 1 == n;
    auto rect = segment_bubble_rect(s, width, height);
    std::string prev = j == 0 ? "[0:v]" : fmt::format("[o{}]", j - 1);
    std::string out = last ? "[vout]" : fmt::format("[o{}]", j);
    // Each overlay reads the previous output, and the last writes [vout]. A hidden segment still
    // gets its overlay, with enable '0', so the labels stay in sequence. Windows exclude their end
    // except the last.
    std::string enable = s.hidden ? "0"
                                  : fmt::format(R"(gte(t\,{})*{}(t\,{}))", seconds_text(s.start_ms),
                                                last ? "lte" : "lt", seconds_text(s.end_ms));
    graph += fmt::format("{}[s{}]overlay={}:{}:enable='{}'{}", prev, j,
                         std::uint64_t{rect.x} * width / kBubbleFrameUnits,
                         std::uint64_t{rect.y} * height / kBubbleFrameUnits, enable, out);
    if (!last) graph += ";";
  }
  return graph;
}

std::expected<std::string, std::string> bubble_mix_filter_graph(std::span<const BubbleSegment> segments,
                                                                 std::uint32_t width, std::uint32_t height,
                                                                 std::optional<std::string_view> screen_chain) {
  auto graph = CORV_TRY(bubble_overlay_graph(segments, width, height));
  std::string_view chain = screen_chain ? text::trim(*screen_chain) : std::string_view{};
  if (chain.empty()) return graph;
  constexpr std::string_view kScreen = "[0:v]";
  // Camera chains read [1:v] or [cN], so the first [0:v] is the first overlay's input; it now
  // takes the screen chain's output.
  if (auto at = graph.find(kScreen); at != std::string::npos) graph.replace(at, kScreen.size(), "[zscreen]");
  return fmt::format("[0:v]{}[zscreen];{}", chain, graph);
}

MixAudio bubble_mix_audio_filter(std::uint32_t inputs) {
  // Audio inputs start at 2 after the screen and camera. With none, the screen's audio is mapped,
  // and the trailing ? makes it optional. One track is mapped without a graph.
  if (inputs == 0) return {"", "0:a:0?"};
  if (inputs == 1) return {"", "2:a:0"};
  std::string graph;
  for (std::uint64_t i = 2; i <= std::uint64_t{inputs} + 1; ++i) graph += fmt::format("[{}:a]", i);
  graph += fmt::format("amix=inputs={}:duration=longest:dropout_transition=0[aout]", inputs);
  return {std::move(graph), "[aout]"};
}

std::expected<void, std::string> check_mix_output_path(std::span<const std::filesystem::path> tracks,
                                                       const std::filesystem::path& output) {
  std::error_code ec;
  // canonical needs an existing path, so a missing output is compared by its literal path only. A
  // track that fails to resolve counts as another file.
  auto real_output = std::filesystem::canonical(output, ec);
  const bool output_resolved = !ec;
  for (const auto& track : tracks) {
    bool same = track == output;
    if (!same && output_resolved) {
      auto real_track = std::filesystem::canonical(track, ec);
      same = !ec && real_track == real_output;
    }
    if (same) return std::unexpected(std::string("the mix writes a new file. The recorded tracks stay."));
  }
  return {};
}

}  // namespace corv::project
