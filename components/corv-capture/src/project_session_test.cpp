/*
 * Tests project capture and the recording entry points against RecordingTestBackend, which keeps
 * each session and take it is given. The fixture puts each session folder two levels inside a
 * fresh temporary folder, so capture_iso_tracks has to create the parents. The tests cover
 * slugging, refusals before and at the back end, and the exact JSON layout of the manifest. They
 * also check that stop flags are raised on drop, and that record and recording_thread_main log and
 * tidy requests as expected.
 */
#include "corv/capture/project_session.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/log.hpp"
#include "corv/capture/backend.hpp"
#include "corv/capture/recording.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "recording_backend.hpp"

namespace corv::capture {
namespace {

namespace fs = std::filesystem;

class ProjectCapture : public ::testing::Test {
 protected:

  // Neither level exists yet, so every capture here also checks that missing parent folders are
  // made.
  fs::path folder() const { return dir_ / "lib" / "session-5"; }

  test_support::TempFolder temp_{"corv-project-capture"};
  fs::path dir_ = temp_.path();
  testing::RecordingTestBackend backend_;
};

TEST_F(ProjectCapture, PlansOneFilePerSourceInOrder) {
  // These cover each known kind plus an empty id, and the tracks must come back in the order
  // given.
  std::vector<IsoSource> sources = {
      {"camera-0", "camera", "Cam", 0, std::nullopt},
      {"display-2", "display", "Main", std::nullopt, 2},
      {"microphone-0", "microphone", "Mic", std::nullopt, std::nullopt},
      {"", "camera", "Nameless", std::nullopt, std::nullopt},
  };
  auto session = capture_iso_tracks(backend_, folder(), sources, {"Slack"}, 1280);
  ASSERT_TRUE(session) << format_capture_error(session.error());
  auto in = [&](std::string_view name) { return (folder() / name).string(); };
  EXPECT_EQ(session->tracks, (std::vector<SessionTrack>{{"camera-0", "Cam", "camera", in("camera-0.mp4")},
                                                        {"display-2", "Main", "display", in("display-2.mp4")},
                                                        {"microphone-0", "Mic", "microphone", in("microphone-0.m4a")},
                                                        {"", "Nameless", "camera", in("track.mp4")}}));
  EXPECT_GT(session->started_unix_ms, 0u);
  auto started = backend_.sessions();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].exclude_apps, std::vector<std::string>{"Slack"});
  EXPECT_EQ(started[0].long_edge, 1280u);
  // The flag handed to the back end must still be clear while the session is alive.
  EXPECT_FALSE(started[0].stop->load());
}

TEST_F(ProjectCapture, SlugsKeepOneCharacterPerCharacter) {
  EXPECT_EQ(track_slug("camera-0"), "camera-0");
  EXPECT_EQ(track_slug("Front cam_1"), "Front_cam_1");
  // Both é and ü are one character of two bytes, so each becomes a single underscore.
  EXPECT_EQ(track_slug("café-ü"), "caf_-_");
  EXPECT_EQ(track_slug(""), "");
}

TEST_F(ProjectCapture, RefusalsLeaveOnlyTheFolder) {
  // "screen" is not a known kind, so the refusal comes from track planning before the back end is
  // asked.
  auto unknown = capture_iso_tracks(backend_, folder(), {{"screen-1", "screen", "S", std::nullopt, 1}}, {}, 1920);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(format_capture_error(unknown.error()), "unknown ISO source kind: screen");
  EXPECT_TRUE(backend_.sessions().empty()) << "refused before any capture starts";

  // The platform back end refuses project capture. The folder is created, but nothing is written
  // into it.
  auto platform = make_platform_capture_backend();
  auto refused = capture_iso_tracks(*platform, folder(), {{"display-1", "display", "D", std::nullopt, 1}}, {}, 1920);
  ASSERT_FALSE(refused);
  EXPECT_EQ(format_capture_error(refused.error()), "unsupported: ISO capture is implemented for macOS");
  EXPECT_TRUE(fs::is_directory(folder()));
  // A default directory_iterator is the end iterator, so equality here means the folder is empty.
  EXPECT_EQ(fs::directory_iterator(folder()), fs::directory_iterator());

  // A plain file in the path makes folder creation fail, and that failure surfaces as an error of
  // kind other.
  std::ofstream(dir_ / "blocker") << "a file where a folder should go";
  auto blocked = capture_iso_tracks(backend_, dir_ / "blocker" / "session-1", {}, {}, 1920);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind, CaptureError::Kind::other);
}

