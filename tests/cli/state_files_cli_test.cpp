// The program's own state files as several `corvanta invoke` processes change
// them at once (the window and the command line do this for real), as they
// are found damaged, as they are found too large, and as they cannot be
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/process.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "../support/repl_session.hpp"

namespace {

namespace fs = std::filesystem;
using corv::json::Value;

class StateFilesCli : public ::testing::Test {
 protected:
  corv::process::Result invoke(const std::string& name, const std::string& args) const {
    auto r = corv::process::run(program(name, args));
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? *r : corv::process::Result{};
  }

  fs::path data(std::string_view name) const { return home_ / ".corvanta" / name; }

  corv::process::Command program(const std::string& name, const std::string& args) const {
    return corv::process::Command{.program = CORVANTA_BIN, .args = {"invoke", name, args},
                                  .timeout = std::chrono::seconds(120),
                                  .env = {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}}};
  }

  Value document(std::string_view name) const {
    auto bytes = corv::read_file(data(name));
    if (!bytes) return Value();
    return corv::json::parse(*bytes).value_or(Value());
  }

  static std::size_t count(const Value& v) {
    if (const auto* a = v.as_array()) return a->size();
    if (const auto* o = v.as_object()) return o->size();
    return 0;
  }

  corv::test_support::TempFolder temp_{"corv-state-cli"};
  fs::path home_ = temp_.path();
};

struct RaceCase {
  const char* command;
  std::function<std::string(int)> args;  // the call of writer i, each changing its own entry
  int calls;
  const char* file;
  std::function<std::size_t(const Value&)> kept;  // how many of the calls the file holds
};

