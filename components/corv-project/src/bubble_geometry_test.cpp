// Bubble rectangles and the mix filter texts, checked byte for byte against
// worked examples.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <fmt/format.h>

#include "corv/base/float_text.hpp"
#include "corv/project/bubble_mix.hpp"
#include "corv/project/bubble_rect.hpp"
#include "corv/test_support/numbers.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

using corv::test_support::kNaN;

// x, y, width and height in frame units, so one string compares all four at once.
std::string rect_text(const PlacedRegion& r) { return fmt::format("{},{},{},{}", r.x, r.y, r.width, r.height); }

// Every member not set here keeps its default; the rows change look, border, mirror or hidden
// through `with`.
BubbleSegment segment(std::uint64_t start, std::uint64_t end, double x, double y, double size, std::string shape) {
  BubbleSegment s;
  s.id = "s";
  s.start_ms = start;
  s.end_ms = end;
  s.x = x;
  s.y = y;
  s.size = size;
  s.shape = std::move(shape);
  return s;
}

// The graph, or its error behind "error: ", so rows that succeed and rows that fail compare alike.
std::string graph_or_error(const std::vector<BubbleSegment>& segments, std::uint32_t w, std::uint32_t h,
                           std::optional<std::string_view> screen = std::nullopt) {
  auto g = bubble_mix_filter_graph(segments, w, h, screen);
  return g ? *g : "error: " + g.error();
}

// Five seconds of a widescreen bubble in the bottom-right corner at size 0.22; its rectangle is
// 7800,7800,2200,2200.
const BubbleSegment kWide = segment(0, 5000, 1, 1, 0.22, "widescreen");

// Takes a copy, applies the change and returns it, so a row can adjust one segment without a named
// variable.
BubbleSegment with(BubbleSegment s, const std::function<void(BubbleSegment&)>& change) {
  change(s);
  return s;
}

// The parts every chain of these examples shares.
std::string chain(std::string_view prefix, std::string_view pixfmt, int sw, int sh, int bw, int bh,
                  std::string_view pan_x = "0", std::string_view pan_y = "0") {
  // The camera is scaled up until it covers sw × sh, then cropped to bw × bh at (in − b)/2 × (1 +
  // pan). Pan −1 is the left or top edge, 0 the middle and 1 the other edge.
  return fmt::format(
      "{}format={},scale={}:{}:force_original_aspect_ratio=increase,crop={}:{}:(in_w-{})/2*(1+{}):(in_h-{})/2*(1+{})",
      prefix, pixfmt, sw, sh, bw, bh, bw, pan_x, bh, pan_y);
}

const std::string kCircleDistance = "((X+0.5)/W-0.5)*((X+0.5)/W-0.5)+((Y+0.5)/H-0.5)*((Y+0.5)/H-0.5)";
// Inside the circle (squared distance at most 0.25) alpha is 255, outside 0, and colours are kept.
// Commas inside the expression are escaped so the filter graph does not split there.
const std::string kCircleMask =
    R"(,geq=lum='p(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='if(lte()" + kCircleDistance + R"(\,0.25)\,255\,0)')";
const std::string kDrawbox = ",drawbox=x=0:y=0:w=iw:h=ih:t=4:color=0xF5C400";
// 2200 units of 1920 pixels give 422.4, floored to 422. Of 1080 they give 237.6, floored to 237
// and made even as 236.
const std::string kWideChain = chain("", "yuv420p", 422, 236, 422, 236);
// 7800 units give 1497 of 1920 and 842 of 1080. The only segment is also the last, so its window
// includes its end with lte.
const std::string kWideOverlay = R"([0:v][s0]overlay=1497:842:enable='gte(t\,0.000)*lte(t\,5.000)'[vout])";

struct Worked {
  const char* name;
  std::function<std::string()> make;
  std::string expected;
};

