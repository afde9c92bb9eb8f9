// The preview control files, stills and preview tool checks through
// `corvanta invoke` (one command per process) and `corvanta repl` (state held
// in one process), in a fresh home.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "../support/mount_namespace.hpp"
#include "../support/repl_session.hpp"
#include "../support/studio_cli.hpp"
#include "../support/unprivileged.hpp"
#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/process.hpp"

namespace corv::testing {
namespace {

class PreviewCli : public StudioCli {
 protected:
  std::filesystem::path data() const { return home_ / ".corvanta"; }
  void put(std::string_view name, std::string_view text) const {
    std::filesystem::create_directories(data());
    std::ofstream(data() / name, std::ios::binary) << text;
  }
  std::string file(std::string_view name) const { return read_file(data() / name).value_or("<missing>"); }
  bool has(std::string_view name) const { return std::filesystem::exists(data() / name); }
};

TEST_F(PreviewCli, HolderAndMatchFiles) {
  auto r = invoke("take_over_preview");
  EXPECT_EQ(r.out, "null");
  EXPECT_EQ(file("preview-holder"), "studio");

  r = invoke("set_preview_match", R"({"matches":false,"sentence":"The preview crops the \"top\"."})");
  EXPECT_EQ(r.out, "null");
  EXPECT_EQ(file("preview-match.json"), R"({"matches":false,"sentence":"The preview crops the \"top\"."})");
  r = invoke("set_preview_match", R"({"matches":true})");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            R"("invalid args `sentence` for command `set_preview_match`: command set_preview_match missing required key sentence")");

  // A data folder that cannot be made: the folder and the system's text.
  std::filesystem::remove_all(data());
  std::ofstream(data()) << "a file where the data folder should be";
  const auto no_folder = json::to_compact(data().string() + ": File exists (os error 17)");
  r = invoke("take_over_preview");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, no_folder);
  r = invoke("set_preview_match", R"({"matches":true,"sentence":""})");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, no_folder);
}

// A full disk, without privileges: a file size limit of 0 (SIGXFSZ ignored)
// fails every write into a file as a full disk does. Each change the page
// sends is answered with the failure, and its file stays as it was.
TEST_F(PreviewCli, ChangesThatCannotBeWrittenSaySo) {
  struct Case {
    const char* command;
    const char* args;
    const char* file;
  };
  const Case cases[] = {
      {"set_preview_match", R"({"matches":true,"sentence":"Same picture."})", "preview-match.json"},
      {"set_preview_presentation", R"({"fit":"fill","studio":true,"crop":"top"})", "preview-watch.json"},
      {"cancel_preview", "{}", "preview-holder"},
  };
  ASSERT_EQ(invoke("set_preview_match", R"({"matches":false,"sentence":"Differs."})").out, "null");
  ASSERT_EQ(invoke("set_preview_presentation", R"({"fit":"fit","studio":true})").out, "null");
  put("preview-holder", "cli");
  for (const auto& c : cases) {
    const auto before = file(c.file);
    auto r = process::run({.program = "/bin/sh",
                           .args = {"-c", R"(trap '' XFSZ; ulimit -f 0; exec "$@")", "sh", CORVANTA_BIN, "invoke",
                                    c.command, c.args},
                           .timeout = std::chrono::seconds(60),
                           .env = {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}}});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->exit_code, 1) << c.command << ": " << r->out << r->err;
    auto answer = json::parse(r->out).value_or(json::Value());
    const std::string sentence = answer.as_string() ? *answer.as_string() : r->out;
    EXPECT_TRUE(sentence.starts_with((data() / c.file).string() + ": ")) << c.command << ": " << sentence;
    EXPECT_NE(sentence.find("File too large"), std::string::npos) << c.command << ": " << sentence;
    EXPECT_EQ(file(c.file), before) << c.command;
  }
}

