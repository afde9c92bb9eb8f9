// The capture settings, the studio file, the source names and pins and the
// source listing through the real program, in a fresh home. The listing runs
// under no display, an empty Wayland variable, and a real Xvfb display asked
// through the real xdpyinfo.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "corv/base/fs.hpp"
#include "../support/studio_cli.hpp"

// The test's environment, which posix_spawnp hands to Xvfb.
extern char** environ;

namespace corv::testing {
namespace {

namespace fs = std::filesystem;

// The studio file as a fresh start writes it, with two-space indents. EDGE, FPS and HQ are markers
// that picture() replaces with the output values.
constexpr std::string_view kDefaultPicture = R"({
  "scene": "screen",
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
  "output_long_edge": EDGE,
  "fps": FPS,
  "high_quality": HQ,
  "bubble_display": null
})";

// Runs the program in the fixture's home with a controlled environment, through invoke for one
// command or repl for a session of several.
class CaptureCli : public StudioCli {
 protected:
  fs::path data() const { return home_ / ".corvanta"; }
  std::string file(std::string_view name) const { return read_file(data() / name).value_or("<missing>"); }

  // The program runs without the display and cloud variables of the machine,
  // then with `extra` set, so that a listing depends only on what a test
  // gives it.
  process::Command command(std::vector<std::string> args, const Env& extra) const {
    // Each "-u NAME" makes env unset one machine variable. The NAME=VALUE pairs after them are set
    // before the program path, so a test's extra values apply even to variables that were just
    // unset.
    std::vector<std::string> argv;
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "CORVANTA_PORTAL_NODE", "CORVANTA_S3_ENDPOINT",
                             "CORVANTA_S3_BUCKET", "CORVANTA_S3_ACCESS_KEY_ID", "CORVANTA_S3_SECRET_ACCESS_KEY",
                             "CORVANTA_S3_REGION"})
      argv.insert(argv.end(), {"-u", name});
    for (const auto& [k, v] : extra) argv.push_back(k + "=" + v);
    argv.push_back(CORVANTA_BIN);
    argv.insert(argv.end(), args.begin(), args.end());
    // CORVANTA_HOME sends the program's files to the fixture's home, where file() reads them.
    return {.program = "env", .args = argv, .timeout = std::chrono::seconds(60),
            .env = {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}}};
  }

  Answer invoke(std::string_view name, std::string args = "{}", const Env& extra = {}) {
    auto r = process::run(command({"invoke", std::string(name), std::move(args)}, extra));
    // A process that cannot run counts as a test failure and gives an empty answer.
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    if (!r) return {};
    std::string out = r->out;
    // The answer line ends with a newline. Dropping that one character lets answers compare equal
    // to plain JSON text.
    if (out.ends_with('\n')) out.pop_back();
    return {r->exit_code, std::move(out)};
  }

  // The answers of one `repl` process, one line per command.
  std::vector<std::string> repl(const std::vector<std::string>& lines) {
    auto cmd = command({"repl"}, {});
    // All lines go to stdin at once, so the repl answers each one and stops at the end of input.
    cmd.stdin_data = std::string();
    for (const auto& l : lines) *cmd.stdin_data += l + "\n";
    auto r = process::run(cmd);
    EXPECT_TRUE(r && r->success());
    std::vector<std::string> answers;
    std::string_view out = r ? std::string_view(r->out) : std::string_view();
    // Splits the output on newlines. A last line without a newline is still kept, and empty output
    // gives no answers.
    while (!out.empty()) {
      auto end = out.find('\n');
      answers.emplace_back(out.substr(0, end));
      out = end == std::string_view::npos ? std::string_view() : out.substr(end + 1);
    }
    return answers;
  }
};

std::string picture(std::uint32_t edge, std::uint32_t fps, bool high_quality) {
  std::string text(kDefaultPicture);
  auto put = [&](std::string_view marker, const std::string& value) {
    // Each marker occurs once in the template, so replacing at the first match fills it in.
    text.replace(text.find(marker), marker.size(), value);
  };
  put("EDGE", std::to_string(edge));
  put("FPS", std::to_string(fps));
  put("HQ", high_quality ? "true" : "false");
  return text;
}

