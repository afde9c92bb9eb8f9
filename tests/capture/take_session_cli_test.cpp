// Takes, project sessions, the open project's commands, the live bubble's
// poll and the shortcuts through the real program in a fresh home. This
// platform has no capture engine: every start runs its checks and
// preparation, then answers the back end's sentence and cleans up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "corv/base/fs.hpp"
#include "../support/studio_cli.hpp"

namespace corv::testing {
namespace {

namespace fs = std::filesystem;

// Fixture for driving the program as separate runs that share the fresh home `home_`, which comes
// from StudioCli; the helpers below read what those runs leave in the data folder.
class TakeSessionCli : public StudioCli {
 protected:
  fs::path data() const { return home_ / ".corvanta"; }
  // The engine logs each take it is handed; the answers are what is checked.
  Answer run(std::string_view command, std::string args = "{}") {
    // Every run gets SPDLOG_LEVEL=warn, so the tests compare only the returned code and output,
    // never log text.
    return invoke(command, std::move(args), {{"SPDLOG_LEVEL", "warn"}});
  }
  // Lists the data folder's file names without the `.lock` files, sorted so the comparison with an
  // expected vector does not depend on directory order.
  std::vector<std::string> data_files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data()))
      if (e.path().extension() != ".lock") names.push_back(e.path().filename().string());  // writers' locks
    std::sort(names.begin(), names.end());
    return names;
  }
  // Unsorted, because callers only count the `session-` folders or check that each is empty.
  std::vector<fs::path> session_folders() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(data()))
      if (e.path().filename().string().starts_with("session-")) out.push_back(e.path());
    return out;
  }
};

TEST_F(TakeSessionCli, AFailedTakeStartLeavesTheStudioFileAndNothingElse) {
  // A string where a boolean is expected is refused while the arguments are parsed, before any
  // check or preparation.
  EXPECT_EQ(run("start_recording", R"({"quick":"yes"})").out,
            R"("invalid args `quick` for command `start_recording`: invalid type: string \"yes\", expected a boolean")");
  // The scene chosen here shows up as `"scene"` in studio-live.json below.
  EXPECT_EQ(run("switch_scene", R"({"scene":"screen_and_camera"})").out, R"("screen_and_camera")");

  // The stored file later holds output_long_edge 1920 and fps 60, not the 2000 and 50 passed here,
  // while high_quality true does appear.
  auto started = run("start_recording", R"({"quick":true,"longEdge":2000,"fps":50,"highQuality":true})");
  // The unsupported-backend answer comes with exit code 1.
  EXPECT_EQ(started.code, 1);
  EXPECT_EQ(started.out, R"("unsupported: this operating system has no capture backend")");
  EXPECT_EQ(read_file(data() / "studio-live.json").value_or("<missing>"), R"({
  "scene": "screen_and_camera",
  "layout": "pip",
  "microphone": false,
  "microphone_ids": [],
  "system_audio": true,
  "show_cursor": true,
  "hide_self": true,
  "exclude_apps": [],
  "display_id": null,
  "window_id": null,
  "camera_index": null,
  "camera_b_index": null,
  "regions": [],
  "camera_overlay": true,
  "codec": "h264",
  "output_long_edge": 1920,
  "fps": 60,
  "high_quality": true,
  "bubble_display": null
})");
  // Only studio-live.json may remain, so the failed start created no other file.
  EXPECT_EQ(data_files(), (std::vector<std::string>{"studio-live.json"}))
      << "no take, no bubbles file and no live bubble file";
  // After a failed start both stops report that nothing is running.
  EXPECT_EQ(run("stop_recording").out, R"("idle")");
  EXPECT_EQ(run("stop_iso_session").out, R"("no session is recording")");
}

