// The mix graph run by Debian's real ffmpeg on small generated pictures: the
// bubbles must appear where their rectangles say, with their masks, borders,
// mirroring and time windows, and the audio graph must be accepted.
#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>

#include "corv/base/process.hpp"
#include "corv/project/bubble_mix.hpp"

namespace corv::project {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFrames = 10;  // one second at 10 frames a second

BubbleSegment segment(std::uint64_t start, std::uint64_t end, double x, double y, std::string shape, bool border,
                      bool mirror) {
  return BubbleSegment{"s", start, end, x, y, 0.3, std::move(shape), border, mirror, false, ShapeLook{}};
}

// The colour family of a pixel, loose enough for the round trip through 4:2:0.
char colour(const std::string& frames, int frame, int x, int y) {
  auto at = static_cast<std::size_t>(((frame * kHeight + y) * kWidth + x) * 3);
  int r = static_cast<unsigned char>(frames[at]);
  int g = static_cast<unsigned char>(frames[at + 1]);
  int b = static_cast<unsigned char>(frames[at + 2]);
  if (r > 150 && g > 120 && b < 90) return 'Y';
  if (r > 180 && g < 70 && b < 70) return 'R';
  if (g > 180 && r < 70 && b < 70) return 'G';
  if (b > 180 && r < 70 && g < 70) return 'B';
  return '?';
}

TEST(BubbleRender, FfmpegDrawsEachBubbleWhereItsRectangleIs) {
  // A: rounded square with border, top left, 0.0-0.3 s (96 x 94 at 0,0).
  // B: square with border, top right, 0.3-0.6 s (94 x 94 at 224,0).
  // C: mirrored circle, bottom middle, 0.6-1.0 s (94 x 94 at 112,84).
  const std::vector<BubbleSegment> segments{
      segment(600, 1000, 0.5, 1, "circle", false, true),
      segment(0, 300, 0, 0, "rounded-square", true, false),
      segment(300, 600, 1, 0, "square", true, false),
  };
  auto video = bubble_mix_filter_graph(segments, kWidth, kHeight, std::nullopt);
  ASSERT_TRUE(video) << video.error();
  auto audio = bubble_mix_audio_filter(2);

  // The screen is blue; the camera is red on its left half and green on its
  // right half, so that mirroring shows.
  process::Command cmd{
      .program = "ffmpeg",
      .args = {"-hide_banner", "-nostdin", "-loglevel", "error",
               "-f", "lavfi", "-i", fmt::format("color=c=blue:s={}x{}:r=10:d=1", kWidth, kHeight),
               "-f", "lavfi", "-i",
               "color=c=red:s=160x160:r=10:d=1[l];color=c=lime:s=80x160:r=10:d=1[r];[l][r]overlay=80:0[out0]",
               "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
               "-f", "lavfi", "-i", "sine=frequency=660:duration=1",
               "-filter_complex", *video + ";" + audio.graph,
               "-map", "[vout]", "-pix_fmt", "rgb24", "-f", "rawvideo", "pipe:1",
               "-map", audio.label, "-f", "null", "-"},
      .timeout = std::chrono::seconds(60),
  };
  auto run = process::run(cmd);
  ASSERT_TRUE(run) << run.error().message;
  ASSERT_TRUE(run->success()) << run->err << "\ngraph: " << *video;
  ASSERT_EQ(run->out.size(), static_cast<std::size_t>(kFrames * kWidth * kHeight * 3)) << run->err;

  struct Probe {
    const char* what;
    int frame;
    int x;
    int y;
    char want;
  };
  const Probe probes[] = {
      {"A: camera's left half", 1, 20, 47, 'R'},
      {"A: camera's right half", 1, 76, 47, 'G'},
      {"A: outside the rounded corner", 1, 1, 1, 'B'},
      {"A: border band along the top", 1, 48, 2, 'Y'},
      {"A: below the rectangle", 1, 48, 120, 'B'},
      {"B not yet shown", 1, 271, 47, 'B'},
      {"C not yet shown", 1, 159, 131, 'B'},
      {"B: left half", 4, 240, 47, 'R'},
      {"B: right half", 4, 300, 47, 'G'},
      {"B: drawn box", 4, 260, 1, 'Y'},
      {"A gone", 4, 20, 47, 'B'},
      {"C: mirrored, left shows the right half", 8, 130, 131, 'G'},
      {"C: mirrored, right shows the left half", 8, 188, 131, 'R'},
      {"C: outside the circle's corner", 8, 114, 86, 'B'},
      {"C: above the rectangle", 8, 159, 60, 'B'},
      {"B gone", 8, 240, 47, 'B'},
      {"C in the last frame (closed window)", 9, 188, 131, 'R'},
  };
  for (const auto& p : probes)
    EXPECT_EQ(colour(run->out, p.frame, p.x, p.y), p.want) << p.what << " at " << p.x << "," << p.y;
}

}  // namespace
}  // namespace corv::project