TEST_F(CaptureCli, OutputSettingsAreTidiedAndStored) {
  // longEdge 2000 becomes 1920 and 3840 stays. fps 44 becomes 30, 45 becomes 60, 0 becomes 30 and
  // 120 becomes 60. High quality is on only when it is asked for.
  struct Case {
    const char* args;
    std::string file;
  } cases[] = {
      {R"({"longEdge":2000,"fps":44})", picture(1920, 30, false)},
      {R"({"longEdge":3840,"fps":45,"highQuality":true})", picture(3840, 60, true)},
      {R"({"longEdge":1280,"fps":0})", picture(1280, 30, false)},
      {R"({"longEdge":2560,"fps":120})", picture(2560, 60, false)},
      {"{}", picture(1920, 30, false)},  // each invoke starts from the defaults; the file is still written
  };
  for (const auto& c : cases) {
    auto r = invoke("set_output_settings", c.args);
    EXPECT_EQ(r.out, "null") << c.args;
    EXPECT_EQ(file("studio-live.json"), c.file) << c.args;
    // The file is removed after each case, so the next file comes only from that case's invoke.
    fs::remove(data() / "studio-live.json");
  }
  // A negative fps fails argument parsing and is answered with the parser's sentence.
  EXPECT_EQ(invoke("set_output_settings", R"({"fps":-1})").out,
            R"("invalid args `fps` for command `set_output_settings`: invalid value: integer `-1`, expected u32")");
}

TEST_F(CaptureCli, StartUpMergesAHandWrittenPicture) {
  fs::create_directories(data());
  std::ofstream(data() / "studio-live.json") << R"({"scene": "camera", "layout": "Side-By-Side", "microphone": true,
    "system_audio": false, "show_cursor": false, "hide_self": true, "camera_overlay": false, "codec": "hevc",
    "output_long_edge": 2000, "fps": 50, "high_quality": true, "display_id": 0, "window_id": 12,
    "regions": [[0, 0, 5000, 5000]], "bubble_display": 4, "unknown": {"kept": false}})";
  // From the hand-written file, display_id 0 and bubble_display 4 come back as null, and the array
  // region becomes an object. 2000 becomes 1920 and 50 becomes 60. The layout is kept as written,
  // and the unknown key is dropped.
  EXPECT_EQ(invoke("studio_picture").out,
            R"({"scene":"camera","layout":"Side-By-Side","microphone":true,"microphone_ids":[],"system_audio":false,)"
            R"("show_cursor":false,"hide_self":true,"exclude_apps":[],"display_id":null,"window_id":12,)"
            R"("camera_index":null,"camera_b_index":null,"regions":[{"x":0,"y":0,"width":5000,"height":5000}],)"
            R"("camera_overlay":false,"codec":"hevc","output_long_edge":1920,"fps":60,"high_quality":true,)"
            R"("bubble_display":null})");

  // A file without its codec is ignored whole: the defaults stand.
  std::ofstream(data() / "studio-live.json") << R"({"scene": "camera", "layout": "grid", "microphone": true,
    "system_audio": false, "show_cursor": false, "hide_self": true, "camera_overlay": false,
    "output_long_edge": 2560, "fps": 60, "high_quality": true})";
  // Only the start of the answer is checked: scene, layout and microphone are back at the
  // defaults.
  EXPECT_TRUE(invoke("studio_picture").out.starts_with(R"({"scene":"screen","layout":"pip","microphone":false,)"));
}

TEST_F(CaptureCli, RefusalSentences) {
  struct Case {
    const char* command;
    const char* args;
    const char* answer;
  } cases[] = {
      {"set_capture", R"({"layout":"diagonal"})", R"("unknown layout: diagonal")"},
      {"set_capture", R"({"codec":"H264"})", R"("unknown codec: H264")"},
      {"set_program", R"({"layout":"  "})", R"("unknown layout:   ")"},
      {"switch_scene", R"({"scene":"Screen"})", R"("unknown scene: Screen")"},
      {"set_source", R"({"kind":"Display","id":1})", R"("unknown source kind: Display")"},
      {"set_window_name", R"({"id":0,"name":"x"})", R"("Window id is missing.")"},
      {"set_window_name", R"({"id":1,"name":")" "12345678901234567890123456789012345678901234567890123456789012345678901234567890Z" R"("})",
       R"("Use 80 characters or fewer.")"},
      {"set_source_pin", R"({"kind":"window","id":0,"on":true})", R"("Source id is missing.")"},
      {"set_source_pin", R"({"kind":"camera","id":1,"on":true})", R"("Pin a window or a display.")"},
      {"window_thumbnail", R"({"id":4})", R"("unsupported: Window thumbnails need macOS.")"},
      {"set_window_name", R"({"id":1.5,"name":"x"})",
       R"("invalid args `id` for command `set_window_name`: invalid type: floating point `1.5`, expected u32")"},
      {"set_window_name", R"({"id":1})",
       R"("invalid args `name` for command `set_window_name`: command set_window_name missing required key name")"},
      {"list_sources", R"({"includePrivate":"yes"})",
       R"("invalid args `includePrivate` for command `list_sources`: invalid type: string \"yes\", expected a boolean")"},
  };
  // Every refusal exits with 1 and prints its sentence as a JSON string. The window name in these
  // cases is 81 characters long, one over the limit.
  for (const auto& c : cases) {
    auto r = invoke(c.command, c.args);
    EXPECT_EQ(r.code, 1) << c.command << " " << c.args;
    EXPECT_EQ(r.out, c.answer) << c.command << " " << c.args;
  }
  EXPECT_FALSE(fs::exists(data() / "studio-live.json")) << "no refusal writes the studio file";
  // Refused names and pins wrote their files neither.
  EXPECT_FALSE(fs::exists(data() / "window-names.json"));
  EXPECT_FALSE(fs::exists(data() / "source-pins.json"));
}

