#include "corv/base/fs.hpp"
#include "corv/test_support/scoped_env.hpp"
#include "corv/test_support/temp_folder.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <tuple>
#include <vector>

namespace corv {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  static std::string text(const fs::path& p) { return read_file(p).value_or("<unreadable>"); }
  test_support::TempFolder temp_{"corv-fs"};
  fs::path dir_ = temp_.path();
};

// Whatever lies under a name a temporary file could have (a link someone
// planted, a file of another program) is neither written through nor
// removed, and the writer leaves no file of its own behind.
TEST_F(Files, TheWriterNeverTouchesAFileItDidNotCreate) {
  const auto victim = dir_ / "victim.txt";
  std::ofstream(victim) << "keep";
  const auto target = dir_ / "catalog.json";
  fs::create_symlink(victim, dir_ / ".catalog.json.tmp");
  fs::create_symlink(dir_ / "nowhere", dir_ / ".settings.json.tmp");  // dangling: no file may appear there
  std::ofstream(dir_ / ".catalog.json.1-0.tmp") << "left by a crash";
  ASSERT_TRUE(write_file_atomic(target, "new"));
  ASSERT_TRUE(write_file_atomic(target, "newer"));
  ASSERT_TRUE(write_file_atomic(dir_ / "settings.json", "{}"));
  EXPECT_EQ(text(target), "newer");
  EXPECT_EQ(text(dir_ / "settings.json"), "{}");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(text(victim), "keep");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  EXPECT_EQ(text(dir_ / ".catalog.json.1-0.tmp"), "left by a crash");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 6u) << "a temporary file was left behind";
}

// A temporary file that nobody holds was left by a writer that died before
// its rename: the next write of the same file removes it. What is still
// held, what belongs to another file and what the writer never makes stay.
TEST_F(Files, TheNextWriteRemovesWhatADeadWriterLeft) {
  const auto victim = dir_ / "victim.txt";
  std::ofstream(victim) << "keep";
  struct Case {
    const char* name;
    const char* kind;  // "file" nobody holds, "held", "link" or "folder"
    bool removed;
  };
  const Case cases[] = {
      {".catalog.json.4242-7-5eed.tmp", "file", true},     // its writer was killed
      {".catalog.json.4242-8-5eed.tmp", "held", false},    // a writer still at work
      {".catalog.json.4242-9-5eed.tmp", "link", false},    // planted: neither followed nor removed
      {".catalog.json.4242-10-5eed.tmp", "folder", false}, // not something the writer makes
      {".other.json.4242-7-5eed.tmp", "file", false},      // another file's, gone at its own next write
      {".catalog.json.backup.tmp", "file", false},         // not a name the writer gives
  };
  std::vector<UniqueFd> holds;
  for (const auto& c : cases) {
    const auto path = dir_ / c.name;
    const std::string_view kind = c.kind;
    if (kind == "file") std::ofstream(path) << "half";
    if (kind == "link") fs::create_symlink(victim, path);
    if (kind == "folder") fs::create_directory(path);
    if (kind == "held") {
      auto held = create_held_file(path);
      ASSERT_TRUE(held) << held.error();
      holds.push_back(std::move(*held));
    }
  }
  ASSERT_TRUE(write_file_atomic(dir_ / "catalog.json", "new"));
  EXPECT_EQ(text(dir_ / "catalog.json"), "new");
  for (const auto& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(dir_ / c.name)), !c.removed) << c.name;
  EXPECT_EQ(text(victim), "keep");

  // Once its writer lets go, the held one goes at the next write too.
  holds.clear();
  ASSERT_TRUE(write_file_atomic(dir_ / "catalog.json", "newer"));
  EXPECT_FALSE(fs::exists(dir_ / cases[1].name));
}

