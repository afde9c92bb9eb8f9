// Drives the real program without a display, against a fresh home folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/process.hpp"
#include "corv/test_support/temp_folder.hpp"

#include "../support/repl_session.hpp"

namespace {

// Runs the program with the test's own home and no colour, feeding optional standard input.
class Cli : public ::testing::Test {
 protected:
  corv::process::Result run(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
    corv::process::Command cmd{.program = CORVANTA_BIN, .args = std::move(args), .stdin_data = std::move(input),
                               .timeout = std::chrono::seconds(60),
                               .env = {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}}};
    auto r = corv::process::run(cmd);
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    // A process that could not be run fails the test and yields a default Result so callers can
    // still compare.
    return r ? *r : corv::process::Result{};
  }

  corv::test_support::TempFolder temp_{"corv-cli"};
  std::filesystem::path home_ = temp_.path();
};

// One invoke request: command name, argument text, expected exit code and expected output without
// its line feed.
struct InvokeCase {
  const char* name;
  const char* args;
  int code;
  const char* out;
};

// Every answer is one JSON line: exit 0 prints the value, exit 1 a quoted sentence; unknown
// argument keys are ignored, and a wrong type names the key and the type expected.
TEST_F(Cli, InvokeAnswersExactly) {
  const InvokeCase cases[] = {
      {"capture_support", "{}", 0, R"({"hide_self":true,"hevc":true,"project":false,"wayland":false})"},
      {"screen_capture_access", R"({"ignored":1})", 0,
       R"({"platform":"windows","granted":null,"screen_capture":"unsupported"})"},
      {"request_screen_capture_access", "{}", 1, R"("Screen Recording permission is only on macOS.")"},
      {"open_screen_recording_settings", "{}", 1, R"("Screen Recording settings are only on macOS.")"},
      {"permission_request", R"({"id":"screen-recording"})", 1, R"("Screen Recording permission is only on macOS.")"},
      {"permission_request", R"({"id":"mic"})", 1, R"("Microphone permission is only on macOS.")"},
      {"permission_request", R"({"id":"input_monitoring"})", 1, R"("Input Monitoring permission is only on macOS.")"},
      {"permission_request", R"({"id":"Camera"})", 1, R"("unknown permission Camera")"},
      {"permission_request", R"({"id":7})", 1,
       R"("invalid args `id` for command `permission_request`: invalid type: integer `7`, expected a string")"},
      {"list_cameras", "{}", 0, "[]"},
      {"list_microphones", "{}", 0, "[]"},
      {"choose_storage_folder", R"({"x":1})", 1, R"("Type the folder path. This system has no folder picker.")"},
      {"camera_bubble_frame", R"({"seen":0})", 0, "null"},
      {"camera_bubble_frame", "{}", 1,
       R"("invalid args `seen` for command `camera_bubble_frame`: command camera_bubble_frame missing required key seen")"},
      {"preview_frame", R"({"seen":12345})", 0,
       R"({"generation":0,"jpeg":"","unavailable":true,"note":null,"waiting":false,"needsShare":false,"sharedSource":null,"cameraNote":null})"},
      {"ui_build_error", "{}", 0, "null"},
      {"ack_quit", "{}", 0, "null"},
      {"LIST_LIBRARY", "{}", 1, R"("Command LIST_LIBRARY not found")"},
      {"app_window_rendered", R"({"rendered":"yes","reason":""})", 1,
       R"("invalid args `rendered` for command `app_window_rendered`: invalid type: string \"yes\", expected a boolean")"},
  };
  for (const auto& c : cases) {
    auto r = run({"invoke", c.name, c.args});
    EXPECT_EQ(r.exit_code, c.code) << c.name << " " << c.args;
    // The expected text gets the single line feed that ends each answer.
    EXPECT_EQ(r.out, std::string(c.out) + "\n") << c.name << " " << c.args;
  }
  // permission_status runs without arguments; only its first 75 characters, up to the rows key,
  // are compared.
  auto r = run({"invoke", "permission_status"});
  EXPECT_EQ(r.out.substr(0, 75), R"({"platform":"windows","granted":null,"screen_capture":"unsupported","rows":)");
}

