/*
 * Tests the project-session commands by calling them by name with JSON arguments through the
 * studio's command table, then checking the session folder, project and timeline files, and studio
 * state they leave behind. The fixture registers the session commands and makes the library folder
 * before each test. Teardown drops any held session and ends the live bubble so one test cannot
 * leak a running session into the next. Other tests cover the order in which a start is refused,
 * cleanup after a failed start, locking between start and stop, and the helpers that name a
 * project and build people, source and track rows.
 */
#include "corv/studio/project_sessions.hpp"

#include <algorithm>
#include <fstream>

#include "corv/base/process.hpp"
#include "corv/capture/live_bubble.hpp"
#include "corv/studio/bubble_changes.hpp"
#include "corv/studio/session_folder.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/project/project.hpp"
#include "corv/studio/studio_test_support.hpp"

namespace corv::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProjectSessions : public testing::StudioCommandsTest {
 protected:
  void SetUp() override {
    StudioCommandsTest::SetUp();
    // Without this registration, answer() and call() could not reach any of the session commands.
    register_session_commands(d_);
    fs::create_directories(lib());
  }
  void TearDown() override {
    // These run even when a test fails mid-session; the bubble is ended with a length of 0.
    session_->capturing.project_session.set(std::nullopt);
    (void)capture::finish_live_bubble(0);
    StudioCommandsTest::TearDown();
  }
  // Each start, even one that fails, makes one "session-" folder in the library, so tests count
  // them here.
  std::vector<fs::path> session_folders() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(lib()))
      if (e.path().filename().string().starts_with("session-")) out.push_back(e.path());
    return out;
  }
  // Reads the held session under its guard; true from a successful start until a stop.
  bool session_held() { return session_->capturing.project_session.with([](const auto& s) { return s.has_value(); }); }
  // A short test picture made by Debian's ffmpeg, as the back end would record a track.
  static void record_track(const std::string& path, int seconds) {
    // Writes a 64x48 mpeg4 at 5 frames a second lasting `seconds`. The ASSERT only leaves this
    // helper, so callers go on after a failure.
    auto made = process::run(process::Command{
        .program = "ffmpeg",
        .args = {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                 "testsrc=size=64x48:rate=5:duration=" + std::to_string(seconds), "-c:v", "mpeg4", path},
        .timeout = std::chrono::seconds(60)});
    ASSERT_TRUE(made && made->success()) << (made ? made->err : made.error());
  }

  // The camera is the second source, which is why the first test expects track 1 to be "camera-0".
  static constexpr std::string_view kSources =
      R"([{"kind":"display","label":"Main","displayId":1,"key":"x"},{"kind":"camera","label":"Cam","cameraIndex":0},)"
      R"({"kind":"microphone","label":"Mic"}])";
  // The purpose's leading spaces, trailing space and CRLF exercise the name trimming ("Launch
  // day"). `more` is spliced between the sources array and the closing brace, so it must start
  // with a comma.
  std::string start_args(std::string_view more) const {
    return R"({"purpose":"  Launch day \r\nsecond line","host":"Ana","role":"Founder","sources":)" +
           std::string(kSources) + std::string(more) + "}";
  }
};

