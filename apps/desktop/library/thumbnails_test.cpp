// Thumbnails made by Debian's real ffmpeg from small lavfi clips; a stand-in
// ffmpeg (a shell script handed in as the program) shows what it is given.
#include "corv/library/thumbnails.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "corv/base/process.hpp"
#include "corv/base/text.hpp"
#include "corv/capture/ffmpeg_program.hpp"
#include "corv/library/library_listing.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// "codec,width,height" of the first video stream, as ffprobe sees the file's
// bytes (given on standard input: a "%d" in a file name is a frame number to
// ffprobe's image reader).
std::string probe_picture(const fs::path& file) {
  auto bytes = read_file(file);
  if (!bytes) return "<unreadable>";
  auto r = process::run({.program = "ffprobe",
                         .args = {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                  "stream=codec_name,width,height", "-of", "csv=p=0", "pipe:0"},
                         .stdin_data = std::move(*bytes),
                         .timeout = std::chrono::seconds(30)});
  if (!r || !r->success()) return "<no picture>";
  return std::string(text::trim(r->out));
}

class Thumbnails : public testing::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    fs::create_directories(lib());
  }
  fs::path lib() const { return home_ / "library"; }

  // A take of testsrc pictures, 640x360.
  fs::path clip(std::string_view name, std::string_view seconds) const {
    auto path = lib() / name;
    auto r = process::run(
        {.program = "ffmpeg",
         .args = {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                  fmt::format("testsrc=size=640x360:rate=25:duration={}", seconds), "-c:v", "mpeg4",
                  "file:" + path.string()},
         .timeout = std::chrono::seconds(60)});
    EXPECT_TRUE(r && r->success()) << (r ? r->err : r.error());
    return path;
  }
  // A stand-in ffmpeg that notes its arguments and its standard input, prints
  // `out` and exits with `code`.
  fs::path stand_in(std::string_view out, int code) const {
    auto script = home_ / "bin" / "ffmpeg";
    write(script, fmt::format("#!/bin/sh\n"
                              "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                              "readlink /proc/self/fd/0 > \"$0.stdin\"\n"
                              "printf '{}'\nexit {}\n",
                              out, code));
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }
  void sidecar(const fs::path& take, std::uint64_t created) const {
    write(lib() / (take.filename().string() + ".json"),
          fmt::format(R"({{"path":{},"scene":"screen","created_unix_ms":{}}})", json::to_compact(take.string()),
                      created));
  }
};

TEST_F(Thumbnails, AThreeSecondTakeGetsA320WideJpegBesideIt) {
  // A name ffmpeg's image writer and option reader would both misread.
  auto take = clip("-i 50%d off.mp4", "3");
  auto thumbnail = make_take_thumbnail(take, "ffmpeg");
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(*thumbnail, lib() / "-i 50%d off.mp4.jpg");
  EXPECT_EQ(probe_picture(*thumbnail), "mjpeg,320,180");
  std::vector<std::string> left;
  for (const auto& f : fs::directory_iterator(lib())) left.push_back(f.path().filename().string());
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"-i 50%d off.mp4", "-i 50%d off.mp4.jpg"}));  // no temporary file left

  // An existing thumbnail is used as it is, even with no ffmpeg at all.
  EXPECT_EQ(make_take_thumbnail(take, stand_in("", 1).string()), thumbnail);
  EXPECT_FALSE(fs::exists(home_ / "bin" / "ffmpeg.args"));
}

TEST_F(Thumbnails, MissingOnesAreMadeInListingOrderAndShortTakesAreTriedEachTime) {
  auto long_take = clip("long.mp4", "3");
  auto short_take = clip("short.mp4", "0.3");
  auto emptied = clip("emptied.mp4", "1");
  write(lib() / "emptied.mp4.jpg", "");  // a thumbnail of zero bytes is made again
  sidecar(long_take, 30);
  sidecar(short_take, 20);
  sidecar(emptied, 10);
  sidecar(lib() / "gone.mp4", 5);

  auto made = make_missing_thumbnails(lib(), "ffmpeg");
  EXPECT_EQ(made, (std::vector<std::string>{(lib() / "long.mp4.jpg").string(), (lib() / "emptied.mp4.jpg").string()}));
  EXPECT_EQ(probe_picture(lib() / "emptied.mp4.jpg"), "mjpeg,320,180");
  EXPECT_FALSE(fs::exists(lib() / "short.mp4.jpg"));
  EXPECT_FALSE(fs::exists(lib() / "gone.mp4.jpg"));

  // The listing now finds them; the short take is tried again and again gets none.
  auto listed = list_library_takes(lib()).value_or(std::vector<SessionEntry>{});
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0].thumbnail, (lib() / "long.mp4.jpg").string());
  EXPECT_EQ(listed[2].thumbnail, (lib() / "emptied.mp4.jpg").string());
  EXPECT_EQ(make_missing_thumbnails(lib(), stand_in("", 0).string()), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(home_ / "bin" / "ffmpeg.args"));
}

TEST_F(Thumbnails, FFmpegGetsAnAbsoluteFileAddressNoInputAndKeepsNothingOfAFailedRun) {
  write(lib() / "take.mp4", "video");
  EXPECT_EQ(make_take_thumbnail(lib() / "take.mp4", stand_in("half a picture", 1).string()), std::nullopt);
  EXPECT_FALSE(fs::exists(lib() / "take.mp4.jpg"));

  std::string args;
  for (const auto& a : thumbnail_ffmpeg_args(lib() / "take.mp4")) args += a + "\n";
  EXPECT_EQ(read(home_ / "bin" / "ffmpeg.args"), args);
  EXPECT_NE(args.find("\nfile:" + (lib() / "take.mp4").string() + "\n"), std::string::npos) << args;
  EXPECT_EQ(read(home_ / "bin" / "ffmpeg.stdin"), "/dev/null\n");
}

TEST_F(Thumbnails, FindFFmpegTakesATrimmedFFmpegPathThatNamesAFile) {
  std::string searched = capture::find_ffmpeg(std::nullopt);
  auto script = stand_in("", 0);
  fs::create_directories(home_ / "folder");
  struct Case {
    std::string value;
    std::string found;
  } cases[] = {
      {"  " + script.string() + "\t\n", script.string()},
      {(home_ / "missing").string(), searched},
      {(home_ / "folder").string(), searched},
      {"   ", searched},
  };
  for (const auto& c : cases) EXPECT_EQ(capture::find_ffmpeg(c.value), c.found) << c.value;
}

TEST(ThumbnailPath, AddsJpgToTheWholeFileName) {
  struct Case {
    const char* take;
    const char* thumbnail;
  } cases[] = {
      {"/lib/take-01.mp4", "/lib/take-01.mp4.jpg"},
      {"take.mov", "take.mov.jpg"},
      {"/lib/take.mp4/", "/lib/take.mp4.jpg"},
      {"/lib/clips/..", "/lib/clips/../take.jpg"},
      {"/lib/bad\xFF.mp4", "/lib/bad\xEF\xBF\xBD.mp4.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(thumbnail_path_for_take(c.take).native(), c.thumbnail) << c.take;
}

}  // namespace
}  // namespace corv::desktop