TEST_F(CaptureCli, TheCodecIsCheckedLastInOneSession) {
  // In one session, the refused codec did not undo the systemAudio change made in the same call.
  // The next valid codec call then writes both values to the file.
  auto answers = repl({R"(set_capture {"systemAudio":false,"codec":"hevc1"})", "studio_picture",
                       R"(set_capture {"codec":"hevc","restart":false})"});
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], R"({"ok":false,"error":"unknown codec: hevc1"})");
  EXPECT_NE(answers[1].find(R"("system_audio":false)"), std::string::npos) << "already in the live studio";
  EXPECT_EQ(answers[2], R"({"ok":true,"value":null})");
  EXPECT_NE(file("studio-live.json").find("\"system_audio\": false,"), std::string::npos);
  EXPECT_NE(file("studio-live.json").find("\"codec\": \"hevc\","), std::string::npos);
}

TEST_F(CaptureCli, EachChangeReachesTheStudioFile) {
  // Although the first call passes persist false, its changes reach the file by the end of the
  // session. " obs" duplicates "OBS" apart from spacing and case, and only "OBS" is kept. The
  // array region becomes an object, switch_scene answers the new scene, and
  // remember_capture_display fills in bubble_display.
  auto answers = repl({R"(set_capture {"layout":"Side-By-Side","microphoneIds":["mic-1"],"excludeApps":["OBS"," obs"],"persist":false})",
                       R"(set_program {"cameraIndex":2,"regions":[{"x":0,"y":0,"width":10000,"height":10000},[6600,5800,3000,3600]]})",
                       R"(set_source {"kind":"window","id":77})", R"(switch_scene {"scene":"camera"})",
                       R"(remember_capture_display {"displayId":3})"});
  EXPECT_EQ(answers, (std::vector<std::string>{R"({"ok":true,"value":null})", R"({"ok":true,"value":null})",
                                               R"({"ok":true,"value":null})", R"({"ok":true,"value":"camera"})",
                                               R"({"ok":true,"value":null})"}));
  EXPECT_EQ(file("studio-live.json"), R"({
  "scene": "camera",
  "layout": "Side-By-Side",
  "microphone": true,
  "microphone_ids": [
    "mic-1"
  ],
  "system_audio": true,
  "show_cursor": true,
  "hide_self": true,
  "exclude_apps": [
    "OBS"
  ],
  "display_id": null,
  "window_id": 77,
  "camera_index": 2,
  "camera_b_index": null,
  "regions": [
    {
      "x": 0,
      "y": 0,
      "width": 10000,
      "height": 10000
    },
    {
      "x": 6600,
      "y": 5800,
      "width": 3000,
      "height": 3600
    }
  ],
  "camera_overlay": true,
  "codec": "h264",
  "output_long_edge": 1920,
  "fps": 30,
  "high_quality": false,
  "bubble_display": 3
})");
}