// Parallel writers of one file each answer success, and each one's change is
// in the file afterwards: none overwrote another's with what it read before.
TEST_F(StateFilesCli, ParallelWritersKeepEveryChange) {
  auto member = [this](const char* key) { return [this, key](const Value& v) { return count(v[key]); }; };
  // How many of the named fields of the studio picture differ from their
  // values of a fresh studio.
  auto changed_fields = [](std::vector<std::pair<const char*, Value>> fresh) {
    return [fresh = std::move(fresh)](const Value& v) {
      std::size_t changed = 0;
      for (const auto& [key, value] : fresh) changed += v[key] != Value() && v[key] != value;
      return changed;
    };
  };
  // A take the editor splits; its length is given, as nothing can measure it.
  ASSERT_TRUE(corv::create_folders(data("")));
  ASSERT_TRUE(corv::create_folders(home_ / "no-programs"));
  ASSERT_TRUE(corv::write_file_atomic(data("take.mp4"), "not really a video"));
  const std::string take = corv::json::to_compact(data("take.mp4").string());
  const std::vector<RaceCase> cases{
      // Every split cuts the one clip at a time of its own.
      {"editor_take",
       [&](int i) {
         return fmt::format(R"({{"path":{},"action":"split","payload":{{"atMs":{},"durationMs":3000}}}})", take,
                            100 * (i + 1));
       },
       10, "take.editor.json", [](const Value& v) { return count(v["timeline"]["clips"]) - 1; }},
      // Three capture settings and three output settings of one studio file,
      // each writer changing one of each.
      {"set_capture",
       [](int i) {
         static const char* settings[] = {R"({"systemAudio":false})", R"({"showCursor":false})", R"({"codec":"hevc"})"};
         return std::string(settings[i]);
       },
       3, "studio-live.json",
       changed_fields({{"system_audio", Value(true)}, {"show_cursor", Value(true)}, {"codec", Value("h264")}})},
      {"set_output_settings",
       [](int i) {
         static const char* settings[] = {R"({"longEdge":2560})", R"({"fps":60})", R"({"highQuality":true})"};
         return std::string(settings[i]);
       },
       3, "studio-live.json",
       changed_fields({{"output_long_edge", Value::from_u64(1920)},
                       {"fps", Value::from_u64(30)},
                       {"high_quality", Value(false)}})},
      {"set_display_name", [](int i) { return fmt::format(R"({{"id":{},"name":"Display {}"}})", i + 1, i); }, 20,
       "display-names.json", member("names")},
      {"set_window_name", [](int i) { return fmt::format(R"({{"id":{},"name":"Window {}"}})", i + 1, i); }, 20,
       "window-names.json", member("names")},
      {"set_source_pin", [](int i) { return fmt::format(R"({{"kind":"window","id":{},"on":true}})", i + 1); }, 20,
       "source-pins.json", member("pins")},
      {"set_camera_bubble", [](int i) { return fmt::format(R"({{"bubble":{{"display_id":{},"x":0.25}}}})", i + 1); },
       20, "camera-bubbles.json", [this](const Value& v) { return count(v); }},
      // Remembering is switched on first, with display 100's place.
      {"store_layout_bubble",
       [](int i) { return fmt::format(R"({{"displayId":{},"layout":"smart","x":0.5,"y":0.5}})", i + 1); }, 20,
       "bubble-layout-positions.json", [this](const Value& v) { return count(v["slots"]) - 1; }},
      // One field each: only seven fields exist.
      {"save_publish_credentials",
       [](int i) {
         static const char* fields[] = {"youtubeClientId", "youtubeClientSecret", "youtubeRefreshToken", "xApiKey",
                                        "xApiSecret",      "xAccessToken",        "xAccessTokenSecret"};
         return fmt::format(R"({{"credentials":{{"{}":"value {}"}}}})", fields[i], i);
       },
       7, "publish-credentials.json",
       [](const Value& v) {
         std::size_t set = 0;
         if (const auto* o = v.as_object())
           for (const auto& [key, value] : *o) set += value.as_string() && !value.as_string()->empty();
         return set;
       }},
      {"save_stream_preset",
       [](int i) { return fmt::format(R"({{"name":"Destination {}","url":"rtmp://host{}.example/live"}})", i, i); },
       20, "stream-presets.json",
       [this](const Value& v) {
         // Every destination kept, each under an id of its own.
         std::set<std::string> ids;
         if (const auto* a = v.as_array())
           for (const auto& p : *a)
             if (const auto* id = p["id"].as_string()) ids.insert(*id);
         return ids.size() == count(v) ? ids.size() : 0;
       }},
      // Each call raises the layout revision of settings.json by one.
      {"set_default_layout", [](int) { return std::string(R"({"layout":"smart"})"); }, 20, "settings.json",
       [](const Value& v) { return static_cast<std::size_t>(v["layout_revision"].as_u64().value_or(0)); }},
  };
  ASSERT_EQ(invoke("set_remember_bubble_layouts", R"({"on":true,"displayId":100,"layout":"smart","x":0.1,"y":0.1})")
                .exit_code,
            0);
  // Writer i is one program (a repl) making the i-th call of every case in
  // turn, so each file has up to 20 programs writing it at once; a start per
  // call would cost minutes under the sanitizer.
  int writers = 0;
  for (const auto& c : cases) writers = std::max(writers, c.calls);
  std::vector<corv::process::Result> results(static_cast<std::size_t>(writers));
  {
    std::vector<std::jthread> callers;
    for (int i = 0; i < writers; ++i)
      callers.emplace_back([&, i] {
        std::string lines;
        for (const auto& c : cases)
          if (i < c.calls) lines += fmt::format("{} {}\n", c.command, c.args(i));
        // No media program runs for the take: there is no ffprobe to find,
        // and the ffmpeg given fails at once.
        corv::process::Command cmd{.program = CORVANTA_BIN, .args = {"repl"}, .stdin_data = lines,
                                   .timeout = std::chrono::seconds(120),
                                   .env = {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"},
                                           {"PATH", (home_ / "no-programs").string()}, {"FFMPEG_PATH", "/bin/false"}}};
        auto r = corv::process::run(cmd);
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        if (r) results[static_cast<std::size_t>(i)] = *r;
      });
  }
  for (int i = 0; i < writers; ++i) {
    const auto& r = results[static_cast<std::size_t>(i)];
    EXPECT_EQ(r.exit_code, 0) << "writer " << i << ": " << r.err;
    std::size_t answered = 0;
    for (std::size_t at = 0, end; at < r.out.size(); at = end + 1) {
      end = r.out.find('\n', at);
      if (end == std::string::npos) end = r.out.size();
      std::string_view line(r.out.data() + at, end - at);
      if (!line.starts_with("{\"ok\":")) continue;
      ++answered;
      EXPECT_TRUE(line.starts_with("{\"ok\":true")) << "writer " << i << ": " << line;
    }
    std::size_t asked = 0;
    for (const auto& c : cases) asked += i < c.calls;
    EXPECT_EQ(answered, asked) << "writer " << i << ": " << r.out;
  }
  for (const auto& c : cases) EXPECT_EQ(c.kept(document(c.file)), static_cast<std::size_t>(c.calls)) << c.command;
}

// A running program (the window, or here a repl) acts on what another
// process stored in the studio file since it started, and its own next save
// keeps that change.
TEST_F(StateFilesCli, ARunningProgramKeepsAnOutsideChangeOfTheStudio) {
  auto repl = corv::testing::ReplSession::start(CORVANTA_BIN, {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}});
  ASSERT_TRUE(repl) << repl.error();
  const std::string done = R"({"ok":true,"value":null})";
  ASSERT_EQ(repl->call("set_output_settings", R"({"fps":60})"), done);

  ASSERT_EQ(invoke("set_capture", R"({"codec":"hevc"})").exit_code, 0);
  ASSERT_EQ(invoke("switch_scene", R"({"scene":"camera"})").exit_code, 0);
  // The camera goes over the screen only in a screen scene: the scene it acts
  // on is the stored one.
  EXPECT_EQ(repl->call("set_camera_enabled", R"({"enabled":true})"), R"({"ok":true,"value":"camera"})");
  EXPECT_EQ(repl->call("set_output_settings", R"({"highQuality":true})"), done);

  auto saved = document("studio-live.json");
  auto text = [](const Value& v) { return corv::json::to_compact(v); };
  EXPECT_EQ(text(saved["codec"]), R"("hevc")");
  EXPECT_EQ(text(saved["scene"]), R"("camera")");
  EXPECT_EQ(text(saved["fps"]), "60");
  EXPECT_EQ(text(saved["high_quality"]), "true");
  auto answered = corv::json::parse(repl->call("studio_picture")).value_or(Value());
  EXPECT_EQ(text(answered["value"]["codec"]), R"("hevc")");
}

// A write of the studio file that fails is answered with the writer's
// sentence, naming the file, and the file stays as it was. The fixture for a
// full disk works without privileges: a file size limit of 0 (with SIGXFSZ
// ignored) makes every write into a file fail, as a full disk does, while the
// answer still reaches the test through a pipe.
TEST_F(StateFilesCli, AFailedWriteOfTheStudioFileIsAnswered) {
  ASSERT_EQ(invoke("set_capture", R"({"codec":"hevc"})").exit_code, 0);
  const auto before = corv::read_file(data("studio-live.json"));
  ASSERT_TRUE(before);
  const std::vector<std::pair<std::string, std::string>> writers{
      {"set_capture", R"({"systemAudio":false})"},
      {"set_output_settings", R"({"fps":60})"},
      {"switch_scene", R"({"scene":"camera"})"},
      {"set_source", R"({"kind":"display","id":2})"},
      {"set_camera", R"({"index":1})"},
      {"set_camera_enabled", R"({"enabled":true})"},
      {"set_program", R"({"layout":"grid"})"},
      {"start_recording", R"({"fps":60})"},
  };
  for (const auto& [name, args] : writers) {
    auto cmd = program(name, args);
    cmd.args.insert(cmd.args.begin(), {"-c", R"(trap '' XFSZ; ulimit -f 0; exec "$@")", "sh", cmd.program});
    cmd.program = "/bin/sh";
    auto r = corv::process::run(cmd);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->exit_code, 1) << name << ": " << r->out << r->err;
    auto answer = corv::json::parse(r->out).value_or(Value());
    const std::string sentence = answer.as_string() ? *answer.as_string() : r->out;
    EXPECT_TRUE(sentence.starts_with(data("studio-live.json").string() + ": ")) << name << ": " << sentence;
    EXPECT_NE(sentence.find("File too large"), std::string::npos) << name << ": " << sentence;
    EXPECT_EQ(corv::read_file(data("studio-live.json")), before) << name;
  }
}

