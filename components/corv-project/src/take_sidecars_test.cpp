#include <gtest/gtest.h>

#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/project/take_sidecars.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

TEST(TakeSidecars, FileNameAndTimelinePathOfATake) {
  struct Case {
    const char* take;
    std::optional<std::string> name;
    const char* timeline;
  } cases[] = {
      {"/lib/take-01.mp4", "take-01.mp4", "/lib/take-01.timeline.json"},
      {"/lib/take-01.mov", "take-01.mov", "/lib/take-01.timeline.json"},  // shares the .mp4's sidecar
      {"take.v2.mp4", "take.v2.mp4", "take.v2.timeline.json"},
      {"/lib/.hidden", ".hidden", "/lib/.hidden.timeline.json"},
      {"/lib/clips/take.mp4/", "take.mp4", "/lib/clips/take.timeline.json"},
      {"/lib/clips/take.mp4/.", "take.mp4", "/lib/clips/take.timeline.json"},
      {"/take.mp4", "take.mp4", "/take.timeline.json"},
      // No name: "take" stands in, inside the path as given.
      {"/lib/clips/..", std::nullopt, "/lib/clips/../take.timeline.json"},
      {"/", std::nullopt, "/take.timeline.json"},
      {"", std::nullopt, "take.timeline.json"},
      // A name that is not valid text: shown with U+FFFD, and no stem of its own.
      {"/lib/bad\xFF.mp4", "bad\xEF\xBF\xBD.mp4", "/lib/take.timeline.json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(take_file_name(c.take), c.name) << c.take;
    EXPECT_EQ(take_timeline_path(c.take).native(), c.timeline) << c.take;
  }
}

class TakeTimeline : public test::TempFolder {};

TEST_F(TakeTimeline, WritesPrettyAndReadsBackWhatItWrote) {
  std::filesystem::create_directories(dir_);
  const auto take = dir_ / "take-01.mp4";
  EXPECT_EQ(read_take_timeline(take), std::nullopt);  // no sidecar yet

  Timeline t;
  t.duration_ms = 4200;
  t.clips = {{"clip-1", 0, 2000}, {"clip-2", 2500, 4200}};
  ASSERT_TRUE(write_take_timeline(take, t));
  EXPECT_EQ(read_file(dir_ / "take-01.timeline.json"), json::to_pretty(t));
  EXPECT_EQ(read_take_timeline(take), t);
  EXPECT_EQ(read_take_timeline(dir_ / "take-01.mov"), t);
}

TEST_F(TakeTimeline, ADamagedSidecarReadsAsNoneAndIsReplacedByTheNextWrite) {
  std::filesystem::create_directories(dir_);
  const auto take = dir_ / "take-01.mp4";
  for (const char* damaged : {"{not json", R"({"tracks":[]})", ""}) {
    std::ofstream(dir_ / "take-01.timeline.json", std::ios::binary) << damaged;
    EXPECT_EQ(read_take_timeline(take), std::nullopt) << damaged;
  }
  ASSERT_TRUE(write_take_timeline(take, Timeline{}));
  EXPECT_EQ(read_take_timeline(take), Timeline{});
}

TEST_F(TakeTimeline, AMissingFolderIsNotCreated) {
  auto written = write_take_timeline(dir_ / "gone" / "take-01.mp4", Timeline{});
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("No such file or directory"), std::string::npos) << written.error();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "gone"));
}

}  // namespace
}  // namespace corv::project
