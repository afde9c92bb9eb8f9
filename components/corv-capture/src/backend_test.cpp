/*
 * Tests the capture error texts, the preview edge arithmetic, the platform backend's unsupported
 * answers, the per-thread stop flag and a recording test backend that runs until its thread's stop
 * flag is set. The edge tests use tables of inputs and expected outputs. The backend tests drive
 * the test backend from recording_backend.hpp and read back what it logged.
 */
#include "corv/capture/backend.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "recording_backend.hpp"

namespace corv::capture {
namespace {

// Each kind yields either its text with a prefix or its numeric id; the last row uses the largest
// uint32 id.
TEST(CaptureErrorText, EveryKind) {
  struct Case {
    CaptureError error;
    const char* text;
  } cases[] = {
      {CaptureError::other("plain words"), "plain words"},
      {CaptureError::unsupported("Window thumbnails need macOS."), "unsupported: Window thumbnails need macOS."},
      {CaptureError::failed("encoder stopped"), "capture failed: encoder stopped"},
      {{CaptureError::Kind::no_display, "", 0}, "no display found"},
      {{CaptureError::Kind::window_not_found, "", 7}, "window 7 was not found"},
      {{CaptureError::Kind::display_not_found, "", 4294967295u}, "display 4294967295 was not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_capture_error(c.error), c.text);
}

TEST(PreviewEdges, EvenLongEdge) {
  struct Case {
    double value;
    std::uint32_t edge;
  } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {3.7, 2}, {961, 960}, {1081, 1080}, {1920, 1920},
               {-5, 2}, {NAN, 2}, {1e12, 4294967294u}};
  // Negatives, NaN and every value under 4 land on 2, and 1e12 clamps to the largest even uint32,
  // 4294967294.
  for (const auto& c : cases) EXPECT_EQ(even_long_edge(c.value), c.edge) << c.value;
}

TEST(PreviewEdges, PreviewLongEdgeFollowsTheViewAndTheSource) {
  struct Case {
    std::uint32_t css_w, css_h;
    double scale;
    std::uint32_t src_w, src_h, edge;
  } cases[] = {
      {1280, 720, 1.5, 1920, 1080, 1920},
      {1280, 720, 0, 1920, 1080, 1280},     // scale 0 counts as 1
      {1280, 720, NAN, 1920, 1080, 1280},   // so does a non-number
      {1280, 720, -2, 1920, 1080, 1280},
      {1, 1, 4, 1920, 1080, 960},
      {1, 0, 1, 1920, 1080, 960},
      {6000, 10, 1, 0, 0, 4096},            // no source size: capped at 4096
      {5000, 720, 2, 2560, 1440, 2560},
      {641, 300, 1, 1920, 1080, 640},
  };
  // First row: max(1280, 720) * 1.5 = 1920, within the 1920 source cap, so 1920; the 641x300 row
  // wants 641, rounded down to 640.
  for (const auto& c : cases)
    EXPECT_EQ(preview_long_edge(c.css_w, c.css_h, c.scale, c.src_w, c.src_h), c.edge)
        << c.css_w << "x" << c.css_h << " @" << c.scale;
}

TEST(PreviewEdges, TheLivePreviewGetsTheHintCappedAndEven) {
  testing::RecordingTestBackend backend;
  // Hints 0 and 1 fall back to 960, 10000 caps at 8192, 1025 drops to 1024 and 960 stays.
  for (std::uint32_t hint : {0u, 1u, 10000u, 1025u, 960u}) with_preview_long_edge(backend, RecordingRequest{}, hint);
  auto previews = backend.previews();
  ASSERT_EQ(previews.size(), 5u);
  std::uint32_t expected[] = {960, 960, 8192, 1024, 960};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(previews[i].long_edge, expected[i]);
}

// On this build the platform backend refuses to record and leaves ready unset, refuses thumbnails
// and reports live preview as unavailable.
TEST(PlatformBackend, AnswersItsUnsupportedTexts) {
  auto backend = make_platform_capture_backend();
  auto ready = std::make_shared<std::atomic<bool>>(false);
  auto take = backend->record(RecordingRequest{}, ready);
  ASSERT_FALSE(take);
  EXPECT_EQ(format_capture_error(take.error()), "unsupported: this operating system has no capture backend");
  EXPECT_FALSE(ready->load());
  auto thumbnail = backend->window_thumbnail();
  ASSERT_FALSE(thumbnail);
  EXPECT_EQ(format_capture_error(thumbnail.error()), "unsupported: Window thumbnails need macOS.");
  EXPECT_EQ(backend->live_preview_status(), "Live preview is not available on this system.");
}

TEST(StopFlag, BelongsToTheThreadThatInstalledIt) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  install_stop_flag(stop);
  EXPECT_EQ(installed_stop_flag(), stop);
  // A fresh thread starts with an empty slot, because the slot is thread_local.
  std::thread([] { EXPECT_EQ(installed_stop_flag(), nullptr); }).join();
  install_stop_flag(nullptr);
  // Installing null drops the slot's copy, so the test's pointer becomes the only owner.
  EXPECT_EQ(stop.use_count(), 1) << "a replaced flag is released";
}

TEST(RecordingTestBackend, RecordsUntilTheThreadsStopFlagIsSet) {
  testing::RecordingTestBackend backend;
  auto ready = std::make_shared<std::atomic<bool>>(false);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::expected<RecordingOutcome, CaptureError> outcome;
  RecordingRequest request;
  request.output = "/lib/take-1.mp4";
  // The stop flag must be installed on the recording thread itself, since the slot is per thread.
  std::thread recorder([&] {
    install_stop_flag(stop);
    outcome = backend.record(request, ready);
  });
  while (!ready->load()) std::this_thread::yield();
  stop->store(true);
  recorder.join();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->path, "/lib/take-1.mp4");
  EXPECT_EQ(backend.takes().size(), 1u);
}

}  // namespace
}  // namespace corv::capture
