// The take export and studio command wrappers: how their arguments are read,
// and that a render runs off the delivering thread while other commands go on
// answering.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "corv/base/fs.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/task_runtime.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "corv/ipc/families.hpp"
#include "corv/ipc/null_app_for_tests.hpp"

namespace corv::shell {
namespace {

namespace fs = std::filesystem;

// Builds a session rooted in a temporary home and registers the export, studio and take commands
// in one table. Async commands run on tasks_. context_ refers to session_, app_ and tasks_, which
// are declared before it and so built first.
class ExportCommands : public ::testing::Test {
 protected:
  ExportCommands()
      : home_(temp_.path()),
        session_(desktop::AppPaths::under(home_), desktop::StudioState{}, home_ / ".corvanta", std::nullopt),
        context_{session_, app_, tasks_} {
    fs::create_directories(home_ / "takes");
    register_export_commands(d_);
    register_studio_commands(d_);
    register_take_commands(d_);
  }
  // Joining the pool first keeps a running command from outliving the session, context and table
  // it uses.
  ~ExportCommands() override { tasks_.join(); }

  // Through the fixture's session, or through `context` when given.
  std::future<Reply> start(std::string command, std::string_view args, CommandContext* context = nullptr) {
    // The promise is shared with the reply callback, which can run on a pool thread after start
    // returns. Only the future is handed back.
    auto answered = std::make_shared<std::promise<Reply>>();
    auto answer = answered->get_future();
    Invocation inv{std::move(command), *json::parse(args), false, [answered](Reply r) { answered->set_value(std::move(r)); }};
    d_.invoke(std::move(inv), context ? *context : context_);
    return answer;
  }
  // Blocks until the command replies. An error comes back as "error: " plus its text, so answers
  // compare as one string.
  std::string call(std::string command, std::string_view args) {
    auto reply = start(std::move(command), args).get();
    return reply.ok ? reply.json : "error: " + reply.error;
  }
  // The doubled braces are literal ones for fmt, so `,"timeMs":1` gives
  // {"path":"<take>","timeMs":1}.
  std::string take_args(std::string_view rest = "") {
    return fmt::format(R"({{"path":{}{}}})", json::to_compact(take_.string()), rest);
  }