// The window status file is written only by app_window_rendered and survives other commands and a
// repl session.
TEST_F(Cli, WindowStatusFromThePage) {
  const auto status = home_ / ".corvanta" / "app-window.json";
  EXPECT_EQ(run({"invoke", "capture_support"}).exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(status)) << "only the window writes its status";
  // The .corvanta folder is created with owner-only permissions.
  EXPECT_EQ(std::filesystem::status(home_ / ".corvanta").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // A running window's status outlives commands run beside it.
  EXPECT_EQ(run({"invoke", "app_window_rendered", R"({"rendered":true,"reason":""})"}).out, "null\n");
  EXPECT_EQ(run({"invoke", "capture_support"}).exit_code, 0);
  EXPECT_EQ(run({"repl"}, "capture_support\n").exit_code, 0);
  EXPECT_EQ(corv::read_file(status).value_or(""), R"({"reason":"","rendered":true})");
  // The reason is trimmed and cut at its first line break, so "  boom\r\nsecond" is stored as
  // "boom".
  auto r = run({"invoke", "app_window_rendered", R"({"rendered":false,"reason":"  boom\r\nsecond"})"});
  EXPECT_EQ(r.out, "null\n");
  EXPECT_EQ(corv::read_file(home_ / ".corvanta" / "app-window.json").value_or(""),
            R"({"reason":"boom","rendered":false})");
}

// Six input lines give five answers: the blank line is skipped, and a malformed argument or an
// unknown name is answered with an error without ending the session.
TEST_F(Cli, ReplAnswersLineByLine) {
  auto r = run({"repl"},
               "capture_support\n"
               "\n"
               "permission_request {\"id\":\"camera\"}\n"
               "app_window_rendered {\"rendered\":true\n"
               "nope {}\n"
               "ui_build_error {}\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "{\"ok\":true,\"value\":{\"hide_self\":true,\"hevc\":true,\"project\":false,\"wayland\":false}}\n"
            "{\"ok\":false,\"error\":\"Camera permission is only on macOS.\"}\n"
            "{\"ok\":false,\"error\":\"the arguments are not JSON: EOF while parsing an object at line 1 column 16\"}\n"
            "{\"ok\":false,\"error\":\"Command nope not found\"}\n"
            "{\"ok\":true,\"value\":null}\n");
}

// A command name that is not UTF-8 is quoted with U+FFFD in its place, so
// every line printed is JSON.
TEST_F(Cli, AnUnknownNameThatIsNotUtf8IsAnsweredAsJson) {
  // Two bytes that are not UTF-8 each come back as one U+FFFD.
  const std::string name = "list\xFF\xC3_library";
  auto invoked = run({"invoke", name, "{}"});
  EXPECT_EQ(invoked.exit_code, 1);
  EXPECT_EQ(invoked.out, "\"Command list\xEF\xBF\xBD\xEF\xBF\xBD_library not found\"\n");
  auto repl = run({"repl"}, name + " {}\ncapture_support\n");
  EXPECT_EQ(repl.out.substr(0, repl.out.find('\n') + 1),
            "{\"ok\":false,\"error\":\"Command list\xEF\xBF\xBD\xEF\xBF\xBD_library not found\"}\n");
  std::istringstream lines(repl.out);
  // Every line of the repl output, the one after the bad name included, parses as JSON.
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(corv::json::parse(line)) << line;
}

// finish_quit ends the session after its own answer, so the next line is never answered.
TEST_F(Cli, ReplEndsAfterFinishQuit) {
  auto r = run({"repl"}, "finish_quit\ncapture_support\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "{\"ok\":true,\"value\":null}\n");
}

// A quick command pays only for what it uses: the libraries of the network,
// the digests, update signatures, pictures and the window are opened by the
// commands that need them, the program carries its own logging, formatting,
// zlib, utf8proc and C++ run-time, and the serial commands run on the
// waiting thread.
TEST_F(Cli, AQuickCommandStartsNoThreadAndLoadsNoHeavyLibrary) {
  // A live repl keeps the process running, so its mapped libraries and threads can be read from
  // /proc after one command.
  auto repl = corv::testing::ReplSession::start(CORVANTA_BIN, {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}});
  ASSERT_TRUE(repl) << repl.error();
  EXPECT_EQ(repl->call("capture_support"),
            R"({"ok":true,"value":{"hide_self":true,"hevc":true,"project":false,"wayland":false}})");
  const auto proc = std::filesystem::path("/proc") / std::to_string(repl->pid());
  std::stringstream maps;
  maps << std::ifstream(proc / "maps").rdbuf();
  std::vector<std::string> libraries = {"libcurl", "libcrypto",   "libsodium", "libturbojpeg", "libgtk",
                                        "libwebkit", "libspdlog", "libfmt",     "libz.so",      "libutf8proc"};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The sanitizer builds keep the shared C++ run-time, parts of which their own replace.
  libraries.insert(libraries.end(), {"libstdc++", "libgcc_s"});
#endif
  // Each name is searched in the whole maps text, and any match fails.
  for (const auto& library : libraries)
    EXPECT_EQ(maps.str().find(library), std::string::npos) << library << " was loaded";
  auto threads = std::filesystem::directory_iterator(proc / "task");
  // The task folder lists one entry per thread; exactly one means the process still has a single
  // thread after the command.
  EXPECT_EQ(std::distance(threads, std::filesystem::directory_iterator()), 1);
}

// Each command's arguments come from its row: what it reads is what the help says.
TEST_F(Cli, HelpTellsACommandsArguments) {
  struct Case {
    const char* name;
    int code;
    const char* out;
    const char* err;
  };
  // Help goes to standard output with exit 0 and names the thread or queue; an unknown name goes
  // to standard error with exit 1.
  const Case cases[] = {
      {"save_take_clips", 0,
       "usage: corvanta invoke save_take_clips 'JSON-ARGS'\n"
       "runs on the blocking pool, one at a time in the \"take-clips\" queue\n"
       "arguments, the members of the JSON object:\n"
       "  path   required  string\n"
       "  clips  required  list of object {id: string, start_ms: whole number, end_ms: whole number}\n",
       ""},
      {"camera_bubble", 0,
       "usage: corvanta invoke camera_bubble 'JSON-ARGS'\n"
       "runs on the serial command thread, in the order the calls came\n"
       "arguments, the members of the JSON object:\n"
       "  displayId  optional  whole number\n",
       ""},
      {"ack_quit", 0,
       "usage: corvanta invoke ack_quit\n"
       "runs on the serial command thread, in the order the calls came\n"
       "arguments: none\n",
       ""},
      {"LIST_LIBRARY", 1, "", "Command LIST_LIBRARY not found\n\"corvanta invoke --help\" lists the commands.\n"},
  };
  for (const auto& c : cases) {
    auto r = run({"invoke", c.name, "--help"});
    EXPECT_EQ(r.exit_code, c.code) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }

  // The list: every command by name, with its arguments' keys.
  for (const auto& args : {std::vector<std::string>{"--help"}, std::vector<std::string>{"invoke", "--help"}}) {
    auto r = run(args);
    EXPECT_EQ(r.exit_code, 0) << args.back();
    for (const char* line : {"\n  ack_quit\n", "\n  camera_bubble                     displayId?\n",
                             "\n  save_take_clips                   path, clips\n"})
      EXPECT_NE(r.out.find(line), std::string::npos) << args.front() << " lists" << line << r.out;
  }
}

TEST_F(Cli, VersionAndUsage) {
  // rfind at position 0 checks that the version line begins with "corvanta ".
  EXPECT_EQ(run({"--version"}).out.rfind("corvanta ", 0), 0u);
  auto r = run({"frobnicate"});
  // An unknown subcommand exits with 2, unlike the 1 of a refused command.
  EXPECT_EQ(r.exit_code, 2);
}

}  // namespace
