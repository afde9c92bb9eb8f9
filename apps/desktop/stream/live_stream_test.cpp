/*
 * Tests starting and stopping a live stream on an AppSession built over a temporary home folder,
 * with a NullApp standing in for the app. Each test calls start_stream through a helper that turns
 * success or error into one string, then checks the refusal text, the session's live_stream slot
 * and the stored studio settings. Together the cases pin down the order of refusals (recording,
 * then URL, then a running stream) and show that a running handle is told apart from an older one
 * by pointer identity.
 */
#include "corv/stream/live_stream.hpp"
#include "corv/test_support/temp_folder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "corv/ipc/null_app_for_tests.hpp"

namespace corv::shell {
namespace {

// Exact refusal text when no capture backend exists; the tests compare whole strings, so any
// change to the wording must be made here too.
constexpr std::string_view kUnsupported =
    "unsupported: publishing a live stream needs capture, and this operating system has no capture backend";

class LiveStream : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home_ / "lib");  // a chosen library folder, made when it was chosen
    session_ = std::make_unique<AppSession>(desktop::AppPaths::under(home_), desktop::StudioState{}, home_ / "lib",
                                            std::nullopt);
  }

  // Options left as nullopt are passed on unset; the result is either the success value or the
  // error text, so every case compares one string.
  std::string start(const std::string& url, std::optional<std::uint32_t> long_edge = std::nullopt,
                    std::optional<std::uint32_t> fps = std::nullopt, std::optional<bool> hq = std::nullopt) {
    auto r = start_stream(app_, *session_, url, long_edge, fps, hq);
    return r ? *r : r.error();
  }
  // Returns a copy, so each call reads the studio state as it is at that moment.
  desktop::StudioState studio() { return session_->capturing.studio.copy(); }

  test_support::TempFolder temp_{"corv-stream"};
  std::filesystem::path home_ = temp_.path();
  NullApp app_;
  std::unique_ptr<AppSession> session_;
};

TEST_F(LiveStream, RefusalsComeInOrderAndKeepTheOutputSettings) {
  // A handle placed in the live_stream slot is enough to make the session count as streaming.
  auto running = std::make_shared<StreamHandle>();
  session_->live_stream.set(running);
  session_->capturing.studio.with([](desktop::StudioState& s) { s.recording = true; });
  // The recording check runs before the running-stream check, because both conditions hold here.
  EXPECT_EQ(start("rtmp://h/live"), "Stop the recording before going live.");
  session_->capturing.studio.with([](desktop::StudioState& s) { s.recording = false; });
  EXPECT_EQ(start("rtmp://h/live"), "a stream is already running. Stop it before starting another.");
  // A refused start leaves the existing handle in the slot.
  EXPECT_EQ(session_->live_stream.copy(), running);

  // A URL of spaces and a tab is refused even with a stream running, so the URL check comes before
  // the running check, and the settings stay at 1920, 60 and high quality.
  EXPECT_EQ(start(" \t ", 1000, 50, true), "a stream URL is required");
  EXPECT_EQ(studio().output_long_edge, 1920u);
  EXPECT_EQ(studio().fps, 60u);
  EXPECT_TRUE(studio().high_quality);
  // A URL that passes its check stores the requested settings before the running-stream refusal;
  // the requested 44 fps is stored as 30.
  EXPECT_EQ(start("rtmp://h/live", 2560, 44, false), "a stream is already running. Stop it before starting another.");
  EXPECT_EQ(studio().output_long_edge, 2560u);
  EXPECT_EQ(studio().fps, 30u);
}

TEST_F(LiveStream, UnsupportedPublisherLeavesNoStreamBehind) {
  // The publisher fails and nothing is left in the slot, so the second call gets the same text
  // instead of "already running".
  EXPECT_EQ(start("rtmp://h/live"), kUnsupported);
  EXPECT_FALSE(stream_running(*session_));
  EXPECT_EQ(start("rtmp://h/live"), kUnsupported);  // not "already running"
  // The scheme check refuses ftp before any publisher is tried.
  EXPECT_EQ(start("ftp://h"), "stream url must be rtmp://, rtmps://, or an http WHIP endpoint");
  EXPECT_FALSE(stream_running(*session_));

  // A stored layout that names none streams as pip; a scene the request
  // builder does not know ends the start before the publisher.
  session_->capturing.studio.with([](desktop::StudioState& s) { s.layout = capture::LayoutText("mosaic"); });
  EXPECT_EQ(start("rtmp://h/live"), kUnsupported);
  session_->capturing.studio.with([](desktop::StudioState& s) { s.scene = capture::SceneText("Screen"); });
  // The scene check fails before the publisher, so this text replaces kUnsupported.
  EXPECT_EQ(start("rtmp://h/live"), "unknown scene: Screen");
  EXPECT_FALSE(stream_running(*session_));
}

TEST_F(LiveStream, StopAndEndTellStreamsApartByIdentity) {
  // Stopping with nothing running still reports "stopped".
  EXPECT_EQ(stop_stream(*session_).value(), "stopped");

  auto current = std::make_shared<StreamHandle>();
  auto older = std::make_shared<StreamHandle>();
  session_->live_stream.set(current);
  // The given handle is told to stop, but the slot is cleared only when it holds that same
  // pointer.
  end_stream_if_current(*session_, older);
  EXPECT_TRUE(older->stop);
  EXPECT_EQ(session_->live_stream.copy(), current);  // a late stream never touches a newer one
  EXPECT_FALSE(current->stop);

  // Stopping the current stream both sets its stop flag and empties the slot.
  EXPECT_EQ(stop_stream(*session_).value(), "stopped");
  EXPECT_TRUE(current->stop);
  EXPECT_FALSE(stream_running(*session_));
}

}  // namespace
}  // namespace corv::shell