TEST_F(CaptureCli, TheSettingsDefaultLayoutReachesTheStudioOncePerRevision) {
  // Storing a default layout is a settings change the studio takes in at its
  // next sync; a layout the studio itself chose marks the revision seen, so
  // the stored default does not override it.
  auto answers = repl({"sync_saved_studio {}", R"(set_default_layout {"layout":" Side-By-Side "})",
                       "sync_saved_studio {}", R"(set_capture {"layout":"grid","persist":false,"restart":false})",
                       "sync_saved_studio {}", R"(set_default_layout {"layout":"pip"})", "sync_saved_studio {}",
                       R"(set_capture {"layout":"three_way","restart":false})", "sync_saved_studio {}"});
  // Only answers whose value has a layout are collected. After the five syncs the list reads pip,
  // side-by-side, grid, pip, three_way: the studio's own grid survives the sync that follows it.
  std::vector<std::string> layouts;
  for (const auto& line : answers) {
    auto answer = json::parse(line);
    ASSERT_TRUE(answer && (*answer)["ok"] == json::Value(true)) << line;
    const json::Value& value = (*answer)["value"];
    if (const auto* layout = value.get("layout")) layouts.push_back(*layout->as_string());
  }
  EXPECT_EQ(layouts, (std::vector<std::string>{"pip", "side-by-side", "grid", "pip", "three_way"}));
  // After these calls the settings file holds revision 3.
  EXPECT_NE(file("settings.json").find(R"("layout_revision": 3,)"), std::string::npos) << file("settings.json");
}

TEST_F(CaptureCli, NamesAndPinsAreWrittenExactly) {
  // The name is trimmed and its inner line break becomes a space. Keys sort as strings, so "12"
  // comes before "3".
  EXPECT_EQ(invoke("set_window_name", R"({"id":12,"name":"  Slides\ndeck "})").out, "null");
  EXPECT_EQ(invoke("set_window_name", R"({"id":3,"name":"Notes"})").out, "null");
  EXPECT_EQ(file("window-names.json"), "{\n  \"names\": {\n    \"12\": \"Slides deck\",\n    \"3\": \"Notes\"\n  }\n}");
  // A blank name removes the window's entry instead of storing it.
  EXPECT_EQ(invoke("set_window_name", R"({"id":12,"name":" "})").out, "null");
  EXPECT_EQ(file("window-names.json"), "{\n  \"names\": {\n    \"3\": \"Notes\"\n  }\n}");

  EXPECT_EQ(invoke("set_display_name", R"({"id":10,"name":"Left"})").out, "null");
  // Display keys carry a "display:" prefix, sort as strings ("display:10" before "display:9"), and
  // the quotes in a name are escaped in the file.
  EXPECT_EQ(invoke("set_display_name", R"({"id":9,"name":"Right \"main\""})").out, "null");
  EXPECT_EQ(file("display-names.json"),
            "{\n  \"names\": {\n    \"display:10\": \"Left\",\n    \"display:9\": \"Right \\\"main\\\"\"\n  }\n}");

  // " Window " is trimmed and lowercased, and display id 0 is accepted here. Pins keep the order
  // they were added, a repeated pin is not added twice, and the answer is the pin's new state.
  EXPECT_EQ(invoke("set_source_pin", R"({"kind":" Window ","id":5,"on":true})").out, "true");
  EXPECT_EQ(invoke("set_source_pin", R"({"kind":"display","id":0,"on":true})").out, "true");
  EXPECT_EQ(invoke("set_source_pin", R"({"kind":"window","id":5,"on":true})").out, "true");
  EXPECT_EQ(file("source-pins.json"), "{\n  \"pins\": [\n    \"window:5\",\n    \"display:0\"\n  ]\n}");
  EXPECT_EQ(invoke("set_source_pin", R"({"kind":"window","id":5,"on":false})").out, "false");
  EXPECT_EQ(file("source-pins.json"), "{\n  \"pins\": [\n    \"display:0\"\n  ]\n}");
}

TEST_F(CaptureCli, PresetsCarryTheDisplayNames) {
  EXPECT_EQ(invoke("set_display_name", R"({"id":2,"name":"Desk"})").out, "null");
  // The saved preset carries the display names as they are at this moment.
  auto saved = json::parse(invoke("save_studio_preset", R"({"name":"Studio"})").out);
  ASSERT_TRUE(saved);
  EXPECT_EQ(json::to_compact((*saved)["preset"]["displayNames"]), R"({"display:2":"Desk"})");
  std::string id = *(*saved)["preset"]["id"].as_string();

  EXPECT_EQ(invoke("set_display_name", R"({"id":2,"name":" "})").out, "null");
  EXPECT_EQ(invoke("set_display_name", R"({"id":3,"name":"Side"})").out, "null");
  // Applying the preset brings back Desk for display 2, and Side, which was named after the save,
  // stays too.
  EXPECT_EQ(invoke("apply_studio_preset", R"({"id":")" + id + R"("})").code, 0);
  EXPECT_EQ(file("display-names.json"),
            "{\n  \"names\": {\n    \"display:2\": \"Desk\",\n    \"display:3\": \"Side\"\n  }\n}");
}