TEST(BubbleGeometry, WorkedExamples) {
  // Rectangles, worked. The tall-screen circle is 3000 units wide and 3000 × 1080/1920 = 1687.5 →
  // 1688 tall, so y = (10000 − 1688)/2 = 4156. A NaN x puts the 3000-wide circle at 10000 − 3000 =
  // 7000. The sized circle is 1200 wide and 1200 × 1920/1080 ≈ 2133 tall, round in pixels. The
  // screen-limited cutout is 5625 units, 1080 of 1920 pixels, as tall as the frame.
  const Worked table[] = {
      // Rectangles in the unit frame.
      {"widescreen in the corner", [] { return rect_text(bubble_rect(1, 1, 0.22, "widescreen", 1920, 1080)); },
       "7800,7800,2200,2200"},
      {"circle on a tall screen (1687.5 rounds up)",
       [] { return rect_text(bubble_rect(0.5, 0.5, 0.3, "circle", 1080, 1920)); }, "3500,4156,3000,1688"},
      {"portrait too tall is fitted", [] { return rect_text(bubble_rect(1, 1, 0.6, "portrait", 1920, 1080)); },
       "6836,0,3164,10000"},
      {"no screen size, size raised to 0.02", [] { return rect_text(bubble_rect(0, 0, 0, "square", 0, 0)); },
       "0,0,200,356"},
      {"NaN x is the right edge", [] { return rect_text(bubble_rect(kNaN, 0.5, 0.3, "circle", 1920, 1080)); },
       "7000,2334,3000,5333"},
      {"sized rect holds the size", [] { return rect_text(sized_bubble_rect(1, 1, 0.05, "circle", 1920, 1080)); },
       "8800,7867,1200,2133"},
      {"cutout limited by the screen",
       [] { return rect_text(cutout_bubble_rect(1, 1, 0.6, 3.0, 1920, 1080)); }, "4375,0,5625,10000"},
      {"cutout defaults stand in for NaN",
       [] { return rect_text(cutout_bubble_rect(1, 1, kNaN, kNaN, 1920, 1080)); }, "6600,3956,3400,6044"},
      {"default place, 600 units in",
       [] {
         // The widescreen rect is 2200 units on both axes, leaving 7800 free. Sitting 600 units in
         // means 7200/7800 ≈ 0.923 of that free span.
         auto p = default_bubble_position("widescreen", 0.22, 16, 9);
         return shortest_text(p.x) + "," + shortest_text(p.y);
       },
       "0.9230769230769231,0.9230769230769231"},

      // Filter graphs.
      {"one widescreen segment", [] { return graph_or_error({kWide}, 1920, 1080); },
       "[1:v]" + kWideChain + "[s0];" + kWideOverlay},
      {"screen chain trimmed, its output replaces [0:v]",
       [] { return graph_or_error({kWide}, 1920, 1080, "  scale=1920:1080 \t"); },
       "[0:v]scale=1920:1080[zscreen];[1:v]" + kWideChain + "[s0];" +
           R"([zscreen][s0]overlay=1497:842:enable='gte(t\,0.000)*lte(t\,5.000)'[vout])"},
      {"blank screen chain is none", [] { return graph_or_error({kWide}, 1920, 1080, " "); },
       "[1:v]" + kWideChain + "[s0];" + kWideOverlay},
      {"rounded square is not made square",
       [] { return bubble_camera_chain(segment(0, 1, 1, 1, 0.25, "rounded-square"), 1920, 1080); },
       chain("", "yuva420p", 480, 478, 480, 478) +
           R"(,geq=lum='p(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='if(lte(hypot(max(abs(X+0.5-W/2)-(W/2-0.2200*min(W\,H))\,0)\,max(abs(Y+0.5-H/2)-(H/2-0.2200*min(W\,H))\,0))\,0.2200*min(W\,H))\,255\,0)')"},
      {"rounded square with border paints its band",
       [] {
         // A radius of 0.7 is clamped to 0.5000 of the smaller side. The border paints fixed
         // colours where rx − 4 < d ≤ rx, and alpha follows the shape alone.
         return bubble_camera_chain(with(segment(0, 1, 1, 1, 0.25, "rounded-square"),
                                         [](BubbleSegment& s) {
                                           s.border = true;
                                           s.look.radius = 0.7;
                                         }),
                                    1920, 1080);
       },
       chain("", "yuva420p", 480, 478, 480, 478) +
           R"(,geq=lum='if(lte(hypot(max(abs(X+0.5-W/2)-(W/2-0.5000*min(W\,H))\,0)\,max(abs(Y+0.5-H/2)-(H/2-0.5000*min(W\,H))\,0))\,0.5000*min(W\,H))*gt(hypot(max(abs(X+0.5-W/2)-(W/2-0.5000*min(W\,H))\,0)\,max(abs(Y+0.5-H/2)-(H/2-0.5000*min(W\,H))\,0))\,0.5000*min(W\,H)-4)\,188\,p(X,Y))':cb='if(lte(hypot(max(abs(X+0.5-W/2)-(W/2-0.5000*min(W\,H))\,0)\,max(abs(Y+0.5-H/2)-(H/2-0.5000*min(W\,H))\,0))\,0.5000*min(W\,H))*gt(hypot(max(abs(X+0.5-W/2)-(W/2-0.5000*min(W\,H))\,0)\,max(abs(Y+0.5-H/2)-(H/2-0.5000*min(W\,H))\,0))\,0.5000*min(W\,H)-4)\,22\,cb(X,Y))':cr='if(lte(hypot(max(abs(X+0.5-W/2)-(W/2-0.5000*min(W\,H))\,0)\,max(abs(Y+0.5-H/2)-(H/2-0.5000*min(W\,H))\,0))\,0.5000*min(W\,H))*gt(hypot(max(abs(X+0.5-W/2)-(W/2-0.5000*min(W\,H))\,0)\,max(abs(Y+0.5-H/2)-(H/2-0.5000*min(W\,H))\,0))\,0.5000*min(W\,H)-4)\,168\,cr(X,Y))':a='if(lte(hypot(max(abs(X+0.5-W/2)-(W/2-0.5000*min(W\,H))\,0)\,max(abs(Y+0.5-H/2)-(H/2-0.5000*min(W\,H))\,0))\,0.5000*min(W\,H))\,255\,0)')"},
      {"mirrored circle is square in pixels",
       [] {
         // The circle is 576 × 574 pixels (5333 units of 1080 floor to 575, then to 574). The
         // smaller side gives 574 × 574, and mirroring puts hflip first.
         return bubble_camera_chain(with(segment(0, 1, 0.5, 0.5, 0.3, "circle"), [](BubbleSegment& s) { s.mirror = true; }),
                                    1920, 1080);
       },
       chain("hflip,", "yuva420p", 574, 574, 574, 574) + kCircleMask},
      {"circle with border, zoom and pans (clamped)",
       [] {
         // Crop 1.5 scales to 1.5 × 574 = 861 while cropping to 574. pan_y 3 is clamped to 1;
         // −0.25 passes. The border ring lies beyond 0.5 − 4/min(W,H).
         return bubble_camera_chain(with(segment(0, 1, 0.5, 0.5, 0.3, "circle"),
                                         [](BubbleSegment& s) {
                                           s.border = true;
                                           s.look.crop = 1.5;
                                           s.look.pan_x = -0.25;
                                           s.look.pan_y = 3;
                                         }),
                                    1920, 1080);
       },
       chain("", "yuva420p", 861, 861, 574, 574, "-0.25", "1") +
           R"(,geq=lum='if(gt(((X+0.5)/W-0.5)*((X+0.5)/W-0.5)+((Y+0.5)/H-0.5)*((Y+0.5)/H-0.5)\,(0.5-4/min(W\,H))*(0.5-4/min(W\,H)))*lte(((X+0.5)/W-0.5)*((X+0.5)/W-0.5)+((Y+0.5)/H-0.5)*((Y+0.5)/H-0.5)\,0.25)\,188\,p(X,Y))':cb='if(gt(((X+0.5)/W-0.5)*((X+0.5)/W-0.5)+((Y+0.5)/H-0.5)*((Y+0.5)/H-0.5)\,(0.5-4/min(W\,H))*(0.5-4/min(W\,H)))*lte(((X+0.5)/W-0.5)*((X+0.5)/W-0.5)+((Y+0.5)/H-0.5)*((Y+0.5)/H-0.5)\,0.25)\,22\,cb(X,Y))':cr='if(gt(((X+0.5)/W-0.5)*((X+0.5)/W-0.5)+((Y+0.5)/H-0.5)*((Y+0.5)/H-0.5)\,(0.5-4/min(W\,H))*(0.5-4/min(W\,H)))*lte(((X+0.5)/W-0.5)*((X+0.5)/W-0.5)+((Y+0.5)/H-0.5)*((Y+0.5)/H-0.5)\,0.25)\,168\,cr(X,Y))':a='if(lte(((X+0.5)/W-0.5)*((X+0.5)/W-0.5)+((Y+0.5)/H-0.5)*((Y+0.5)/H-0.5)\,0.25)\,255\,0)')"},
      {"cutout zooms by crop alone and draws no border",
       [] {
         // Only crop zooms a cutout, so 2 × 1080 = 2160 rather than 4 × 1080. The border flag adds
         // neither a mask nor a drawbox.
         return bubble_camera_chain(with(segment(0, 1, 1, 1, 0.34, "cutout"),
                                         [](BubbleSegment& s) {
                                           s.border = true;
                                           s.look.crop = 2;
                                           s.look.scale = 2;
                                         }),
                                    1920, 1080);
       },
       // Scale 2 enlarges the rectangle (0.68 of the width, limited to 0.5625).
       chain("", "yuv420p", 2160, 2160, 1080, 1080)},
      {"three segments: split, drawbox, windows, hidden",
       [] {
         // The square is 576 × 574 pixels, taken as 574 × 574, and its border becomes a drawbox.
         // The hidden third segment keeps its chain and overlay but gets enable '0'. Only the last
         // overlay, ending at 8 s, would use lte.
         auto second = with(segment(3000, 6000, 0, 0, 0.3, "square"), [](BubbleSegment& s) { s.border = true; });
         auto third = with(segment(6000, 8000, 1, 1, 0.22, "widescreen"), [](BubbleSegment& s) { s.hidden = true; });
         // Given out of order: the graph follows time order.
         return graph_or_error({third, segment(0, 3000, 1, 1, 0.22, "widescreen"), second}, 1920, 1080);
       },
       "[1:v]split=3[c0][c1][c2];[c0]" + kWideChain + "[s0];[c1]" + chain("", "yuv420p", 574, 574, 574, 574) +
           kDrawbox + "[s1];[c2]" + kWideChain + "[s2];" +
           R"([0:v][s0]overlay=1497:842:enable='gte(t\,0.000)*lt(t\,3.000)'[o0];)" +
           R"([o0][s1]overlay=0:0:enable='gte(t\,3.000)*lt(t\,6.000)'[o1];)" +
           R"([o1][s2]overlay=1497:842:enable='0'[vout])"},
      {"odd times keep three decimals",
       [] {
         // 1 ms is written 0.001 and 61234 ms 61.234.
         auto g = graph_or_error({segment(1, 61234, 1, 1, 0.22, "widescreen")}, 1920, 1080);
         return g.substr(g.find("enable"));
       },
       R"(enable='gte(t\,0.001)*lte(t\,61.234)'[vout])"},
      {"touching segments are fine",
       [] {
         // A segment starting at 3000, where the previous one ends, is no overlap. The overlap row
         // below starts at 2999, 1 ms early.
         auto g = graph_or_error({segment(0, 3000, 1, 1, 0.22, "widescreen"), segment(3000, 6000, 1, 1, 0.22, "circle")},
                                 1920, 1080);
         return g.substr(0, 18);
       },
       "[1:v]split=2[c0][c"},
      {"no segment", [] { return graph_or_error({}, 1920, 1080); },
       "error: there is no bubble segment on this timeline"},
      {"no segment is checked before the size", [] { return graph_or_error({}, 0, 0); },
       "error: there is no bubble segment on this timeline"},
      {"screen too small", [] { return graph_or_error({kWide}, 1920, 1); }, "error: could not read the screen size"},
      {"overlap", [] { return graph_or_error({segment(0, 3000, 1, 1, 0.22, "circle"), segment(2999, 6000, 1, 1, 0.22, "circle")}, 1920, 1080); },
       "error: bubble segments overlap"},

      // Audio.
      {"no audio track", [] { auto a = bubble_mix_audio_filter(0); return a.graph + "|" + a.label; }, "|0:a:0?"},
      {"one audio track", [] { auto a = bubble_mix_audio_filter(1); return a.graph + "|" + a.label; }, "|2:a:0"},
      {"three audio tracks",
       [] { auto a = bubble_mix_audio_filter(3); return a.graph + "|" + a.label; },
       "[2:a][3:a][4:a]amix=inputs=3:duration=longest:dropout_transition=0[aout]|[aout]"},
  };
  for (const auto& row : table) EXPECT_EQ(row.make(), row.expected) << row.name;
}