TEST_F(TakeSessionCli, SessionStartsAreRefusedInOrder) {
  // Fields shared by every case; each case adds or changes only the part it tests.
  const std::string who = R"("purpose":"Launch","host":"Ana","role":"Host")";
  const std::string sources =
      R"("sources":[{"kind":"display","label":"Main","displayId":1},{"kind":"camera","label":"Cam","cameraIndex":0}])";
  // Each case passes one more check than the case before it: missing sources, a blank category ("
  // "), no sources, a negative camera index, then an unknown layout.
  struct Case {
    std::string args;
    const char* answer;
  } cases[] = {
      {"{" + who + "}",
       R"("invalid args `sources` for command `start_iso_session`: command start_iso_session missing required key sources")"},
      {"{" + who + R"(,"sources":[],"categoryId":" "})", R"("choose a category before recording a project")"},
      {"{" + who + R"(,"sources":[],"categoryId":"c"})", R"("choose at least one source")"},
      {"{" + who + "," + sources + R"(,"categoryId":"c","cameraBIndex":-1})",
       R"("invalid args `cameraBIndex` for command `start_iso_session`: invalid value: integer `-1`, expected u32")"},
      {"{" + who + "," + sources + R"(,"categoryId":"c","layout":"hexagon"})", R"("unknown layout: hexagon")"},
  };
  for (const auto& c : cases) EXPECT_EQ(run("start_iso_session", c.args).out, c.answer) << c.args;
  // These refusals come before preparation, so no `session-` folder exists yet.
  EXPECT_TRUE(session_folders().empty()) << "nothing is prepared before these checks pass";

  // Unlike the earlier cases, this refusal and the next one come after preparation, so each leaves
  // one empty `session-` folder, two in all.
  EXPECT_EQ(run("start_iso_session", "{" + who + R"(,"categoryId":"c","sources":[{"kind":"screen","label":"S"}]})").out,
            R"("unknown ISO source kind: screen")");
  EXPECT_EQ(run("start_iso_session", "{" + who + "," + sources + R"(,"categoryId":"c","layout":"Side By Side"})").out,
            R"("unsupported: ISO capture is implemented for macOS")");
  auto folders = session_folders();
  // ASSERT stops the test here, so the emptiness loop never runs on a wrong set of folders.
  ASSERT_EQ(folders.size(), 2u);
  for (const auto& folder : folders)
    EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator()) << folder << " holds nothing";
  EXPECT_FALSE(fs::exists(data() / "camera-bubble-live.json"));
  EXPECT_EQ(run("stop_iso_session").out, R"("no session is recording")");

  // Sets a storage folder that exists, then deletes it, so the next start meets a recorded folder
  // that is gone.
  fs::create_directories(home_ / "takes");
  ASSERT_EQ(run("set_storage_folder", R"({"folder":")" + (home_ / "takes").string() + R"("})").code, 0);
  fs::remove_all(home_ / "takes");
  EXPECT_EQ(run("start_iso_session", "{" + who + "," + sources + R"(,"categoryId":"c"})").out,
            R"("The recording folder is missing. Choose a folder that is still connected.")");
  // The refused start must not recreate the missing folder.
  EXPECT_FALSE(fs::exists(home_ / "takes"));
}

// With no project session open, the session, layout, bubble and shortcut commands give these fixed
// answers.
TEST_F(TakeSessionCli, WithoutAnOpenProject) {
  struct Case {
    const char* command;
    const char* args;
    const char* answer;
  } cases[] = {
      {"session_people", "{}", "[]"},
      {"set_session_layout", R"({"layout":"Picture-In-Picture "})", R"("no project session is open")"},
      {"set_session_layout", R"({"layout":"Hexagon"})", R"("unknown layout: Hexagon")"},
      {"refresh_session_face", "{}", R"("no project session is open")"},
      {"open_project_layout", "{}", "null"},
      {"sync_camera_overlay", "{}", "null"},
      {"camera_bubble_frame", R"({"seen":0})", "null"},
      {"apply_shortcuts", "{}", R"("system-wide shortcuts need the desktop window")"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.command, c.args).out, c.answer) << c.command << " " << c.args;
  // `camera_bubble_frame` returned null above and must not have created the bubbles file.
  EXPECT_FALSE(fs::exists(data() / "camera-bubbles.json")) << "the poll writes nothing without a live bubble";
}

}  // namespace
}  // namespace corv::testing