TEST_F(CaptureCli, CameraPinningIsWrittenToTheSettings) {
  // In one session a second pin, to camera 5, still answers 3, and the selection stays 3.
  auto answers = repl({R"(pin_camera {"index":3})", R"(pin_camera {"index":5})", "selected_camera"});
  EXPECT_EQ(answers, (std::vector<std::string>{R"({"ok":true,"value":3})", R"({"ok":true,"value":3})",
                                               R"({"ok":true,"value":3})"}));
  EXPECT_NE(file("settings.json").find("\"camera_index\": 3"), std::string::npos) << file("settings.json");
  // The next start takes the remembered camera.
  EXPECT_EQ(invoke("selected_camera").out, "3");
  // A null index answers the resulting scene and clears the stored camera.
  EXPECT_EQ(invoke("set_camera", R"({"index":null})").out, R"("screen_and_camera")");
  EXPECT_NE(file("settings.json").find("\"camera_index\": null"), std::string::npos) << file("settings.json");
}

TEST_F(CaptureCli, ListingWithoutADisplayOrWithAnEmptyWaylandVariable) {
  auto r = invoke("list_sources");
  EXPECT_EQ(r.code, 1);
  // With neither display variable set, the listing is refused as unsupported and exits with 1.
  EXPECT_EQ(r.out, R"("unsupported: Linux source listing needs an XDG desktop portal ScreenCast session or an X11 DISPLAY")");

  EXPECT_EQ(invoke("set_display_name", R"({"id":0,"name":"Portal"})").out, "null");
  // With WAYLAND_DISPLAY set but empty, the listing offers one portal display with id 0 and
  // unknown size, carrying the alias stored for display 0. includePrivate accepts null.
  r = invoke("list_sources", R"({"includePrivate":null})", {{"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            R"({"sources":[{"id":0,"label":"XDG desktop portal screen","kind":"display","width":0,"height":0,)"
            R"("alias":"Portal","pinned":false}],"auto":"Auto · XDG desktop portal screen","auto_display_id":0})");
}

// A private X server for one test.
class Xvfb {
 public:
  // Tries displays :91 to :139 and skips any with a lock file or socket. Once a spawn succeeds the
  // search ends, and the wait for the new socket lasts at most 100 × 50 ms = 5 s.
  Xvfb() {
    for (int n = 91; n < 140 && pid_ <= 0; ++n) {
      if (fs::exists(fmt::format("/tmp/.X{}-lock", n)) || fs::exists(fmt::format("/tmp/.X11-unix/X{}", n))) continue;
      display_ = fmt::format(":{}", n);
      std::vector<std::string> args{"Xvfb", display_, "-screen", "0", "1280x720x24", "-nolisten", "tcp"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (::posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
      for (int i = 0; i < 100 && pid_ > 0; ++i) {
        if (fs::exists(fmt::format("/tmp/.X11-unix/X{}", n))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  }
  // Stops the server and waits for it, so the child process does not outlive the test.
  ~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // Copying is deleted, so each started server is stopped once.
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  [[nodiscard]] bool running() const { return pid_ > 0; }
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST_F(CaptureCli, ListingUnderARealXDisplayAsksXdpyinfo) {
  Xvfb x;
  ASSERT_TRUE(x.running());
  EXPECT_EQ(invoke("set_source_pin", R"({"kind":"display","id":0,"on":true})").out, "true");
  auto r = invoke("list_sources", "{}", {{"DISPLAY", x.display()}});
  EXPECT_EQ(r.code, 0);
  // The size 1280×720 is the screen given to Xvfb, and the pin set above shows as pinned. There is
  // no alias key because no name was stored in this test.
  EXPECT_EQ(r.out, fmt::format(R"({{"sources":[{{"id":0,"label":"X11 {0}","kind":"display","width":1280,)"
                               R"("height":720,"pinned":true}}],"auto":"Auto · X11 {0}","auto_display_id":0}})",
                               x.display()));

  // A display that is gone leaves the size unknown; the listing still answers.
  r = invoke("list_sources", "{}", {{"DISPLAY", ":139"}});
  EXPECT_EQ(r.code, 0);
  // Only this part is checked: the label names the display and both sizes are 0.
  EXPECT_NE(r.out.find(R"("label":"X11 :139","kind":"display","width":0,"height":0)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace corv::testing