struct DamagedCase {
  const char* file;
  const char* command;
  const char* args;
};

// A state file that does not read is kept byte for byte as NAME.damaged
// before a writer replaces it.
TEST_F(StateFilesCli, ADamagedFileIsKeptBeforeAWriterReplacesIt) {
  const std::vector<DamagedCase> cases{
      {"update-prefs.json", "set_update_prefs", R"({"autoCheck":true,"autoDownload":false})"},
      {"camera-bubbles.json", "set_camera_bubble", R"({"bubble":{"display_id":1,"x":0.5}})"},
      {"camera-shape-settings.json", "set_shape_look",
       R"({"change":{"display_id":1,"shape":"circle","field":"crop","value":0.5}})"},
      {"bubble-layout-positions.json", "set_remember_bubble_layouts",
       R"({"on":true,"displayId":1,"layout":"smart","x":0.5,"y":0.5})"},
      {"display-names.json", "set_display_name", R"({"id":1,"name":"Left"})"},
      {"source-pins.json", "set_source_pin", R"({"kind":"display","id":1,"on":true})"},
      {"studio-live.json", "set_output_settings", R"({"fps":60})"},
      {"preview-match.json", "set_preview_match", R"({"matches":true,"sentence":"Same picture."})"},
  };
  const std::string damaged = "{\"half\": [1, 2\n\xff";
  ASSERT_TRUE(corv::create_folders(data("")));
  for (const auto& c : cases) {
    std::ofstream(data(c.file), std::ios::binary) << damaged;
    auto r = invoke(c.command, c.args);
    EXPECT_EQ(r.exit_code, 0) << c.command << ": " << r.out << r.err;
    auto copy = data(std::string(c.file) + ".damaged");
    EXPECT_EQ(corv::read_file(copy).value_or("<none>"), damaged) << c.file;
    auto now = corv::read_file(data(c.file)).value_or(damaged);
    EXPECT_NE(now, damaged) << c.file << " was not replaced";
    EXPECT_TRUE(corv::json::parse(now)) << c.file << ": " << now;
  }
}

