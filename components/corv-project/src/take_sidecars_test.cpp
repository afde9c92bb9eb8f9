#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/project/timeline_builders.hpp"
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

class TakeTimeline : public test::TempFolderTest {};

// Only a regular file is a take: children started on anything else could
// wait on it for ever.
TEST_F(TakeTimeline, OnlyARegularFileIsATakeOnDisk) {
  std::filesystem::create_directories(dir_);
  ASSERT_TRUE(write_file_atomic(dir_ / "take.mp4", "x"));
  ASSERT_EQ(::mkfifo((dir_ / "fifo.mp4").c_str(), 0644), 0);
  std::filesystem::create_symlink(dir_ / "take.mp4", dir_ / "link.mp4");
  std::filesystem::create_symlink(dir_ / "fifo.mp4", dir_ / "fifo-link.mp4");
  const struct {
    std::string take;
    bool on_disk;
  } cases[] = {
      {(dir_ / "take.mp4").string(), true},
      {(dir_ / "link.mp4").string(), true},
      {(dir_ / "fifo.mp4").string(), false},
      {(dir_ / "fifo-link.mp4").string(), false},
      {dir_.string(), false},
      {"/dev/null", false},
      {(dir_ / "gone.mp4").string(), false},
      {"", false},
      {(dir_ / "take.mp4").string() + std::string("\0.x", 3), false},  // the C library would stop at the NUL
  };
  for (const auto& c : cases) {
    EXPECT_EQ(take_on_disk(c.take), c.on_disk) << c.take;
    auto checked = check_take_on_disk(c.take);
    EXPECT_EQ(checked ? "" : checked.error(), c.on_disk ? "" : kTakeNotOnDisk) << c.take;
  }
}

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

TEST_F(TakeTimeline, AnUnreadableSidecarIsKeptBesideItBeforeItIsReplaced) {
  std::filesystem::create_directories(dir_);
  const auto take = dir_ / "take-01.mp4";
  const auto damaged = dir_ / "take-01.timeline.json.damaged";
  std::ofstream(dir_ / "take-01.timeline.json", std::ios::binary) << R"({"tracks":[], typo})";
  ASSERT_TRUE(save_take_click_events(take, {}));
  EXPECT_EQ(read_file(damaged), R"({"tracks":[], typo})");
  EXPECT_EQ(read_take_timeline(take), quick_timeline(take.string(), 0, no_local_transcriber()));

  // A readable sidecar, or an empty file, is simply replaced.
  std::filesystem::remove(damaged);
  ASSERT_TRUE(write_take_timeline(take, Timeline{}));
  std::ofstream(dir_ / "take-01.timeline.json", std::ios::binary).flush();
  ASSERT_TRUE(write_take_timeline(take, Timeline{}));
  EXPECT_FALSE(std::filesystem::exists(damaged));
}

TEST_F(TakeTimeline, EditTimelineAndClickEventsOfATake) {
  std::filesystem::create_directories(dir_);
  const auto take = dir_ / "demo.mp4";
  const ClickEvent click{"c1", 400, 10, 20, 1, 0, "single", std::nullopt, ZoomEdit{}};

  // No sidecar: the quick timeline of the given length, no events.
  EXPECT_EQ(take_edit_timeline(take, 5000), quick_timeline(take.string(), 5000, no_local_transcriber()));
  EXPECT_EQ(load_take_click_events(take), std::vector<ClickEvent>{});

  // Saving events without a sidecar starts from the zero-length quick timeline.
  ASSERT_TRUE(save_take_click_events(take, {click}));
  auto saved = quick_timeline(take.string(), 0, no_local_transcriber());
  saved.events = {click};
  EXPECT_EQ(read_take_timeline(take), saved);
  EXPECT_EQ(load_take_click_events(take), std::vector<ClickEvent>{click});

  // A sidecar with tracks is used as it stands (its length too).
  EXPECT_EQ(take_edit_timeline(take, 5000), saved);

  // One without tracks is rebuilt at the given length, keeping transcript and events.
  Timeline bare;
  bare.transcript = {"ready", "", {{0, 100, "hi"}}};
  bare.events = {click};
  bare.clips = {{"x", 1, 2}};
  ASSERT_TRUE(write_take_timeline(take, bare));
  auto rebuilt = quick_timeline(take.string(), 5000, bare.transcript);
  rebuilt.events = {click};
  EXPECT_EQ(take_edit_timeline(take, 5000), rebuilt);

  // Saving events keeps everything else of the sidecar.
  ASSERT_TRUE(save_take_click_events(take, {}));
  bare.events.clear();
  EXPECT_EQ(read_take_timeline(take), bare);
}

TEST_F(TakeTimeline, AMissingFolderIsNotCreated) {
  auto written = write_take_timeline(dir_ / "gone" / "take-01.mp4", Timeline{});
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("No such file or directory"), std::string::npos) << written.error();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "gone"));
}

}  // namespace
}  // namespace corv::project
