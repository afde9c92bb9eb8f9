/*
 * Checks the trimming and case-insensitive deduplication of strings, how the display list settles,
 * and that muted or silent audio is turned off. Each display case also runs
 * normalize_capture_options twice, to show that a repeat call changes nothing.
 */
#include <gtest/gtest.h>

#include "corv/desktop/capture_options.hpp"

namespace corv::desktop {
namespace {

TEST(CaptureOptions, UniqueNonemptyStrings) {
  EXPECT_EQ(unique_nonempty_strings({" OBS ", "obs", "", "Zoom", "ZOOM ", "zoom"}),
            (std::vector<std::string>{"OBS", "Zoom"}));
}

TEST(CaptureOptions, DisplaysSettle) {
  struct Case {
    std::vector<std::uint32_t> displays;
    bool use_display;
    std::uint32_t display;
    std::vector<std::uint32_t> expected;
  };
  // In the last case use_display is false, so display 9 is ignored and {4,4} only loses its
  // repeat.
  const Case cases[] = {
      {{3, 0, 3, 5}, true, 5, {3, 5}},
      {{3, 0, 3, 5}, true, 7, {7, 3, 5}},
      {{0, 0}, false, 0, {0, 0}},  // nothing chosen and nothing left: the list stays
      {{0, 0}, true, 2, {2}},
      {{4, 4}, false, 9, {4}},
  };
  for (const auto& c : cases) {
    RecordingRequest r;
    r.display_ids = c.displays;
    r.use_display = c.use_display;
    r.display_id = c.display;
    normalize_capture_options(r);
    EXPECT_EQ(r.display_ids, c.expected);
    // The snapshot is always the list exactly as given, whatever tidying follows.
    EXPECT_EQ(r.requested_display_ids, c.displays);
    auto once = r;
    // A second run must leave the request equal to the first result.
    normalize_capture_options(r);
    EXPECT_EQ(r, once);
  }
}

TEST(CaptureOptions, MutedOrSilentAudioIsOff) {
  // A level of 0 alone is enough to switch off the microphone, and muting alone switches off
  // system audio.
  RecordingRequest r;
  r.microphone = true;
  r.microphone_ids = {"mic-1"};
  r.microphone_level = 0;
  r.system_audio = true;
  r.system_muted = true;
  r.camera_level = 0;
  normalize_capture_options(r);
  EXPECT_FALSE(r.microphone);
  EXPECT_TRUE(r.microphone_ids.empty());
  EXPECT_FALSE(r.system_audio);
  EXPECT_TRUE(r.camera_muted);
  EXPECT_EQ(r.camera_level, 0u);
}

}  // namespace
}  // namespace corv::desktop