  test_support::TempFolder temp_{"corv-export-commands"};
  fs::path home_;
  fs::path take_ = home_ / "takes" / "demo.mp4";
  NullApp app_;
  TaskRuntime tasks_{2, 2};
  AppSession session_;
  CommandContext context_;
  CommandTable d_;
};

// Each case is answered from its arguments, or from a missing project or take, before any render
// or write. 1e39 is beyond a float's range. In remove_take_zoom a null id counts as absent and the
// unknown "magnitude" key is ignored.
TEST_F(ExportCommands, ArgumentsAreReadBeforeAnyWork) {
  // The take has to exist so the checks after its path are reached.
  ASSERT_TRUE(write_file_atomic(take_, "x"));
  ASSERT_TRUE(project::save_take_click_events(take_, {{"a", 500, 1, 2, 0, 0, "single", std::nullopt, std::nullopt}}));
  struct Case {
    std::string command;
    std::string args;
    std::string answer;
  };
  const Case cases[] = {
      {"apply_take_zoom", take_args(R"(,"timeMs":-1)"),
       "error: invalid args `timeMs` for command `apply_take_zoom`: invalid value: integer `-1`, expected u64"},
      {"apply_take_zoom", take_args(R"(,"timeMs":1.5)"),
       "error: invalid args `timeMs` for command `apply_take_zoom`: invalid type: floating point `1.5`, expected u64"},
      {"apply_take_zoom", take_args(R"(,"id":"a","magnitude":1e39)"), "error: magnitude has to be a number"},
      {"apply_take_zoom", take_args(), "error: name the click with an id or a time"},
      {"remove_take_zoom", take_args(R"(,"id":null,"timeMs":400,"magnitude":"ignored")"),
       R"([{"id":"a","time_ms":500,"x":1,"y":2,"display_id":0,"button":0,"kind":"single"}])"},
      {"save_take_events", R"({"path":"/nowhere.mp4","events":{}})", "error: events have to be a list"},
      {"save_take_events", R"({"path":"/nowhere.mp4","events":null})", "error: events have to be a list"},
      {"save_take_clips", take_args(R"(,"clips":[])"), "error: the edit needs at least one clip"},
      {"save_take_clips", take_args(R"(,"clips":[{"id":"c","startMs":0,"endMs":100}])"), "null"},
      {"export_take", R"({"path":"/nowhere.mp4","clips":[]})", "error: that take is not on disk"},
      {"take_motion_spec", R"({"path":"/"})", "error: that take is not on disk"},
      {"studio_motion_contact", R"({"format":"16:9","width":-1,"height":2})",
       "error: invalid args `width` for command `studio_motion_contact`: invalid value: integer `-1`, expected u32"},
      {"studio_motion_contact", R"({"format":"16:9","width":4294967296,"height":2})",
       "error: invalid args `width` for command `studio_motion_contact`: invalid value: integer `4294967296`, "
       "expected u32"},
      {"studio_motion_contact", R"({"format":"16:9","width":0,"height":2})", "error: no project is open"},
      {"studio_set_zoom", R"({"ids":["a"],"enabled":"true"})",
       "error: invalid args `enabled` for command `studio_set_zoom`: invalid type: string \"true\", expected a "
       "boolean"},
      {"studio_set_zoom_length", R"({"id":"a","durationMs":500})",
       "error: invalid args `easing` for command `studio_set_zoom_length`: command studio_set_zoom_length missing "
       "required key easing"},
      {"studio_set_bubble", R"({"id":"b","x":1,"y":0,"size":0.2,"shape":"square"})", "error: no project is open"},
      {"studio_set_bubble", R"({"id":"b","x":null,"y":0,"size":0.2,"shape":"square"})",
       "error: invalid args `x` for command `studio_set_bubble`: invalid type: null, expected f64"},
      {"studio_set_selection_zoom_length", R"({"ids":[],"durationMs":500,"easing":"linear"})",
       "error: no project is open"},
      {"studio_timeline", "{}", "null"},
      {"studio_export_mix", "{}", "error: no project is open"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.answer) << c.command << " " << c.args;
}

// A script stands in for ffmpeg: it sleeps 3 s, logs to stderr and fails. The export runs through
// a second session that uses it, while other commands go through the fixture's session.
TEST_F(ExportCommands, OtherCommandsAnswerWhileARenderRuns) {
  ASSERT_TRUE(write_file_atomic(take_, "x"));
  auto slow = home_ / "slow-ffmpeg";
  // The last line is blank, so the reported error has to skip back to "the last line".
  std::ofstream(slow) << "#!/bin/sh\nsleep 3\necho 'first line' >&2\necho 'the last line' >&2\necho '  ' >&2\nexit 1\n";
  ::chmod(slow.c_str(), 0755);
  AppSession slow_session(desktop::AppPaths::under(home_), desktop::StudioState{}, home_ / ".corvanta", std::nullopt,
                          {}, capture::make_platform_capture_backend(), desktop::AppTools{.ffmpeg = slow.string()});
  CommandContext slow_context{slow_session, app_, tasks_};

  auto began = std::chrono::steady_clock::now();
  auto render = start("export_take", take_args(R"(,"clips":[{"id":"c","start_ms":0,"end_ms":100}])"), &slow_context);
  EXPECT_EQ(call("take_motion_spec", take_args()), "error: this take has no recorded clicks");
  EXPECT_EQ(call("studio_timeline", "{}"), "null");
  // Under 2 s shows the other commands did not wait on the 3 s render.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
  // A zero wait that times out shows the render was still running.
  EXPECT_EQ(render.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  auto reply = render.get();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "the last line");
  EXPECT_FALSE(fs::exists(home_ / "takes" / "demo-export.mp4"));
  // Neither a hidden render folder nor a hidden file is left in "takes".
  for (const auto& e : fs::directory_iterator(home_ / "takes"))
    EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
}

}  // namespace
}  // namespace corv::shell
