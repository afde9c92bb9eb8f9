/*
 * Tests spawning, stopping and joining a recording thread against a test backend in a temporary
 * home. Every take is written under lib/new, while the library folder passed to the join is lib
 * itself. The tests cover a normal take and its registration, starts that fail or never become
 * ready, a dropped handle, the conversion of seconds to milliseconds, and ending the live bubble
 * at the join.
 */
#include "corv/studio/recording_thread.hpp"

#include <cmath>
#include <limits>

#include "corv/capture/live_bubble.hpp"
#include "corv/library/session_entry.hpp"
#include "recording_backend.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using capture::CaptureError;

class RecordingThread : public testing::HomeTest {
 protected:
  fs::path lib() const { return home_ / "lib"; }
  capture::RecordingRequest request(std::string_view name = "take-1.mp4") const {
    capture::RecordingRequest r;
    // The "new" subfolder lets a test see that the output's parent folder is created.
    r.output = (lib() / "new" / name).string();
    r.scene = capture::SceneKind::screen_and_camera;
    r.display_ids = {0, 2};
    return r;
  }
  std::shared_ptr<capture::testing::RecordingTestBackend> backend_ =
      std::make_shared<capture::testing::RecordingTestBackend>();
};

TEST_F(RecordingThread, ATakeRunsUntilStoppedAndIsRegistered) {
  backend_->set_writes_take_files(true);
  auto handle = spawn_recording_thread(backend_, request());
  ASSERT_TRUE(handle) << handle.error();
  EXPECT_TRUE(handle->ready_flag()->load());
  EXPECT_FALSE(handle->stop_flag()->load());
  // The request's display ids are kept exactly as built.
  EXPECT_EQ(handle->request().display_ids, (std::vector<std::uint32_t>{0, 2})) << "kept as built, not tidied";
  EXPECT_TRUE(fs::is_directory(lib() / "new")) << "the output's folder is made first";

  auto entry = join_recording_thread(*handle, lib());
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->path, request().output);
  EXPECT_EQ(entry->scene, "screen_and_camera");
  // The sidecar goes into the library folder given to the join, not beside the take.
  EXPECT_TRUE(fs::exists(lib() / "take-1.mp4.json")) << "the sidecar lies in the library folder";
  // The first join already read the outcome, so a second join is refused.
  EXPECT_EQ(join_recording_thread(*handle, lib()).error(), "recording thread is already joined");
}

TEST_F(RecordingThread, AStartThatEndsBeforeItRunsLeavesNoThread) {
  backend_->set_take_failure(CaptureError::unsupported("this operating system has no capture backend"));
  EXPECT_EQ(spawn_recording_thread(backend_, request()).error(),
            "unsupported: this operating system has no capture backend");

  backend_->set_take_failure(std::nullopt);
  backend_->set_take_never_ready(true);
  auto started = std::chrono::steady_clock::now();
  // This gives up after 150 ms, polling every 5 ms.
  auto timed_out = spawn_recording_thread(backend_, request(), StartWait{150ms, 5ms});
  EXPECT_EQ(timed_out.error(), "capture did not start");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
  EXPECT_EQ(backend_->active_takes(), 0u) << "the thread saw the stop flag and ended before the answer";
}

TEST_F(RecordingThread, ADroppedHandleStopsAndJoinsItsTake) {
  {
    auto handle = spawn_recording_thread(backend_, request());
    ASSERT_TRUE(handle);
    EXPECT_EQ(backend_->active_takes(), 1u);
  }
  EXPECT_EQ(backend_->active_takes(), 0u);
}

TEST_F(RecordingThread, TakeLengthsInMilliseconds) {
  struct Case {
    double seconds;
    std::uint64_t ms;
  } cases[] = {
      {0.0625, 63}, {1.5, 1500}, {0.0004, 0}, {-1, 0}, {NAN, 0}, {1e300, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(take_length_ms(c.seconds), c.ms) << c.seconds;
}

TEST_F(RecordingThread, TheJoinEndsTheLiveBubbleAtTheTakesLength) {
  backend_->set_writes_take_files(true);
  auto handle = spawn_recording_thread(backend_, request());
  ASSERT_TRUE(handle);
  capture::LiveBubbleStart bubble;
  bubble.shape = "circle";
  bubble.take_file = request().output;
  ASSERT_TRUE(capture::start_live_bubble(bubble));
  // The wait gives the take at least 30 ms, so the bubble segment must end at or after 30 ms.
  std::this_thread::sleep_for(30ms);
  ASSERT_TRUE(join_recording_thread(*handle, lib()));
  auto segments = json::from_text<std::vector<project::BubbleSegment>>(
      read(lib() / "new" / "take-1.mp4.bubbles.json"));
  ASSERT_TRUE(segments);
  ASSERT_EQ(segments->size(), 1u);
  EXPECT_GE(segments->back().end_ms, 30u) << "the segment runs to the take's end";
  EXPECT_FALSE(capture::live_bubble_snapshot());
}

}  // namespace
}  // namespace corv::desktop