TEST_F(ProjectCapture, StoppingWritesTheManifestAndGivesTheClicks) {
  project::ClickEvent click{"c1", 1200, 10, 20, 1, 1, "single", std::nullopt, std::nullopt};
  backend_.set_session_events({click});
  auto session = capture_iso_tracks(backend_, folder(), {{"camera-0", "camera", "Cam", 0, std::nullopt}}, {}, 1920);
  ASSERT_TRUE(session);
  // The flag the back end saw is kept so it can be checked after the session has been moved away.
  auto flag = backend_.sessions()[0].stop;
  std::uint64_t started = session->started_unix_ms;

  auto stopped = write_session_manifest(std::move(*session));
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(flag->load());
  EXPECT_EQ(stopped->events, std::vector<project::ClickEvent>{click});
  EXPECT_EQ(stopped->tracks.size(), 1u);
  // The manifest is indented by two spaces, puts started_unix_ms first, and lists each track's
  // source_id, label, kind and path in that order, with no trailing newline.
  EXPECT_EQ(read_file(folder() / "session.json").value(),
            fmt::format("{{\n  \"started_unix_ms\": {},\n  \"tracks\": [\n    {{\n      \"source_id\": \"camera-0\",\n"
                        "      \"label\": \"Cam\",\n      \"kind\": \"camera\",\n      \"path\": \"{}\"\n    }}\n  ]\n}}",
                        started, (folder() / "camera-0.mp4").string()));

  // A session with no sources still writes a manifest, with an empty track list.
  auto empty = capture_iso_tracks(backend_, dir_ / "session-6", {}, {}, 1920);
  ASSERT_TRUE(empty);
  ASSERT_TRUE(write_session_manifest(std::move(*empty)));
  EXPECT_NE(read_file(dir_ / "session-6" / "session.json").value().find("\"tracks\": []"), std::string::npos);
}

TEST_F(ProjectCapture, ASessionDroppedAnywhereStopsItsCapture) {
  Flag flag;
  {
    auto session = capture_iso_tracks(backend_, folder(), {{"display-1", "display", "D", std::nullopt, 1}}, {}, 1920);
    ASSERT_TRUE(session);
    // The flag is copied out before the session is destroyed at the closing brace.
    flag = backend_.sessions()[0].stop;
  }  // the worker waits for both stop flags, so leaving this scope at all shows it was released
  EXPECT_TRUE(flag->load());

  // The throwing body is caught on the worker thread, so finish() still returns and yields
  // nothing.
  EventWorker failing([](const Flag&) -> std::vector<project::ClickEvent> { throw std::runtime_error("lost"); });
  EXPECT_TRUE(failing.finish().empty()) << "a worker that failed gives no clicks";
}

TEST(RecordingEntry, ARateOfZeroIsRefusedBeforeTheBackEndAndUnlogged) {
  std::ostringstream logged;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logged);
  // The engine log is captured here so the test can see what record logs. The sink is taken off
  // again at the end so other tests keep the logger as it was.
  log::target("corv_engine")->sinks().push_back(sink);
  testing::RecordingTestBackend backend;
  RecordingRequest request;
  request.output = "/takes/take-1.mp4";
  request.seconds = 12;
  // A rate of 0 must be refused before anything is logged and before the back end sees a take.
  request.fps = 0;
  auto ready = std::make_shared<std::atomic<bool>>(true);
  auto refused = record(backend, request, ready);
  ASSERT_FALSE(refused);
  EXPECT_EQ(format_capture_error(refused.error()), "frames per second must be at least 1");
  EXPECT_TRUE(backend.takes().empty());
  EXPECT_EQ(logged.str(), "");

  request.fps = 30;
  install_stop_flag(ready);  // already set: the take ends at once
  ASSERT_TRUE(record(backend, request, ready));
  // The installed flag is cleared so that later takes in the process do not inherit it.
  install_stop_flag(nullptr);
  EXPECT_NE(logged.str().find("record output=/takes/take-1.mp4 seconds=12"), std::string::npos) << logged.str();
  std::erase(log::target("corv_engine")->sinks(), sink);
}

TEST(RecordingEntry, TheBackEndGetsATidiedCopyOnTheThread) {
  testing::RecordingTestBackend backend;
  RecordingRequest request;
  // The list holds duplicates and a zero id, which should tidy down to just 3. A microphone level
  // of 0 should switch the microphone off.
  request.display_ids = {0, 3, 3};
  request.microphone = true;
  request.microphone_level = 0;
  auto stop = std::make_shared<std::atomic<bool>>(true);  // ends as soon as it runs
  auto ready = std::make_shared<std::atomic<bool>>(false);
  // recording_thread_main installs the stop flag, records, removes the flag again, and turns any
  // error into text.
  auto outcome = recording_thread_main(backend, request, stop, ready);
  ASSERT_TRUE(outcome) << outcome.error();
  auto seen = backend.takes();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].display_ids, std::vector<std::uint32_t>{3});
  EXPECT_FALSE(seen[0].microphone);
  // record tidies a copy, so the request passed in keeps its untidied display list.
  EXPECT_EQ(request.display_ids, (std::vector<std::uint32_t>{0, 3, 3})) << "the caller's request stays";
  EXPECT_EQ(installed_stop_flag(), nullptr) << "the thread's stop flag goes with the take";

  backend.set_take_failure(CaptureError::unsupported("no engine"));
  // A back end failure comes back as the formatted text, prefixed with its kind.
  EXPECT_EQ(recording_thread_main(backend, request, stop, ready).error(), "unsupported: no engine");
}

}  // namespace
}  // namespace corv::capture
