/*
 * Tests the motion document on disk: the key order of the default document, which fields may be
 * missing on read and which make a file unreadable, and that saving drops unknown keys and turns
 * non-finite floats into readable numbers. It also checks where the file sits beside a take and
 * that a reset replaces an existing file with the default document.
 */
#include "corv/project/motion_spec.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "corv/base/fs.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

using MotionFiles = test::TempFolderTest;

// Writes raw text straight to disk, making the folders first, so a test can place documents the
// saver would never produce.
void put(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// One instance with only the required params, plus unknown keys at the top level and inside the
// instance; rate, dx, dy, shape and text are absent.
constexpr std::string_view kOneInstance = R"({
  "version": 1, "seed": 7, "beats": [], "cues": [], "formats": ["16:9"], "extra": {"ignored": true},
  "instances": [{"id": "pan-a", "preset": "pan", "class": "camera", "at_ms": 100, "marker_id": "a", "unknown": 1,
                 "params": {"magnitude": 0, "duration_ms": 1200, "hold_ms": 0, "easing": "linear", "enabled": true}}]
})";

TEST(MotionSpec, DefaultDocumentIsWrittenInKeyOrder) {
  // The fields come in a fixed order, and there is no trailing newline.
  EXPECT_EQ(json::to_pretty(default_motion_spec()),
            "{\n  \"version\": 1,\n  \"seed\": 1,\n  \"beats\": [],\n  \"instances\": [],\n  \"cues\": [],\n"
            "  \"formats\": [\n    \"16:9\",\n    \"9:16\",\n    \"1:1\"\n  ]\n}");
}

TEST_F(MotionFiles, ReadingRules) {
  auto path = dir_ / "demo.motion.json";
  put(path, kOneInstance);
  auto spec = load_motion_spec(path);
  ASSERT_TRUE(spec);
  const auto& p = spec->instances.at(0).params;
  EXPECT_EQ(p.rate, 0.0f);  // a missing rate reads 0, not 1
  EXPECT_EQ(p.dx, 0.0f);
  EXPECT_EQ(p.dy, 0.0f);
  EXPECT_EQ(p.shape, "");
  EXPECT_EQ(p.text, "");
  EXPECT_EQ(spec->seed, 7u);

  // Unknown keys are dropped by the next save.
  ASSERT_TRUE(save_motion_spec(path, *spec));
  auto text = read_file(path);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("extra"), std::string::npos);
  EXPECT_EQ(text->find("unknown"), std::string::npos);
  EXPECT_NE(text->find("\"class\": \"camera\""), std::string::npos);
  EXPECT_NE(text->back(), '\n');

  // Each body breaks one rule: a required top-level array is missing, the params object is
  // missing, a time is negative, or the JSON is broken. The load gives no reason, so the name only
  // labels the failing case.
  const std::pair<const char*, std::string_view> unreadable[] = {
      {"no formats", R"({"version": 1, "seed": 1, "beats": [], "instances": [], "cues": []})"},
      {"no params", R"({"version": 1, "seed": 1, "beats": [], "cues": [], "formats": [],
                      "instances": [{"id": "x", "preset": "pan", "class": "camera", "at_ms": 1, "marker_id": "a"}]})"},
      {"negative time", R"({"version": 1, "seed": 1, "beats": [{"id": "b", "time_ms": -1, "purpose": "single",
                      "enter": "none", "exit": "hold", "preset": "none"}], "instances": [], "cues": [], "formats": []})"},
      {"not json", "{"},
  };
  for (const auto& [name, body] : unreadable) {
    put(path, body);
    EXPECT_FALSE(load_motion_spec(path)) << name;
  }
  EXPECT_FALSE(load_motion_spec(dir_ / "missing.motion.json"));
  EXPECT_FALSE(load_motion_spec(dir_));  // a folder is no document
}

TEST_F(MotionFiles, SaveCreatesTheFolderAndAlwaysReadsBack) {
  auto spec = default_motion_spec();
  MotionInstance m;
  m.id = "click-zoom-a";
  m.preset = "click-zoom";
  // The save stores infinity as the float maximum and NaN as 0, so the file reads back instead of
  // holding null.
  m.params.magnitude = std::numeric_limits<float>::infinity();
  m.params.dx = std::numeric_limits<float>::quiet_NaN();
  spec.instances.push_back(m);
  auto path = dir_ / "deep" / "er" / "motion.json";
  ASSERT_TRUE(save_motion_spec(path, spec));
  auto back = load_motion_spec(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->instances.at(0).params.magnitude, std::numeric_limits<float>::max());
  EXPECT_EQ(back->instances.at(0).params.dx, 0.0f);

  // A folder where the file should go: the system's text, no prefix.
  std::filesystem::create_directories(dir_ / "taken.json");
  auto failed = save_motion_spec(dir_ / "taken.json", spec);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("(os error"), std::string::npos) << failed.error();
}

TEST(MotionSpec, FilePathBesideTheTake) {
  // The take's last extension is replaced by .motion.json, a name starting with a dot is kept
  // whole, and a path with no file name falls back to "take".
  const std::pair<const char*, const char*> cases[] = {
      {"/takes/demo.mp4", "/takes/demo.motion.json"},
      {"/takes/clip.final.mp4", "/takes/clip.final.motion.json"},
      {"/takes/.hidden", "/takes/.hidden.motion.json"},
      {"/", "/take.motion.json"},  // no file name
  };
  for (const auto& [take, file] : cases) EXPECT_EQ(motion_file_path(take), std::filesystem::path(file)) << take;
}

TEST_F(MotionFiles, ResetWritesTheDefaultDocument) {
  std::filesystem::create_directories(dir_);
  // An unparsable file is already in place; the reset still succeeds and the file then reads as
  // the default.
  ASSERT_TRUE(write_file_atomic(dir_ / "talk-export.motion.json", "old"));
  ASSERT_TRUE(reset_motion_spec_file(dir_ / "talk-export.mp4"));
  EXPECT_EQ(load_motion_spec(dir_ / "talk-export.motion.json"), default_motion_spec());
}

}  // namespace
}  // namespace corv::project
