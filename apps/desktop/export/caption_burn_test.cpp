#include "corv/export/caption_burn.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "media_samples.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;
namespace media = corv::testing;

constexpr int kBurnWidth = 320;
constexpr int kBurnHeight = 240;

// Where the pixels of a colour lie in the first frame of a video.
struct RedExtent {
  int pixels = 0;
  int top = kBurnHeight, bottom = -1, left = kBurnWidth, right = -1;
};

RedExtent extent_of_red(const fs::path& video) {
  std::string frame;
  media::run_ok({"-hide_banner", "-loglevel", "error", "-i", "file:" + video.string(), "-frames:v", "1", "-f",
                 "rawvideo", "-pix_fmt", "rgb24", "-"},
                &frame);
  RedExtent e;
  if (frame.size() < std::size_t{kBurnWidth} * kBurnHeight * 3) return e;
  for (int y = 0; y < kBurnHeight; ++y)
    for (int x = 0; x < kBurnWidth; ++x) {
      auto at = [&](int c) { return static_cast<unsigned char>(frame[(std::size_t(y) * kBurnWidth + x) * 3 + c]); };
      if (at(0) < 180 || at(1) > 70 || at(2) > 70) continue;
      ++e.pixels;
      e.top = std::min(e.top, y);
      e.bottom = std::max(e.bottom, y);
      e.left = std::min(e.left, x);
      e.right = std::max(e.right, x);
    }
  return e;
}

// A real burn of one short caption on a blue take, with a red background:
// the red box has to show, horizontally centred, in the third of the picture
// the position names.
TEST(CaptionBurn, EachPositionLandsWhereItSaysWithItsBox) {
  test_support::TempFolder temp{"corv-burn"};
  auto take = temp.path() / "take.mp4";
  media::make_colour(take, "blue", 1, kBurnWidth, kBurnHeight);
  auto srt = temp.path() / "captions.srt";
  ASSERT_TRUE(write_file_atomic(srt, "1\n00:00:00,000 --> 00:00:05,000\nHello there\n"));

  struct Case {
    const char* position;
    int third;  // 0 top, 1 middle, 2 bottom
  } cases[] = {{"top", 0}, {"middle", 1}, {"bottom", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    auto output = temp.path() / fmt::format("{}.mp4", c.position);
    project::CaptionStyle style{"DejaVu Sans", 32, "#FFFFFF", "#FF0000", c.position};
    auto burned = burn_captions(take, srt, style, output, "ffmpeg");
    ASSERT_TRUE(burned) << burned.error().detail;

    auto red = extent_of_red(output);
    ASSERT_GT(red.pixels, 500) << "no box in the background colour";
    EXPECT_GE(red.top, c.third * kBurnHeight / 3);
    EXPECT_LE(red.bottom, (c.third + 1) * kBurnHeight / 3);
    int middle = (red.left + red.right) / 2;
    EXPECT_NEAR(middle, kBurnWidth / 2, 12) << red.left << ".." << red.right;
  }
}

// Only ffmpeg's own write errors fail a burn: a take whose metadata reads
// like them burns, and a render that a file-size limit ends says so. The
// copy made before stays until a burn succeeds.
TEST(CaptionBurn, TheTakesMetadataNeverFailsABurnAndASignalIsNamed) {
  test_support::TempFolder temp{"corv-burn"};
  auto take = temp.path() / "take.mp4";
  media::run_ok({"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=blue:s=320x240:r=30:d=1",
                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-metadata",
                 "title=Demo: No space left on device", "-metadata:s:v",
                 "handler_name=Error writing trailer: No space left on device", "-metadata",
                 "Error writing trailer=yes", "-movflags", "use_metadata_tags", "file:" + take.string()});
  auto srt = temp.path() / "captions.srt";
  ASSERT_TRUE(write_file_atomic(srt, "1\n00:00:00,000 --> 00:00:01,000\nHello there\n"));
  auto limited = temp.path() / "limited-ffmpeg";
  ASSERT_TRUE(write_file_atomic(limited, "#!/bin/sh\nulimit -c 0; ulimit -f 1; exec ffmpeg \"$@\"\n", 0755));
  auto output = temp.path() / "take.captioned.mp4";
  ASSERT_TRUE(write_file_atomic(output, "the copy made before"));
  const project::CaptionStyle style{"DejaVu Sans", 32, "#FFFFFF", "#FF0000", "bottom"};

  auto cut = burn_captions(take, srt, style, output, limited.string());
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, project::BurnFailure::Kind::Failed);
  EXPECT_EQ(cut.error().detail, "ffmpeg was ended by signal SIGXFSZ (File size limit exceeded)");
  EXPECT_EQ(read_file(output).value_or(""), "the copy made before");

  auto burned = burn_captions(take, srt, style, output, "ffmpeg");
  ASSERT_TRUE(burned) << burned.error().detail;
  EXPECT_GT(extent_of_red(output).pixels, 500);
}

}  // namespace
}  // namespace corv::desktop
