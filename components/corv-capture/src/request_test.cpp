/*
 * Tests request building, device choice and normalization, mostly with tables of cases. Each
 * normalization case is run a second time to show that the result does not change.
 */
#include "corv/capture/request.hpp"

#include <gtest/gtest.h>

namespace corv::capture {
namespace {

TEST(NewRecordingRequest, KnowsThreeScenesExactlyAndFallsBackToPip) {
  auto r = new_recording_request("/lib/take.mp4", SceneText("screen_and_camera"), LayoutText("Side-By-Side"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->output, "/lib/take.mp4");
  EXPECT_EQ(r->scene, SceneKind::screen_and_camera);
  EXPECT_TRUE(r->composite_camera);
  EXPECT_EQ(r->layout, Layout::side_by_side);
  EXPECT_FALSE(r->hevc);

  // The 0xFF byte is not valid UTF-8, so the output path gets a replacement character in its
  // place.
  r = new_recording_request("/lib/bad\xFF.mp4", SceneText("camera"), LayoutText("diagonal"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->layout, Layout::pip) << "an unknown layout is no error here";
  EXPECT_FALSE(r->composite_camera);
  EXPECT_EQ(r->output, "/lib/bad\uFFFD.mp4");

  // A difference in case, a leading space, empty text or a near name all fail, and the error
  // quotes the text as given.
  for (auto scene : {"Screen", " screen", "", "screen_camera"}) {
    auto refused = new_recording_request("x.mp4", SceneText(scene), LayoutText("pip"));
    ASSERT_FALSE(refused) << scene;
    EXPECT_EQ(refused.error(), std::string("unknown scene: ") + scene);
  }
}

TEST(DeviceChoice, UniqueIdsDropZerosAndRepeats) {
  EXPECT_EQ(unique_device_ids({0, 3, 1, 3, 0, 2}), (std::vector<std::uint32_t>{3, 1, 2}));
}

TEST(DeviceChoice, FirstListedOfCurrentPreferredCandidatesFallbackThenAny) {
  using Ids = std::vector<std::uint32_t>;
  using O = std::optional<std::uint32_t>;
  // Each case gives the inputs to choose_device_id and the id it should choose.
  struct Case {
    O current, preferred;
    Ids candidates, available;
    O fallback, chosen;
  } cases[] = {
      {5, 7, {9}, {7, 5, 9}, 9, 5},
      {4, 7, {9}, {7, 5, 9}, 9, 7},               // current not listed
      {0, 0, {0, 8, 9}, {7, 9}, 7, 9},            // zeros never count
      {std::nullopt, 3, {8}, {7, 9}, 9, 9},       // the fallback when listed
      {std::nullopt, std::nullopt, {}, {0, 0, 6}, 2, 6},
      {1, 1, {1}, {}, 1, std::nullopt},           // nothing available: none even with a current
      {std::nullopt, std::nullopt, {}, {0}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_device_id(c.current, c.preferred, c.candidates, c.available, c.fallback), c.chosen);
}

TEST(DeviceChoice, ACameraOfZeroOrMoreReplacesTheCurrentOne) {
  // -1 is negative, so the current index 4 stays.
  EXPECT_EQ(choose_camera_index(4u, -1), 4u);
  EXPECT_EQ(choose_camera_index(4u, 0), 0u);
  EXPECT_EQ(choose_camera_index(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(choose_camera_index(std::nullopt, 2), 2u);
}

TEST(NormalizeCaptureOptions, DisplaysSettle) {
  struct Case {
    std::vector<std::uint32_t> displays;
    std::optional<std::uint32_t> display;
    std::vector<std::uint32_t> expected;
    std::optional<std::uint32_t> display_after;
  } cases[] = {
      {{3, 0, 3, 5}, 5, {3, 5}, 5},
      {{3, 0, 3, 5}, 7, {7, 3, 5}, 7},
      {{0, 0}, std::nullopt, {0, 0}, std::nullopt},  // nothing chosen and nothing left: the list stays
      {{0, 0}, 2, {2}, 2},
      {{4, 4}, 0, {4}, std::nullopt},  // a display of 0 is none
  };
  for (const auto& c : cases) {
    RecordingRequest r;
    r.display_ids = c.displays;
    r.display_id = c.display;
    normalize_capture_options(r);
    EXPECT_EQ(r.display_ids, c.expected);
    EXPECT_EQ(r.display_id, c.display_after);
    EXPECT_EQ(r.requested_display_ids, c.displays);
    // A second run must change nothing, including the requested list taken on the first run.
    auto once = r;
    normalize_capture_options(r);
    EXPECT_EQ(r, once);
  }
}

TEST(NormalizeCaptureOptions, MutedOrSilentAudioIsOff) {
  RecordingRequest r;
  r.microphone = true;
  r.microphone_ids = {"mic-1"};
  r.microphone_level = 0;
  r.system_audio = true;
  r.system_muted = true;
  // A camera level of 0 without the muted field set should still end muted.
  r.camera_level = 0;
  normalize_capture_options(r);
  EXPECT_FALSE(r.microphone);
  EXPECT_TRUE(r.microphone_ids.empty());
  EXPECT_FALSE(r.system_audio);
  EXPECT_TRUE(r.camera_muted);
  EXPECT_EQ(r.camera_level, 0u);
}

}  // namespace
}  // namespace corv::capture