TEST_F(ProjectSessions, AWholeSessionGetsItsFirstCut) {
  project::ClickEvent click{"c1", 700, 5, 6, 1, 1, "single", std::nullopt, std::nullopt};
  backend_->set_session_events({click});
  // The category id comes back trimmed to "cat-1", while the layout is stored exactly as written.
  ASSERT_EQ(answer("start_iso_session",
                   start_args(R"(,"categoryId":" cat-1 ","layout":"Side By Side","cameraBIndex":2,)"
                              R"("regions":[{"x":1,"y":2,"width":3,"height":4}])")),
            "null");
  ASSERT_TRUE(session_held());
  auto folders = session_folders();
  ASSERT_EQ(folders.size(), 1u);
  const fs::path folder = folders[0];
  EXPECT_EQ(session_->capturing.open_project.copy(), folder);
  auto started = project::load_project(folder);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->id, folder.filename().string());
  EXPECT_EQ(started->name, "Launch day");
  EXPECT_EQ(started->people, (std::vector<project::Person>{{"host", "Ana", "Founder", ""}}));
  EXPECT_EQ(started->category_id, "cat-1");
  EXPECT_EQ(started->layout, "Side By Side") << "kept as written";
  // A start records its layout as the first change at 0 ms.
  EXPECT_EQ(started->layout_changes, (std::vector<project::LayoutChange>{{0, "Side By Side"}}));
  EXPECT_EQ(studio().layout.text(), "Side By Side");
  EXPECT_EQ(studio().camera_b_index, 2u);
  EXPECT_EQ(studio().regions, (std::vector<capture::NormRect>{{1, 2, 3, 4}}));
  EXPECT_TRUE(capture_busy(*session_));
  auto plan = backend_->sessions();
  ASSERT_EQ(plan.size(), 1u);
  ASSERT_EQ(plan[0].tracks.size(), 3u);
  EXPECT_EQ(plan[0].tracks[1].source_id, "camera-0");
  // Display 1 here comes from the display source in kSources.
  ASSERT_TRUE(capture::live_bubble_snapshot()) << "a camera over a screen has its live bubble";
  EXPECT_EQ(capture::live_bubble_display(), 1u);

  // The repeat is not collapsed: with the start's entry this gives the three changes checked
  // below.
  EXPECT_EQ(answer("set_session_layout", R"({"layout":"grid"})"), "null");
  EXPECT_EQ(answer("set_session_layout", R"({"layout":"grid"})"), "null");
  // The wait makes the bubble move land at least 30 ms into the session, which is checked as
  // bubbles[1].start_ms.
  std::this_thread::sleep_for(40ms);
  ASSERT_TRUE(desktop::update_camera_bubble(data(), {.x = 0.0, .y = 0.0, .display_id = 1}));
  // The tracks run 2 s and 1 s; the timeline's duration is checked at about 2000 ms, the longer of
  // the two.
  record_track(plan[0].tracks[0].path, 2);
  record_track(plan[0].tracks[1].path, 1);

  auto stopped = call("stop_iso_session");
  ASSERT_TRUE(stopped.ok) << stopped.error;
  auto timeline = json::from_text<project::Timeline>(stopped.json);
  ASSERT_TRUE(timeline) << stopped.json;
  EXPECT_FALSE(session_held());
  EXPECT_EQ(session_->capturing.open_project.copy(), folder) << "the folder stays open";
  EXPECT_NEAR(static_cast<double>(timeline->duration_ms), 2000.0, 250.0);
  ASSERT_EQ(timeline->tracks.size(), 3u);
  EXPECT_EQ(timeline->tracks[1].id, "camera-0");
  EXPECT_EQ(timeline->layout, "grid");
  EXPECT_EQ(timeline->layout_changes.size(), 3u) << "the same layout twice gives two changes";
  EXPECT_EQ(timeline->events, std::vector<project::ClickEvent>{click});
  EXPECT_EQ(timeline->transcript.state, "unavailable");
  // One segment from the start and one from the move; the second runs to the end of the timeline.
  ASSERT_EQ(timeline->bubbles.size(), 2u) << "the live bubble's move";
  EXPECT_GE(timeline->bubbles[1].start_ms, 30u);
  EXPECT_EQ(timeline->bubbles[1].end_ms, timeline->duration_ms);
  EXPECT_TRUE(fs::exists(folder / "session.json"));
  EXPECT_TRUE(fs::exists(folder / "transcript.json"));
  EXPECT_TRUE(fs::exists(folder / "camera-region.json"));
  EXPECT_EQ(project::load_timeline(folder).value(), *timeline);
  // Only per-track files are written, so no bubble sidecar for a single combined take exists.
  EXPECT_FALSE(fs::exists(folder / "session.mp4.bubbles.json")) << "no combined take was written";
  EXPECT_FALSE(capture::live_bubble_snapshot());

  auto people = answer("session_people");
  EXPECT_TRUE(people.starts_with(R"([{"id":"host","name":"Ana","role":"Founder","face_path":")")) << people;
  // A base64 JPEG begins "/9j/", so this shows the face was read from a real JPEG file.
  EXPECT_NE(people.find(R"(faces/host.jpg","face_jpeg":"/9j/)"), std::string::npos) << "a JPEG from the camera";
  EXPECT_EQ(answer("refresh_session_face"), people);
  EXPECT_EQ(answer("open_project_layout"), R"({"layout":"grid","regions":[{"x":1,"y":2,"width":3,"height":4}]})");
  // The session already stopped, so a second stop is refused.
  EXPECT_EQ(answer("stop_iso_session"), "no session is recording");
}