TEST_F(PreviewCli, PreviewToolChecksReadTheGstreamerTools) {
  auto bin = home_ / "bin";
  std::filesystem::create_directories(bin);
  auto tool = [&](std::string_view name, std::string_view out) {
    std::ofstream(bin / name) << "#!/bin/sh\nprintf '" << out << "'\n";
    std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
  };
  const Env path{{"PATH", bin.string()}};
  EXPECT_EQ(invoke("preview_gst_check", "{}", path).out,
            R"({"gst_inspect":false,"pipewiresrc":false,"videoconvert":false,"jpegenc":false,"fdsink":false,"publishing":false})");
  EXPECT_EQ(invoke("preview_tools_check", "{}", path).out,
            R"({"line":"Missing gst-launch-1.0, gst-inspect-1.0, pipewiresrc, videoconvert, jpegenc, fdsink.","json":"{\"fdsink\":false,\"gst_inspect\":false,\"gst_launch\":false,\"jpegenc\":false,\"pipewiresrc\":false,\"publishing\":false,\"videoconvert\":false}"})");

  tool("gst-inspect-1.0", "a:  fdsink: x\\nb:  pipewiresrc: x\\nc:  videoconvert: x\\n");
  tool("gst-launch-1.0", "1.22\\n");
  EXPECT_EQ(invoke("preview_gst_check", "{}", path).out,
            R"({"gst_inspect":true,"pipewiresrc":true,"videoconvert":true,"jpegenc":false,"fdsink":true,"publishing":false})");
  EXPECT_EQ(invoke("preview_tools_check", "{}", path).out,
            R"({"line":"Missing jpegenc.","json":"{\"fdsink\":true,\"gst_inspect\":true,\"gst_launch\":true,\"jpegenc\":false,\"pipewiresrc\":true,\"publishing\":false,\"videoconvert\":true}"})");
}

// The watch as the studio writes it, with its time of writing replaced by 0.
std::string without_time(std::string watch) {
  auto at = watch.find("\"at_ms\":");
  if (at == std::string::npos) return watch;
  auto end = watch.find(',', at);
  return watch.replace(at, end - at, "\"at_ms\":0");
}

// One `corvanta repl` per test: requests are left in the data folder between
// polls, as a controller does.
class PreviewSync : public PreviewCli {
 protected:
  void start_repl(bool listing) {
    // With WAYLAND_DISPLAY set the capture plan lists one portal screen (id 0);
    // without it or DISPLAY, listing fails with the plan's sentence.
    Env env{{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}};
    if (listing) env.emplace_back("WAYLAND_DISPLAY", "wayland-test");
    auto repl = ReplSession::start(CORVANTA_BIN, env, {"WAYLAND_DISPLAY", "DISPLAY", "CORVANTA_PORTAL_NODE"});
    ASSERT_TRUE(repl) << repl.error();
    repl_.emplace(std::move(*repl));
  }
  void TearDown() override {
    repl_.reset();
    PreviewCli::TearDown();
  }
  // Leaves a request and polls once; the answer line.
  std::string poll(std::optional<std::string_view> request = std::nullopt) {
    if (request) put("preview-control", *request);
    return repl_->call("sync_external_preview");
  }
  std::string watch() const { return without_time(file("preview-watch.json")); }

  std::optional<ReplSession> repl_;
};

constexpr std::string_view kUnavailable = "Live preview is not available on this system.";