// A settings.json over 16 MiB is refused unread. Commands that need nothing
// of it go on; those that need the library folder it names, and every change
// of it, answer why and how to mend it instead of using the default folder;
// the file stays as it was until the folder is chosen again, which moves it
// aside whole.
TEST_F(StateFilesCli, ASettingsFileOverTheLimitIsRefusedUntilTheFolderIsChosenAgain) {
  ASSERT_TRUE(corv::create_folders(data("")));
  const std::string big = R"({"folder":")" + std::string((16u << 20) - 8, 'a') + R"("})";
  std::ofstream(data("settings.json"), std::ios::binary) << big;

  auto support = invoke("capture_support", "{}");
  EXPECT_EQ(support.exit_code, 0) << support.err;
  const std::pair<std::string, std::string> refused[] = {
      {"storage_status", "{}"},
      {"list_library", "{}"},
      {"list_categories", "{}"},
      {"studio_catalog", R"({"action":"get"})"},
      {"studio_catalog", R"({"action":"settings_set","payload":{"cameraDefault":"Cam"}})"},
      {"take_media_url", fmt::format(R"({{"path":"{}"}})", data("take.mp4").string())},
      {"set_default_layout", R"({"layout":"smart"})"},
  };
  for (const auto& [command, args] : refused) {
    auto answer = invoke(command, args);
    EXPECT_EQ(answer.exit_code, 1) << command << " " << args;
    EXPECT_EQ(answer.out,
              "\"settings.json is larger than 16 MiB. Choosing the recording folder again under Settings replaces "
              "it.\"\n")
        << command << " " << args;
  }
  EXPECT_TRUE(corv::read_file(data("settings.json")) == big) << "the file was changed";
  EXPECT_FALSE(fs::exists(data("settings.json.damaged")));
  EXPECT_FALSE(fs::exists(data("studio-catalog.json"))) << "the default folder stood in for the stored one";

  auto chosen = invoke("set_storage_folder", fmt::format(R"({{"folder":"{}"}})", (home_ / "takes").string()));
  EXPECT_EQ(chosen.exit_code, 0) << chosen.out;
  EXPECT_TRUE(corv::read_file(data("settings.json.damaged")) == big) << "the file was not kept whole";
  EXPECT_NE(corv::read_file(data("settings.json")).value_or("").find((home_ / "takes").string()), std::string::npos);
}

}  // namespace
