/*
 * Tests tool lookup against real files in a temporary folder. It covers folder order over name
 * order, skipping folders named like a candidate, splitting only at colons with empty entries
 * meaning the current folder, and replacing invalid UTF-8 in the result. It also covers reading
 * the search path from the environment through the transcriber setup.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "corv/project/program_lookup.hpp"
#include "corv/project/transcription.hpp"
#include "corv/test_support/scoped_env.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

class ProgramLookup : public test::TempFolderTest {
 protected:
  // Creates a small script under the temporary folder, making its folders, and returns its full
  // path.
  std::filesystem::path file(const std::filesystem::path& relative) {
    auto path = dir_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    return path;
  }
  // Creates a folder and returns its path as text, ready to join with ":".
  std::string folder(std::string_view name) {
    std::filesystem::create_directories(dir_ / name);
    return (dir_ / name).string();
  }
  // Names no fixed folder of this machine will hold.
  const std::vector<std::string> tool_ = {"corv-test-tool", "corv-test-tool.exe"};
};

TEST_F(ProgramLookup, FolderOrderBeatsNameOrder) {
  file("b/corv-test-tool");
  // The .exe name is later in the candidate list, but folder a comes first, so it wins.
  auto in_a = file("a/corv-test-tool.exe");
  auto path = folder("a") + ":" + folder("b");
  EXPECT_EQ(search_tool_path_in(path, tool_), in_a.string());
}

TEST_F(ProgramLookup, FoldersNamedLikeACandidateAreSkipped) {
  std::filesystem::create_directories(dir_ / "a" / "corv-test-tool");
  std::filesystem::create_directories(dir_ / "a" / "corv-test-tool.exe");
  auto in_b = file("b/corv-test-tool");
  EXPECT_EQ(search_tool_path_in(folder("a") + ":" + folder("b"), tool_), in_b.string());
  // With only folders under the candidate names nothing is found. Without a search path only the
  // fixed folders are tried, and they hold no test tool.
  EXPECT_EQ(search_tool_path_in(folder("a"), tool_), std::nullopt);
  EXPECT_EQ(search_tool_path_in(std::nullopt, tool_), std::nullopt);
}

TEST_F(ProgramLookup, PathSplitsAtColonsOnly) {
  // Quotation marks and ";" are part of a folder's name here.
  auto quoted = file("\"x;y\"/corv-test-tool");
  EXPECT_EQ(search_tool_path_in("/nonexistent:" + folder("\"x;y\""), tool_), quoted.string());

  // An empty entry stands for the current folder, at its place in the order.
  file("cwd/corv-test-tool.exe");
  file("later/corv-test-tool");
  auto old_cwd = std::filesystem::current_path();
  // The current folder is changed for just the two lookups and restored before the checks, so
  // later tests see the original folder.
  std::filesystem::current_path(dir_ / "cwd");
  auto found = search_tool_path_in("/nonexistent::" + folder("later"), tool_);
  auto trailing = search_tool_path_in(folder("empty") + ":", tool_);
  std::filesystem::current_path(old_cwd);
  // The empty entry yields a path relative to the current folder, returned as the bare name, and
  // it beats the later folder; a trailing colon works the same way.
  EXPECT_EQ(found, "corv-test-tool.exe");
  EXPECT_EQ(trailing, "corv-test-tool.exe");
}

TEST_F(ProgramLookup, PathTextReplacesBrokenUnicode) {
  file("bad-\xFF\xE2\x82/corv-test-tool");
  // Invalid bytes in the folder name come back as replacement characters in the returned text.
  EXPECT_EQ(search_tool_path_in(folder("bad-\xFF\xE2\x82"), tool_),
            (dir_ / "bad-\xEF\xBF\xBD\xEF\xBF\xBD" / "corv-test-tool").string());
}

// PATH is read once, into the transcribers' setup at start-up.
TEST_F(ProgramLookup, ReadsThePathVariable) {
  auto in_a = file("a/corv-test-tool");
  // PATH is set only for this scope, and the setup is built inside that scope so it sees the new
  // value.
  test_support::ScopedEnv path("PATH", folder("a"));
  EXPECT_EQ(search_tool_path_in(TranscriberSetup::from_environment().search_path, tool_), in_a.string());
}

}  // namespace
}  // namespace corv::project