TEST_F(PreviewSync, EachRequestWordAndWhatThePollPublishes) {
  start_repl(true);
  // No request: the watch is published with nothing applied.
  EXPECT_EQ(poll(), R"({"ok":true,"value":null})");
  EXPECT_EQ(watch(), R"({"watching":true,"has_frame":false,"unavailable":false,"note":"","shared":"","at_ms":0,)"
                     R"("applied_ms":0,"fit":"","crop":"","aspect":"","source":"Auto · XDG desktop portal screen",)"
                     R"("width":null,"height":null,"replaced":false})");

  EXPECT_EQ(poll("fit 3 fill"), R"({"ok":true,"value":"fill"})");
  EXPECT_NE(watch().find(R"("applied_ms":3,"fit":"fill")"), std::string::npos) << watch();
  EXPECT_FALSE(has("preview-control")) << "each request is taken once";
  EXPECT_EQ(poll(), R"({"ok":true,"value":null})");
  EXPECT_NE(watch().find(R"("applied_ms":3,"fit":"fill")"), std::string::npos) << "carried over: " << watch();

  EXPECT_EQ(poll("hides-private-on-finder-off 4"), R"({"ok":true,"value":"private:on|finder:off"})");
  EXPECT_EQ(poll("hides 5"), R"({"ok":true,"value":""})");
  EXPECT_EQ(poll("private-on 6"), R"({"ok":true,"value":null})");

  // "pick" without words is refused in the watch; the page hears nothing.
  put("preview-holder-request", "7 cli");
  EXPECT_EQ(poll("pick 7"), R"({"ok":true,"value":null})");
  EXPECT_EQ(watch(), R"({"watching":true,"has_frame":false,"unavailable":true,"note":"name a display or a window id",)"
                     R"("shared":"","at_ms":0,"applied_ms":7,"fit":"fill","crop":"","aspect":"","source":"",)"
                     R"("width":null,"height":null,"replaced":false})");
  EXPECT_TRUE(has("preview-holder-request")) << "a refused pick keeps the holder request";

  // "start" with the controller's holder request: granted, and published as
  // unavailable with the back end's note; "held" is dropped since the
  // preview now runs.
  put("preview-holder-request", "8 cli");
  EXPECT_EQ(poll("start 8 display-id 0"), R"({"ok":true,"value":"source:display:0"})");
  EXPECT_EQ(file("preview-holder"), "cli");
  EXPECT_FALSE(has("preview-holder-request"));
  EXPECT_NE(watch().find(std::string(R"("unavailable":true,"note":")") + std::string(kUnavailable)), std::string::npos)
      << watch();
  EXPECT_NE(watch().find(R"("replaced":true)"), std::string::npos) << watch();

  EXPECT_EQ(poll("stop 9 display-id 0"), R"({"ok":true,"value":"stopped"})") << "its word replaces every other";
  EXPECT_EQ(file("preview-holder"), "studio");
  EXPECT_NE(watch().find(R"("unavailable":false,"note":"")"), std::string::npos) << watch();
  EXPECT_EQ(poll("stop 10 fit"), R"({"ok":true,"value":null})") << "a source word no source has is refused";
  EXPECT_NE(watch().find(R"("note":"no source named fit. Closest: )"), std::string::npos) << watch();

  // The page's presentation reaches the watch; the fit only for the studio view.
  EXPECT_EQ(repl_->call("set_preview_presentation", R"({"fit":"fill","studio":false})"), R"({"ok":true,"value":null})");
  EXPECT_NE(watch().find(R"("fit":"fit","crop":"center","aspect":"16:9")"), std::string::npos) << watch();
  EXPECT_EQ(repl_->call("set_preview_presentation", R"({"fit":"stretch","studio":true,"crop":"top","aspect":"9:16"})"),
            R"({"ok":true,"value":null})");
  EXPECT_NE(watch().find(R"("fit":"stretch","crop":"top","aspect":"9:16")"), std::string::npos) << watch();
  EXPECT_EQ(repl_->call("set_preview_presentation", R"({"fit":"fill"})"),
            R"({"ok":false,"error":"invalid args `studio` for command `set_preview_presentation`: command set_preview_presentation missing required key studio"})");
}

TEST_F(PreviewSync, SourceWordsMoveACameraOnlyStudioToTheScreen) {
  start_repl(true);
  ASSERT_EQ(repl_->call("switch_scene", R"({"scene":"camera"})"), R"({"ok":true,"value":"camera"})");
  EXPECT_EQ(poll("change 2 display-id 0"), R"({"ok":true,"value":"screen|source:display:0|change"})");
  auto picture = repl_->call("studio_picture");
  EXPECT_NE(picture.find(R"("scene":"screen","layout":"full")"), std::string::npos) << picture;
}

TEST_F(PreviewSync, WithoutSourcesAPickIsRefusedWithTheListingsSentence) {
  start_repl(false);
  put("preview-holder-request", "5 mcp");
  EXPECT_EQ(poll("change 5 display 1"), R"({"ok":true,"value":null})");
  EXPECT_NE(watch().find(R"("note":"unsupported: Linux source listing needs an XDG desktop portal ScreenCast session or an X11 DISPLAY")"),
            std::string::npos)
      << watch();
  EXPECT_FALSE(has("preview-holder-request")) << "a refused change withdraws the holder request";
  EXPECT_EQ(repl_->call("saved_preview_source", R"({"includePrivate":null})"), R"({"ok":true,"value":"display:any"})");
}

// The control lock's time of change, moved from now.
void age_lock(const std::filesystem::path& lock, std::chrono::seconds by) {
  std::filesystem::last_write_time(lock, std::filesystem::file_time_type::clock::now() - by);
}

TEST_F(PreviewSync, ABusyLockIsAnsweredAndAnAbandonedOneTakenOver) {
  start_repl(true);
  // A controller holds the lock (its file dated a moment ahead, so that a
  // slow machine cannot age it past the limit while the poll waits): the
  // poll publishes the watch, then says so; the request waits.
  put("preview-control.lock", "");
  age_lock(data() / "preview-control.lock", -std::chrono::seconds(2));
  EXPECT_EQ(poll("fit 4 fill"), R"({"ok":false,"error":"preview control is busy"})");
  EXPECT_TRUE(has("preview-control"));
  EXPECT_NE(watch().find(R"("watching":true)"), std::string::npos) << watch();
  EXPECT_NE(watch().find(R"("applied_ms":0)"), std::string::npos) << watch();

  // Its controller died and the file stays: the next poll takes it over with
  // the request, and what follows no longer waits on it.
  age_lock(data() / "preview-control.lock", std::chrono::minutes(1));
  EXPECT_EQ(poll(), R"({"ok":true,"value":"fill"})");
  EXPECT_FALSE(has("preview-control.lock"));
  EXPECT_EQ(poll(), R"({"ok":true,"value":null})");
  EXPECT_EQ(repl_->call("set_display_name", R"({"id":0,"name":"Desk"})"), R"({"ok":true,"value":null})");
}

// An abandoned lock that no wait frees: in a data folder mounted read-only
// (after disk errors, say) or made 0500, read by a user who is not root, or
// not a file at all. Each poll says so at once, names the lock and what to
// do, and the serial commands after it answer; the lock stays. A poll that
// spun, or waited for a holder, would answer "busy" or never.
TEST_F(PreviewSync, ALockThatCannotBeTakenOverIsAnsweredAtOnce) {
  namespace fs = std::filesystem;
  const fs::path lock = data() / "preview-control.lock";
  const std::string blocked = "preview control is blocked: " + lock.string();
  const std::string left = blocked + " was left by a program that ended, and ";
  const std::string remove_it = ". Remove it to give the studio preview control again.";
  const std::string writable = ". Make " + data().string() + " writable again, or remove the file.";
  // update_prefs only reads, on the serial thread as the polls run.
  const std::string input = "sync_external_preview\nsync_external_preview\nupdate_prefs\n";
  const Env env{{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}};
  enum class Runs : std::uint8_t { here, read_only_mount, unprivileged };
  struct Case {
    const char* setup;
    Runs runs;
    std::function<void()> make;
    std::string answer;
  };
  const auto old_lock = [&] {
    put("preview-control.lock", "");
    age_lock(lock, std::chrono::minutes(1));
  };
  const Case cases[] = {
      {"read-only mount", Runs::read_only_mount, old_lock,
       left + "the studio cannot remove it: Read-only file system (os error 30)" + writable},
      {"folder 0500", Runs::unprivileged,
       [&] {
         old_lock();
         fs::permissions(data(), fs::perms(0500));
       },
       left + "the studio cannot remove it: Permission denied (os error 13)" + writable},
      {"unreadable lock", Runs::unprivileged,
       [&] {
         old_lock();
         fs::permissions(lock, fs::perms::none);
       },
       left + "this user may not read it: Permission denied (os error 13)" + remove_it},
      {"a folder", Runs::here, [&] { fs::create_directories(lock); },
       blocked + " is a folder, not a lock file" + remove_it},
  };
  for (const auto& c : cases) {
    fs::remove_all(data());
    fs::create_directories(data());
    c.make();
    process::Command repl{.program = CORVANTA_BIN,
                          .args = {"repl"},
                          .stdin_data = input,
                          .timeout = std::chrono::seconds(120),
                          .env = env};
    if (c.runs == Runs::unprivileged) {
      if (auto why = unprivileged_unavailable(CORVANTA_BIN)) {
        ADD_FAILURE() << c.setup << ": " << *why;
        continue;
      }
      hand_to_unprivileged(home_);
      repl = as_unprivileged(std::move(repl));
    } else if (c.runs == Runs::read_only_mount) {
      auto namespaced =
          in_mount_namespace(std::string(kMountReadOnly) + "\nexec \"$2\" repl", {data().string(), CORVANTA_BIN});
      repl.program = std::move(namespaced.program);
      repl.args = std::move(namespaced.args);
    }
    auto r = process::run(repl);
    fs::permissions(data(), fs::perms(0700));  // so that a test run as its user can clear it
    ASSERT_TRUE(r) << c.setup << ": " << r.error().message;
    if (mount_refused(*r)) {
      std::cout << c.setup << ": skipped, no read-only mount can be made here: " << r->err << '\n';
      continue;
    }
    const std::string poll = R"({"ok":false,"error":)" + json_text(c.answer) + "}\n";
    EXPECT_TRUE(r->out.starts_with(poll + poll + R"({"ok":true,"value":{)")) << c.setup << "\n" << r->out << r->err;
    EXPECT_TRUE(fs::exists(fs::symlink_status(lock))) << c.setup;
  }
}

TEST_F(PreviewSync, StillsAndTheSmallCommands) {
  // One command per process: nothing runs, so there is no picture.
  auto r = invoke("save_preview_still");
  EXPECT_EQ(r.out, R"("No picture yet")");
  EXPECT_NE(file("preview-snapshot.json").find(R"("ok":false,"note":"No picture yet"})"), std::string::npos);
  EXPECT_EQ(invoke("cancel_preview").out, "null");
  EXPECT_EQ(file("preview-holder"), "studio");
  EXPECT_EQ(invoke("set_preview_bubble", R"({"enabled":true})").out, "null");
  EXPECT_EQ(invoke("set_preview_long_edge",
                   R"({"cssWidth":1280,"cssHeight":720,"scale":1.5,"sourceWidth":3840,"sourceHeight":2160})")
                .out,
            "960");
  EXPECT_EQ(invoke("set_preview_long_edge",
                   R"({"cssWidth":1280,"cssHeight":720,"scale":"2","sourceWidth":3840,"sourceHeight":2160})")
                .code,
            1);
  EXPECT_EQ(invoke("saved_preview_source", "{}", {{"WAYLAND_DISPLAY", "wayland-test"}}).out, R"("display:any")");
  put("preview-source.json", R"({"kind":"display","id":0})");
  EXPECT_EQ(invoke("saved_preview_source", R"({"includePrivate":true})", {{"WAYLAND_DISPLAY", "wayland-test"}}).out,
            R"("display:0")");

  // In one process the preview runs after a restart, and gives its note.
  start_repl(true);
  ASSERT_EQ(repl_->call("restart_preview_now"), R"({"ok":true,"value":null})");
  EXPECT_EQ(repl_->call("save_preview_still"), std::string(R"({"ok":false,"error":")") + std::string(kUnavailable) + "\"}");
  EXPECT_NE(file("preview-snapshot.json").find(std::string(R"("ok":false,"note":")") + std::string(kUnavailable)),
            std::string::npos);
  EXPECT_EQ(poll("snapshot 12"), R"({"ok":true,"value":null})");
  EXPECT_EQ(file("preview-snapshot.json"), std::string(R"({"stamp":12,"ok":false,"note":")") +
                                               std::string(kUnavailable) + "\"}");
}

}  // namespace
}  // namespace corv::testing