// A file made anew is never made through a link, nor over anything else
// under its name: a planted link's target stays as it was.
TEST_F(Files, NewFilesAreNeverMadeThroughALink) {
  const auto victim = dir_ / "victim.txt";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, dir_ / "planted");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  std::ofstream(dir_ / "present") << "was here";
  for (const char* name : {"planted", "dangling", "present"}) {
    auto held = create_held_file(dir_ / name);
    EXPECT_EQ(held ? 0 : held.error(), EEXIST) << name;
    auto written = write_new_file(dir_ / name, "graph");
    ASSERT_TRUE(written) << written.error();
    EXPECT_FALSE(*written) << name;
  }
  EXPECT_EQ(text(victim), "keep");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  EXPECT_EQ(text(dir_ / "present"), "was here");

  auto written = write_new_file(dir_ / "fresh", "graph", 0600);
  ASSERT_TRUE(written && *written);
  EXPECT_EQ(text(dir_ / "fresh"), "graph");
  EXPECT_EQ(fs::status(dir_ / "fresh").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Beside the five: no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 5);
}

// A scratch folder is private and new, held while it lives and gone with
// everything in it after; the next one removes those a dead program left,
// never a held one, a link or another folder.
TEST_F(Files, ScratchFoldersArePrivateAndNeverOutliveTheirMaker) {
  const auto tmp = dir_ / "tmp";
  fs::create_directory(tmp);
  test_support::ScopedEnv tmpdir("TMPDIR", tmp.string());
  fs::create_directory(dir_ / "victim");
  std::ofstream(dir_ / "victim" / "keep") << "keep";

  auto first = ScratchFolder::make("corv-scratch-");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->path().parent_path(), tmp);
  EXPECT_TRUE(first->path().filename().string().starts_with("corv-scratch-"));
  EXPECT_EQ(fs::symlink_status(first->path()).permissions(), fs::perms::owner_all);
  std::ofstream(first->path() / "graph.txt") << "null";

  fs::create_directories(tmp / "corv-scratch-dead00" / "inside");  // its maker was killed
  fs::create_directory_symlink(dir_ / "victim", tmp / "corv-scratch-link00");
  fs::create_directory(tmp / "corv-scratch-other-00");
  fs::create_directory(tmp / "corv-other-dead00");  // another job's, whatever became of its maker
  auto second = ScratchFolder::make("corv-scratch-");
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(fs::exists(tmp / "corv-scratch-dead00"));
  EXPECT_TRUE(fs::exists(first->path() / "graph.txt"));
  EXPECT_TRUE(fs::is_symlink(tmp / "corv-scratch-link00"));
  EXPECT_EQ(text(dir_ / "victim" / "keep"), "keep");
  EXPECT_TRUE(fs::exists(tmp / "corv-scratch-other-00"));
  EXPECT_TRUE(fs::exists(tmp / "corv-other-dead00"));

  const auto first_path = first->path();
  *first = std::move(*second);
  EXPECT_FALSE(fs::exists(first_path));
  const auto second_path = first->path();
  { ScratchFolder last = std::move(*first); }
  EXPECT_FALSE(fs::exists(second_path));
}

