/*
 * Tests the studio's start and stop recording commands against a test capture back end and a
 * temporary library folder. Each test drives the commands through `answer` or calls them directly,
 * then checks the studio state, the recording handle, the back end's takes, the files in the
 * library and the catalog stored on disk. The fixture creates the library folder before each test
 * and ends any live bubble after it, so every test starts from an existing library and no bubble.
 */
#include "corv/studio/take_recording.hpp"

#include <algorithm>

#include "corv/capture/live_bubble.hpp"
#include "corv/studio/bubble_changes.hpp"
#include "corv/studio/studio_test_support.hpp"

namespace corv::shell {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

// The fixture adds helpers that read state back: the library's files, whether a recording handle
// is held, and the catalog as stored on disk rather than as held in memory.
class TakeRecording : public testing::StudioCommandsTest {
 protected:
  void SetUp() override {
    StudioCommandsTest::SetUp();
    fs::create_directories(lib());
  }
  // Ends a live bubble that a test may have left running, so the next test's
  // `live_bubble_snapshot` checks start from none; the result is discarded because usually there
  // is none to end.
  void TearDown() override {
    (void)capture::finish_live_bubble(0);
    StudioCommandsTest::TearDown();
  }
  // The files of the library folder but the catalog's.
  std::vector<std::string> library_files() const {
    std::vector<std::string> names;
    // Skips the catalog and any lock file, so a test that expects an empty take folder compares
    // only the files recording writes.
    for (const auto& e : fs::directory_iterator(lib()))
      if (e.path().filename() != "studio-catalog.json" && e.path().extension() != ".lock")
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Reads the slot through `with`, which gives the callback access to the recording handle's
  // current value.
  bool handle_held() {
    return session_->capturing.recording_handle.with([](const auto& slot) { return slot.has_value(); });
  }
  project::Catalog stored_catalog() const { return project::load_studio_catalog(lib()).value(); }
};

// Traces one full take: the start registers a recovery entry for the new take file, a bubble move
// made 60 ms in becomes the second bubble segment, and the stop writes two sidecar files, adds a
// catalog row and clears the recovery entry.
TEST_F(TakeRecording, AWholeTakeRecordsItsBubbleMovesAndIsRegistered) {
  catalog([](project::Catalog& c) {
    c.projects.push_back(testing::launch_project());
    c.current_project = "p1";
  });
  session_->capturing.studio.with([](desktop::StudioState& s) { s.scene = capture::SceneText("screen_and_camera"); });
  backend_->set_writes_take_files(true);

  // The requested long edge of 2560 must reach the studio state unchanged.
  EXPECT_EQ(answer("start_recording", R"({"quick":true,"longEdge":2560})"), R"("recording")");
  EXPECT_TRUE(studio().recording);
  EXPECT_EQ(studio().output_long_edge, 2560u);
  EXPECT_TRUE(handle_held());
  auto takes = backend_->takes();
  ASSERT_EQ(takes.size(), 1u);
  const fs::path take = takes[0].output;
  EXPECT_EQ(take.parent_path(), lib());
  EXPECT_TRUE(take.filename().string().starts_with("take-"));
  EXPECT_EQ(take.extension(), ".mp4");
  EXPECT_EQ(takes[0].regions.size(), 2u) << "the bubble is laid into the take";
  ASSERT_EQ(stored_catalog().recovery.size(), 1u);
  EXPECT_EQ(stored_catalog().recovery[0].path, take.string());
  // A second start while a take runs is refused with an answer rather than an error.
  EXPECT_EQ(answer("start_recording"), R"("already recording")");

  // 60 ms passes before the move, and the check below allows 50 ms, which leaves 10 ms for clock
  // differences.
  std::this_thread::sleep_for(60ms);
  auto moved = desktop::update_camera_bubble(data(), {.x = 0.2, .y = 0.3});
  ASSERT_TRUE(moved) << moved.error();
  // The bubble's clock starts before the back end's, so the take's end comes
  // a little earlier on the bubble's clock than the wall time since the move.
  std::this_thread::sleep_for(300ms);

  EXPECT_EQ(answer("stop_recording"), R"("stopped")");
  EXPECT_FALSE(studio().recording);
  EXPECT_FALSE(handle_held());
  // The bubble segments sit beside the take, named after it with ".bubbles.json" added.
  auto segments = json::from_text<std::vector<project::BubbleSegment>>(read(lib() / (take.filename().string() +
                                                                                     ".bubbles.json")));
  ASSERT_TRUE(segments) << segments.error().text();
  ASSERT_EQ(segments->size(), 2u);
  EXPECT_GE((*segments)[1].start_ms, 50u) << "the move keeps its time in the take";
  EXPECT_DOUBLE_EQ((*segments)[1].x, 0.2);
  EXPECT_GT((*segments)[1].end_ms, (*segments)[1].start_ms) << "the last segment runs to the take's end";

  auto sidecar = json::from_text<desktop::SessionEntry>(read(lib() / (take.filename().string() + ".json")));
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(sidecar->project_id, "p1");
  EXPECT_EQ(sidecar->scene, "screen_and_camera");
  auto rows = stored_catalog().rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path, take.string());
  EXPECT_EQ(rows[0].project_id, "p1");
  EXPECT_TRUE(stored_catalog().recovery.empty()) << "the recovery offer is finished";
  EXPECT_FALSE(capture::live_bubble_snapshot());
  EXPECT_EQ(backend_->previews().size(), 1u) << "the preview is restarted";
  // A stop with nothing running answers "idle".
  EXPECT_EQ(answer("stop_recording"), R"("idle")");
}

// A back end that refuses the take must leave nothing behind. The requested 2000 and 50 fps must
// not stick: the state keeps 1920 and 60.
TEST_F(TakeRecording, AStartThatFailsPartWayLeavesNothingRunning) {
  session_->capturing.studio.with([](desktop::StudioState& s) { s.scene = capture::SceneText("screen_and_camera"); });
  session_->preview.running.set(true);
  backend_->set_take_failure(capture::CaptureError::unsupported("this operating system has no capture backend"));
  EXPECT_EQ(answer("start_recording", R"({"longEdge":2000,"fps":50})"),
            "unsupported: this operating system has no capture backend");
  EXPECT_FALSE(studio().recording);
  EXPECT_EQ(studio().output_long_edge, 1920u);
  EXPECT_EQ(studio().fps, 60u);
  EXPECT_FALSE(handle_held());
  EXPECT_EQ(backend_->active_takes(), 0u);
  EXPECT_FALSE(capture::live_bubble_snapshot()) << "the bubble the build started is ended";
  // Only the live file remains, so neither a take file nor a bubbles file was written.
  EXPECT_EQ(library_files(), std::vector<std::string>{"studio-live.json"}) << "no take and no bubbles file";
  EXPECT_TRUE(stored_catalog().recovery.empty());
  EXPECT_EQ(backend_->previews().size(), 1u);
  EXPECT_EQ(answer("stop_recording"), R"("idle")");

  // An unknown scene is refused before the back end is asked. The count stays at the one failed
  // take from above.
  session_->capturing.studio.with([](desktop::StudioState& s) { s.scene = capture::SceneText("Screen"); });
  EXPECT_EQ(answer("start_recording"), "unknown scene: Screen");
  EXPECT_EQ(backend_->takes().size(), 1u) << "no thread was started for it";
  EXPECT_FALSE(studio().recording);
}

// Three refusals: a running take, a live stream and a missing library folder. None of them bumps
// the take generation, stops the preview or recreates the folder.
TEST_F(TakeRecording, RefusalsChangeNothing) {
  session_->preview.running.set(true);
  {
    testing::RunningTake running(*session_, *backend_);
    auto generation = session_->capturing.take_generation.load();
    EXPECT_EQ(answer("start_recording"), R"("already recording")");
    EXPECT_EQ(session_->capturing.take_generation.load(), generation);
    EXPECT_TRUE(session_->preview.running.copy()) << "the preview was not stopped";
  }
  session_->live_stream.set(std::make_shared<StreamHandle>());
  EXPECT_EQ(answer("start_recording"), "Stop the live stream before recording.");
  session_->live_stream.set(nullptr);

  fs::remove_all(lib());
  EXPECT_EQ(answer("start_recording"),
            "The recording folder is missing. Choose a folder that is still connected.");
  EXPECT_FALSE(fs::exists(lib()));
  EXPECT_TRUE(session_->preview.running.copy());
}

TEST_F(TakeRecording, TheCodecChoosesTheFileKind) {
  struct Case {
    const char* codec;
    bool hevc;
  } cases[] = {{"hevc", true}, {"HEVC", true}, {"HeVc", true}, {"hevc ", false}, {"h265", false}, {"", false}};
  // The match ignores case but not spaces: "HEVC" counts, while "hevc " and "h265" do not.
  for (const auto& c : cases) EXPECT_EQ(is_hevc(c.codec), c.hevc) << c.codec;

  session_->capturing.studio.with([](desktop::StudioState& s) { s.codec = capture::CodecText("HEVC"); });
  EXPECT_EQ(answer("start_recording"), R"("recording")");
  // An HEVC codec makes the take a .mov file rather than .mp4.
  EXPECT_EQ(fs::path(backend_->takes()[0].output).extension(), ".mov");
  EXPECT_EQ(answer("stop_recording"), R"("stopped")");
}

// The back end delays readiness by 300 ms, so the stop arrives while the start is still waiting.
// The stop answers "idle" because no mark is set yet. The start then answers "stopped" and must
// not set the mark afterwards.
TEST_F(TakeRecording, AStopThatOvertakesAStartWins) {
  backend_->set_ready_delay(300ms);
  auto start = std::async(std::launch::async, [&] { return start_take_recording(*session_, std::nullopt); });
  while (backend_->active_takes() == 0) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(stop_recording(*session_).value(), "idle");
  EXPECT_EQ(start.get().value(), "stopped");
  EXPECT_FALSE(studio().recording) << "the stop cleared the mark and the start left it";
  EXPECT_FALSE(handle_held());
  EXPECT_EQ(backend_->active_takes(), 0u);
}

// Quick capture is refused while a project session exists. Otherwise each call flips between
// "recording" and "stopped". A stale recording mark with no take behind it answers "idle" and is
// cleared.
TEST_F(TakeRecording, TheQuickCaptureToggle) {
  session_->capturing.project_session.set(capture::ProjectSession{home_ / "session-1"});
  EXPECT_EQ(toggle_quick_capture(*session_).error(),
            "A project recording is running. Stop it in Project before using Quick capture.");
  session_->capturing.project_session.set(std::nullopt);
  EXPECT_EQ(toggle_quick_capture(*session_).value(), "recording");
  EXPECT_EQ(toggle_quick_capture(*session_).value(), "stopped");
  session_->capturing.studio.with([](desktop::StudioState& s) { s.recording = true; });  // a mark left behind
  EXPECT_EQ(toggle_quick_capture(*session_).value(), "idle");
  EXPECT_FALSE(studio().recording);
}

}  // namespace
}  // namespace corv::shell
