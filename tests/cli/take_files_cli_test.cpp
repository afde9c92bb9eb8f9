// Takes and stills handed to the desktop, through the real program: a
// stand-in xdg-open on PATH records what the file browser was asked to show,
// and the real xclip fills the clipboard of a private X server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>
#include <thread>

#include "corv/base/fs.hpp"
#include "../support/local_peer.hpp"
#include "../support/studio_cli.hpp"

namespace corv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

class TakeFilesCli : public StudioCli {
 protected:
  void SetUp() override {
    StudioCli::SetUp();
    library_ = home_ / "library";
    ASSERT_EQ(invoke("set_storage_folder", fmt::format(R"({{"folder":{}}})", json_text(library_.string()))).code, 0);
    std::ofstream(library_ / "O'Neil take.mp4") << "take";
    std::ofstream(home_ / "outside.mp4") << "x";
    fs::create_directories(home_ / "bin");
    // The stand-ins write each argument on a line of the log.
    write_program("xdg-open", "printf '%s\\n' \"$@\" >> \"$CORV_STUB_LOG\"");
  }

  void write_program(const std::string& name, const std::string& body) {
    fs::path path = home_ / "bin" / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }

  // PATH with the stand-ins first.
  Env stubs() const {
    const char* path = std::getenv("PATH");
    return {{"PATH", (home_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
            {"CORV_STUB_LOG", (home_ / "stub.log").string()}};
  }

  // The stand-in file browser runs on its own after the answer; waits for its lines.
  std::string stub_log(std::size_t lines) const {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string log;
    while (std::chrono::steady_clock::now() < deadline) {
      log = read_file(home_ / "stub.log").value_or("");
      if (static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')) >= lines) break;
      std::this_thread::sleep_for(20ms);
    }
    return log;
  }

  Answer with_path(std::string_view command, std::string_view path, const Env& env) {
    return invoke(command, fmt::format(R"({{"path":{}}})", json_text(path)), env);
  }

  fs::path library_;
};

TEST_F(TakeFilesCli, RevealShowsTheFolderInTheFileBrowser) {
  auto env = stubs();
  fs::path snapshot = home_ / ".corvanta" / "preview-snapshot.jpg";
  std::ofstream(snapshot) << "jpeg";
  struct Case {
    const char* command;
    std::string path;
    std::string answer;
  };
  const Case cases[] = {
      {"reveal_take", "  " + (library_ / "O'Neil take.mp4").string() + "\n", "null"},
      {"reveal_still", " snapshot ", "null"},
      {"reveal_still", snapshot.string(), "null"},
      {"reveal_take", (home_ / "outside.mp4").string(), R"("that take is not in the library")"},
      {"reveal_take", " \t ", R"("invalid args `path` for command `reveal_take`: the path is empty")"},
      {"reveal_still", (library_ / "O'Neil take.mp4").string(), R"("that still is not the preview snapshot")"},
      {"reveal_still", "", R"("invalid args `path` for command `reveal_still`: the path is empty")"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_path(c.command, c.path, env).out, c.answer) << c.command << c.path;
  EXPECT_EQ(invoke("reveal_recording_folder", "{}", env).out, "null");
  EXPECT_EQ(stub_log(4), fmt::format("{}\n{}\n{}\n{}\n", library_.string(), snapshot.parent_path().string(),
                                     snapshot.parent_path().string(), library_.string()));

  Env no_browser = env;
  no_browser[0].second = (home_ / "empty").string();
  EXPECT_EQ(with_path("reveal_take", (library_ / "O'Neil take.mp4").string(), no_browser).out,
            R"j("could not reveal the take: xdg-open is not installed or not on the search path")j");
  EXPECT_EQ(invoke("reveal_recording_folder", "{}", no_browser).out,
            R"j("could not open the recording folder: xdg-open is not installed or not on the search path")j");

  fs::remove_all(library_);
  EXPECT_EQ(invoke("reveal_recording_folder", "{}", env).out, R"("That recording folder is not on disk.")");
  EXPECT_EQ(with_path("reveal_take", (home_ / "outside.mp4").string(), env).out,
            R"("That recording folder is not on disk.")");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(stub_log(4).size(), 2 * library_.string().size() + 2 * snapshot.parent_path().string().size() + 4);
}

TEST_F(TakeFilesCli, CopyPutsTheFileOrThePictureOnTheClipboard) {
  auto x = LocalPeer::start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"}, true);
  ASSERT_TRUE(x) << x.error();
  Env env{{"DISPLAY", ":" + x->first_line()}};
  // xclip's helper takes the selection a moment after the copy answers (later
  // on a busy machine), so the clipboard is read until it holds the content.
  auto clipboard = [&](const char* target, const std::string& expected) {
    std::string last;
    for (auto deadline = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < deadline;) {
      auto r = process::run({.program = "xclip", .args = {"-o", "-selection", "clipboard", "-t", target},
                             .timeout = 10s, .env = env});
      if (!r) return r.error().message;
      last = r->success() ? r->out : r->err;
      if (last == expected) break;
      std::this_thread::sleep_for(50ms);
    }
    return last;
  };

  // xclip leaves a helper that keeps the selection: a copy that waited for it
  // would run into the time limit and fail.
  auto r = with_path("copy_take_file", " " + (library_ / "O'Neil take.mp4").string() + " ", env);
  EXPECT_EQ(r.out, "null");
  const std::string address = "file://" + library_.string() + "/O%27Neil%20take.mp4\n";
  EXPECT_EQ(clipboard("text/uri-list", address), address);

  std::string picture = "\xFF\xD8\xFF\xE0 not quite a JPEG \x00\x01"s;
  std::ofstream(home_ / ".corvanta" / "preview-snapshot.jpg", std::ios::binary) << picture;
  EXPECT_EQ(with_path("copy_still_image", "snapshot", env).out, "null");
  EXPECT_EQ(clipboard("image/jpeg", picture), picture);

  EXPECT_EQ(with_path("copy_take_file", (home_ / "outside.mp4").string(), env).out,
            R"("that take is not in the library")");
  EXPECT_EQ(with_path("copy_still_image", (home_ / "outside.mp4").string(), env).out,
            R"("that still is not the preview snapshot")");
  // No X server to talk to: the label, not xclip's own complaint.
  EXPECT_EQ(with_path("copy_take_file", (library_ / "O'Neil take.mp4").string(), {{"DISPLAY", ""}}).out,
            R"("could not copy the take")");
  EXPECT_EQ(with_path("copy_still_image", "snapshot", {{"DISPLAY", ""}}).out, R"("could not copy the still")");
  // A folder is not a take.
  EXPECT_EQ(with_path("copy_take_file", library_.string(), env).out, R"("that take is not on disk")");
  EXPECT_EQ(with_path("reveal_take", library_.string(), env).out, R"("that take is not on disk")");
}

TEST_F(TakeFilesCli, ClipboardFailuresWithoutAnyOutput) {
  write_program("xclip", "exit 1");
  auto env = stubs();
  EXPECT_EQ(with_path("copy_take_file", (library_ / "O'Neil take.mp4").string(), env).out,
            R"("could not copy the take")");
  fs::remove(home_ / "bin" / "xclip");
  env[0].second = (home_ / "bin").string();
  EXPECT_EQ(with_path("copy_take_file", (library_ / "O'Neil take.mp4").string(), env).out,
            R"j("could not copy the take: xclip is not installed or not on the search path")j");
}

}  // namespace
}  // namespace corv::testing