// A path cut short at a NUL would name another file: such a path writes
// nothing, not even the part before the NUL.
TEST_F(Files, APathHoldingANulIsRefused) {
  std::ofstream(dir_ / "take1.mp4") << "video";
  std::string path = (dir_ / "take1.mp4").string() + std::string(1, '\0') + "/x.json";
  auto written = write_file_atomic(fs::path(path), "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "the path holds a NUL character");
  EXPECT_EQ(text(dir_ / "take1.mp4"), "video");
}

// The check before a change of several files: it says what the write would
// fail on (a folder in the target's place, a missing folder, a NUL), in words
// and as the system's number, and where the write would succeed it leaves the
// folder as it was.
TEST_F(Files, TheWritableCheckNamesWhatTheWriteWouldFailOn) {
  std::ofstream(dir_ / "prefs.json") << "old";
  fs::create_directory(dir_ / "folder.json");
  const std::tuple<fs::path, std::string, int> refused[] = {
      {dir_ / "folder.json", (dir_ / "folder.json").string() + ": Is a directory (os error 21)", EISDIR},
      {dir_ / "gone" / "a.json", (dir_ / "gone" / "a.json").string() + ": No such file or directory (os error 2)",
       ENOENT},
      {fs::path((dir_ / "a.json").string() + std::string(1, '\0')), "the path holds a NUL character", EINVAL},
  };
  for (const auto& [target, error, code] : refused) {
    auto checked = check_file_writable(target);
    ASSERT_FALSE(checked) << target;
    EXPECT_EQ(checked.error(), error);
    auto probed = probe_file_writable(target);
    ASSERT_FALSE(probed) << target;
    EXPECT_EQ(probed.error(), code) << target;
  }
  EXPECT_TRUE(check_file_writable(dir_ / "prefs.json"));
  EXPECT_TRUE(check_file_writable(dir_ / "new.json"));
  EXPECT_TRUE(probe_file_writable(dir_ / "new.json"));
  EXPECT_EQ(text(dir_ / "prefs.json"), "old");
  EXPECT_FALSE(fs::exists(dir_ / "new.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// Writers in many threads at once each get their own temporary file: every
// write succeeds and the target holds one of them whole.
TEST_F(Files, ParallelWritersNeverShareATemporaryFile) {
  const auto target = dir_ / "presets.json";
  std::vector<std::future<std::expected<void, std::string>>> writes;
  for (int i = 0; i < 16; ++i)
    writes.push_back(std::async(std::launch::async, [&, i] { return write_file_atomic(target, std::to_string(i)); }));
  for (auto& w : writes) {
    auto done = w.get();
    EXPECT_TRUE(done) << done.error();
  }
  auto last = std::stoi(text(target));
  EXPECT_TRUE(last >= 0 && last < 16);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A FIFO, a folder or a device in a document's place reads as unreadable at
// once, where a plain open would wait for a writer without end.
TEST_F(Files, OnlyRegularFilesAreRead) {
  ASSERT_EQ(::mkfifo((dir_ / "settings.json").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.json");
  auto reading = std::async(std::launch::async, [&] {
    return std::array{read_file(dir_ / "settings.json"), read_file(dir_ / "folder.json"), read_file("/dev/null")};
  });
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "a read blocked";
  auto [fifo_read, folder_read, device_read] = reading.get();
  EXPECT_EQ(fifo_read ? "read" : fifo_read.error(), (dir_ / "settings.json").string() + ": not a regular file");
  EXPECT_EQ(folder_read ? "read" : folder_read.error(), (dir_ / "folder.json").string() + ": Is a directory (os error 21)");
  EXPECT_EQ(device_read ? "read" : device_read.error(), "/dev/null: not a regular file");
  auto fifo = read_file_if_present(dir_ / "settings.json");
  EXPECT_EQ(fifo ? "read" : fifo.error(), (dir_ / "settings.json").string() + ": not a regular file");
  EXPECT_EQ(read_file_if_present(dir_ / "missing.json").value_or(std::string("x")), std::nullopt);
  std::ofstream(dir_ / "plain.json") << "{}";
  fs::create_symlink(dir_ / "plain.json", dir_ / "linked.json");
  EXPECT_EQ(text(dir_ / "linked.json"), "{}");
}

// Files opened to be streamed elsewhere pass the same check, and the open
// answers at once for a FIFO that no writer will ever open.
TEST_F(Files, OnlyRegularFilesAreOpenedForStreaming) {
  ASSERT_EQ(::mkfifo((dir_ / "take.mp4").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.mp4");
  std::ofstream(dir_ / "plain.mp4") << "12345";
  auto opening = std::async(std::launch::async, [&] {
    auto error = [](std::expected<OpenedFile, std::string> opened) { return opened ? "opened" : opened.error(); };
    return std::array{error(open_regular_file(dir_ / "take.mp4")), error(open_regular_file(dir_ / "folder.mp4")),
                      error(open_regular_file(dir_ / "missing.mp4"))};
  });
  ASSERT_EQ(opening.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "an open blocked";
  auto [fifo, folder, missing] = opening.get();
  EXPECT_EQ(fifo, (dir_ / "take.mp4").string() + ": not a regular file");
  EXPECT_EQ(folder, (dir_ / "folder.mp4").string() + ": Is a directory (os error 21)");
  EXPECT_EQ(missing, (dir_ / "missing.mp4").string() + ": No such file or directory (os error 2)");
  auto plain = open_regular_file(dir_ / "plain.mp4");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->size, 5u);
  char bytes[8] = {};
  EXPECT_EQ(::read(plain->fd.get(), bytes, sizeof bytes), 5);
  EXPECT_EQ(std::string_view(bytes, 5), "12345");
}

}  // namespace
}  // namespace corv