TEST_F(ProjectSessions, RefusalsComeInTheirOrder) {
  // A running preview lets the test check that refusals below leave it untouched.
  session_->preview.running.set(true);
  struct Case {
    const char* what;
    std::string args;
    const char* answer;
  } cases[] = {
      {"blank category before no sources", R"({"purpose":"","host":"","role":"","sources":[],"categoryId":"  "})",
       "choose a category before recording a project"},
      {"no sources", R"({"purpose":"","host":"","role":"","sources":[],"categoryId":"c"})",
       "choose at least one source"},
      {"unknown layout, before the preview is touched", start_args(R"(,"categoryId":"c","layout":"hexagon")"),
       "unknown layout: hexagon"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer("start_iso_session", c.args), c.answer) << c.what;
  // None of the refusals stopped the preview or made a session folder.
  EXPECT_TRUE(session_->preview.running.copy());
  EXPECT_TRUE(session_folders().empty());

  const std::string args = start_args(R"(,"categoryId":"c")");
  {
    // With a quick take running, the live stream is refused first; only once it is cleared does
    // the quick-capture refusal appear.
    testing::RunningTake take(*session_, *backend_);
    session_->live_stream.set(std::make_shared<StreamHandle>());
    EXPECT_EQ(answer("start_iso_session", args), "Stop the live stream before recording a project.");
    session_->live_stream.set(nullptr);
    EXPECT_EQ(answer("start_iso_session", args), "Stop Quick capture before recording a project.");
  }
  // A held session is refused before the library folder is looked at.
  session_->capturing.project_session.set(capture::ProjectSession{home_ / "session-0"});
  EXPECT_EQ(answer("start_iso_session", args), "A project recording is already running.");
  session_->capturing.project_session.set(std::nullopt);
  // With the library folder gone, the start is refused without making it again and without
  // stopping the preview.
  fs::remove_all(lib());
  EXPECT_EQ(answer("start_iso_session", args),
            "The recording folder is missing. Choose a folder that is still connected.");
  EXPECT_FALSE(fs::exists(lib()));
  EXPECT_TRUE(session_->preview.running.copy());

  // The layout name is checked before the session, keeping its case and trailing space in the
  // message.
  EXPECT_EQ(answer("set_session_layout", R"({"layout":"Hexagon "})"), "unknown layout: Hexagon ");
  EXPECT_EQ(answer("set_session_layout", R"({"layout":"grid"})"), "no project session is open");
  EXPECT_EQ(answer("refresh_session_face"), "no project session is open");
  // With no session, people is an empty list and the layout is JSON null rather than an error.
  EXPECT_EQ(answer("session_people"), "[]");
  EXPECT_EQ(answer("open_project_layout"), "null");
}

TEST_F(ProjectSessions, AFailedStartLeavesOnlyTheEmptySessionFolder) {
  // The backend refuses every session start until this failure is cleared.
  backend_->set_session_failure(capture::CaptureError::unsupported("ISO capture is implemented for macOS"));
  EXPECT_EQ(answer("start_iso_session", start_args(R"(,"categoryId":"c")")),
            "unsupported: ISO capture is implemented for macOS");
  auto folders = session_folders();
  ASSERT_EQ(folders.size(), 1u);
  // Equal iterators mean the failed start left its folder with nothing in it.
  EXPECT_EQ(fs::directory_iterator(folders[0]), fs::directory_iterator()) << "empty";
  EXPECT_FALSE(session_held());
  EXPECT_EQ(session_->capturing.open_project.copy(), std::nullopt);
  EXPECT_FALSE(capture::live_bubble_snapshot()) << "the session's bubble is ended";
  // The preview is started again once after the failure.
  EXPECT_EQ(backend_->previews().size(), 1u) << "the preview is restarted";
  EXPECT_EQ(answer("stop_iso_session"), "no session is recording");

  backend_->set_session_failure(std::nullopt);
  // A source kind the start does not accept is refused before the backend is asked for a session.
  auto screen = R"({"purpose":"","host":"","role":"","categoryId":"c","sources":[{"kind":"screen","label":"S"}]})";
  EXPECT_EQ(answer("start_iso_session", screen), "unknown ISO source kind: screen");
  EXPECT_TRUE(backend_->sessions().empty());
}

TEST_F(ProjectSessions, AFailedStartRestartsThePreviewWithoutHoldingTheStreamSlot) {
  // A default layout not taken in yet makes the preview restart take the
  // live-stream slot; the start must have let go of it by then.
  ASSERT_TRUE(desktop::store_default_layout(home_, "grid"));
  backend_->set_session_failure(capture::CaptureError::unsupported("ISO capture is implemented for macOS"));
  // This runs on its own thread, so a deadlock shows up as a timeout instead of a hung test.
  auto failed = std::async(std::launch::async, [&] {
    SessionStartRequest request;
    request.purpose = "p";
    request.host = "h";
    request.role = "r";
    // One display source with id 1 and no camera index.
    request.sources = {{"display", "D", 1, std::nullopt}};
    request.category_id = "c";
    return start_iso_session(*session_, request);
  });
  ASSERT_EQ(failed.wait_for(20s), std::future_status::ready) << "the clean-up waits for a lock it holds";
  EXPECT_EQ(failed.get().error(), "unsupported: ISO capture is implemented for macOS");
  EXPECT_EQ(studio().layout.text(), "grid") << "the restart took the default layout in";
}

TEST_F(ProjectSessions, StartAndStopExcludeEachOther) {
  ASSERT_EQ(answer("start_iso_session", start_args(R"(,"categoryId":"c")")), "null");
  // Holding session_gate stands in for a start in progress; stop must wait until it is released.
  std::unique_lock gate(session_->capturing.session_gate);
  auto stop = std::async(std::launch::async, [&] { return stop_iso_session(*session_); });
  EXPECT_EQ(stop.wait_for(100ms), std::future_status::timeout) << "a stop waits for the gate";
  gate.unlock();
  EXPECT_TRUE(stop.get());
}

TEST(SessionProjectName, FirstLineTrimmed) {
  struct Case {
    const char* purpose;
    const char* name;
  } cases[] = {
      {"Intro\nMore", "Intro"}, {"  Intro  \r\nMore", "Intro"}, {"", "Session"}, {"\nAfter", ""}, {" \u00a0 ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(session_project_name(c.purpose), c.name) << c.purpose;
}

class PeopleRows : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "faces"); }

  // A picture in the project folder's "faces" folder (or `folder` of it).
  std::string write(std::string_view name, std::string_view bytes, std::string_view folder = "faces") {
    fs::path p = dir_ / folder / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  test_support::TempFolder temp_{"corv-people"};
  fs::path dir_ = temp_.path();
};

TEST_F(PeopleRows, FacesInBase64AndUnreadableFacesEmpty) {
  const std::vector<project::Person> people = {
      {"p1", "Ana", "host", write("three.jpg", "abc")},
      {"p2", "Ben", "guest", write("one.jpg", "a")},
      {"p3", "Cy", "", write("two.jpg", std::string("\xff\x00", 2))},
      {"p4", "Di", "guest", ""},                          // no picture
      {"p5", "Ed", "guest", (dir_ / "missing.jpg").string()},
      {"p6", "Fo", "guest", (dir_ / "faces").string()},  // a folder, not a file
      {"p7", "Gu", "guest", write("empty.jpg", "")},
      {"p8", "Hu", "guest", write("outside.jpg", "x", "")},  // not in the faces folder
  };
  // Readable faces come back as base64 of their bytes ("abc" gives "YWJj"). A missing path, a
  // folder, an empty file or a file outside "faces" gives an empty face, but the path is kept.
  const std::vector<PersonRow> expected = {
      {"p1", "Ana", "host", people[0].face_path, "YWJj"},
      {"p2", "Ben", "guest", people[1].face_path, "YQ=="},
      {"p3", "Cy", "", people[2].face_path, "/wA="},
      {"p4", "Di", "guest", "", ""},
      {"p5", "Ed", "guest", people[4].face_path, ""},
      {"p6", "Fo", "guest", people[5].face_path, ""},
      {"p7", "Gu", "guest", people[6].face_path, ""},
      {"p8", "Hu", "guest", people[7].face_path, ""},
  };
  auto faces = [&](const std::string& path) { return desktop::read_face_picture(dir_, path); };
  EXPECT_EQ(session_people_rows(people, faces), expected);
}

// Has the field shape chosen_source_rows takes.
struct Chosen {
  std::string kind;
  std::string label;
  std::optional<std::uint32_t> display_id;
  std::optional<std::uint32_t> camera_index;
};

TEST(FormatHelpers, ChosenSourceRowsNameEachSource) {
  const std::vector<Chosen> chosen = {
      {"display", "Main", 1, std::nullopt},
      {"camera", "Cam", std::nullopt, 2},
      {"display", "Both", 7, 3},  // the camera index wins
      {"window", "None", std::nullopt, std::nullopt},
      {"Display ", "Odd", 4, std::nullopt},  // the kind is taken as given
  };
  // Fields are id, kind, label, camera index and display id. The id is kind, a hyphen and the
  // camera index if there is one, else the display id, else 0.
  const std::vector<SessionSource> expected = {
      {"display-1", "display", "Main", std::nullopt, 1},
      {"camera-2", "camera", "Cam", 2, std::nullopt},
      {"display-3", "display", "Both", 3, 7},
      {"window-0", "window", "None", std::nullopt, std::nullopt},
      {"Display -4", "Display ", "Odd", std::nullopt, 4},
  };
  EXPECT_EQ(chosen_source_rows(chosen), expected);
}

TEST(FormatHelpers, TimelineTracksFromSession) {
  struct SessionTrack {
    std::string source_id, label, kind, path;
  };
  const std::vector<SessionTrack> tracks = {{"display-1", "Screen", "display", "/s/display-1.mp4"},
                                            {"camera-0", "", "camera", ""}};
  // Tracks map field by field; empty labels and paths pass through as they are.
  EXPECT_EQ(timeline_tracks_from_session(tracks),
            (std::vector<project::TimelineTrack>{{"display-1", "Screen", "display", "/s/display-1.mp4"},
                                                 {"camera-0", "", "camera", ""}}));
}

}  // namespace
}  // namespace corv::shell