using MixOutput = test::TempFolderTest;

// An output is refused when it equals a track literally or names the same existing file once links
// and ".." are resolved.
TEST_F(MixOutput, RefusesEveryNameOfARecordedTrack) {
  namespace fs = std::filesystem;
  // "sub" must exist, or "sub/.." would not resolve.
  fs::create_directories(dir_ / "sub");
  std::ofstream(dir_ / "screen.mp4") << "x";
  std::ofstream(dir_ / "camera.mp4") << "x";
  fs::create_symlink(dir_ / "camera.mp4", dir_ / "link.mp4");
  // not-yet.wav does not exist, so only the literal comparison can catch it.
  const std::vector<fs::path> tracks{dir_ / "screen.mp4", dir_ / "camera.mp4", dir_ / "not-yet.wav"};
  const std::string refused = "the mix writes a new file. The recorded tracks stay.";

  struct Case {
    fs::path output;
    bool refused;
  };
  const Case cases[] = {
      {dir_ / "screen.mp4", true},
      {dir_ / "sub" / ".." / "camera.mp4", true},  // the same file through ".."
      {dir_ / "link.mp4", true},                   // a link to a track
      {dir_ / "not-yet.wav", true},                // equal names, though neither exists
      {dir_ / "mix.mp4", false},
      {dir_ / "sub" / ".." / "mix.mp4", false},
  };
  for (const auto& c : cases) {
    auto r = check_mix_output_path(tracks, c.output);
    EXPECT_EQ(!r, c.refused) << c.output;
    if (!r) {
      EXPECT_EQ(r.error(), refused);
    }
  }
}

}  // namespace
}  // namespace corv::project
