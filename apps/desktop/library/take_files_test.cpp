/*
 * Tests what lies behind the take and still actions: which paths check_take_in_library and
 * resolve_preview_still accept, the exact arguments and standard input each command carries, and
 * the labelled message run_os_command gives for each kind of failure. The fixture builds a library
 * with a take and a nested take. It adds a sibling folder whose name starts like the library's and
 * a file outside, then makes the library the recording folder.
 */
#include "corv/library/take_files.hpp"

#include <gtest/gtest.h>

#include "corv/preview/preview_still.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;

class TakeFiles : public testing::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    library_ = home_ / "library";
    write(library_ / "take.mp4", "x");
    write(library_ / "2024" / "deep.mp4", "x");
    write(home_ / "library-old" / "take.mp4", "x");
    write(home_ / "elsewhere.mp4", "x");
    // The recording folder must be set for the take checks that follow to have a library.
    ASSERT_TRUE(set_recording_folder(home_, library_.string()));
  }
  fs::path library_;
};

TEST_F(TakeFiles, OnlyTakesWhoseCanonicalPathIsInTheLibraryPass) {
  // Two symlinks: one named inside the library that points out, and one outside that points in.
  // Only the canonical target decides.
  fs::create_symlink(home_ / "elsewhere.mp4", library_ / "link-out.mp4");
  fs::create_symlink(library_ / "take.mp4", home_ / "link-in.mp4");
  struct Case {
    std::string take;
    std::string answer;  // the canonical path, or the error
  };
  const Case cases[] = {
      {"", "a take needs a path"},
      {(library_ / "gone.mp4").string(), "that take is not on disk"},
      // A folder is not a take, not even the library itself.
      {(library_ / "2024").string(), "that take is not on disk"},
      {library_.string(), "that take is not on disk"},
      {(library_ / "take.mp4").string(), (library_ / "take.mp4").string()},
      {(library_ / "2024" / ".." / "2024" / "deep.mp4").string(), (library_ / "2024" / "deep.mp4").string()},
      {(home_ / "link-in.mp4").string(), (library_ / "take.mp4").string()},
      // Named inside the library, lying outside it.
      {(library_ / "link-out.mp4").string(), "that take is not in the library"},
      {(library_ / ".." / "elsewhere.mp4").string(), "that take is not in the library"},
      // A folder whose name only starts like the library's.
      {(home_ / "library-old" / "take.mp4").string(), "that take is not in the library"},
  };
  for (const auto& c : cases) {
    auto checked = check_take_in_library(library_, c.take);
    EXPECT_EQ(checked ? checked->string() : checked.error(), c.answer) << c.take;
  }
  // With the library removed, even elsewhere.mp4, a real file, is refused. The take check passes,
  // then canonicalising the library fails.
  fs::remove_all(library_);
  EXPECT_EQ(check_take_in_library(library_, (home_ / "elsewhere.mp4").string()).error(),
            "That recording folder is not on disk.");
}

TEST_F(TakeFiles, StillsMustBeThePreviewSnapshot) {
  auto snapshot = preview_snapshot_path(home_);
  // Before the snapshot file is written, even its own path is refused as not on disk.
  EXPECT_EQ(resolve_preview_still(home_, snapshot.string()).error(), "that still is not on disk");
  write(snapshot, "jpeg");
  fs::create_symlink(snapshot, home_ / "still-link.jpg");
  const std::pair<std::string, std::string> cases[] = {
      {"", "that still is not on disk"},
      {snapshot.string(), snapshot.string()},
      {(home_ / "still-link.jpg").string(), snapshot.string()},
      {(home_ / "elsewhere.mp4").string(), "that still is not the preview snapshot"},
      {data().string(), "that still is not on disk"},
  };
  for (const auto& [still, answer] : cases) {
    auto resolved = resolve_preview_still(home_, still);
    EXPECT_EQ(resolved ? resolved->string() : resolved.error(), answer) << still;
  }
}

TEST(TakeFileCommands, ProgramsGetArgumentsAndStandardInput) {
  // The apostrophe, the spaces and both bytes of é are escaped, while unreserved marks and slashes
  // stay as they are.
  EXPECT_EQ(file_address("/v/O'Neil take é.mp4"), "file:///v/O%27Neil%20take%20%C3%A9.mp4");
  EXPECT_EQ(file_address("/a-b_c~d.e/f"), "file:///a-b_c~d.e/f");

  auto reveal = reveal_command("/v/take one.mp4");
  EXPECT_EQ(reveal.program, "xdg-open");
  // Only the parent folder "/v" is passed, with no quoting added, as a single argument.
  EXPECT_EQ(reveal.args, std::vector<std::string>{"/v"});
  auto copy = copy_file_command("/v/take one.mp4");
  EXPECT_EQ(copy.program, "xclip");
  EXPECT_EQ(copy.args, (std::vector<std::string>{"-selection", "clipboard", "-t", "text/uri-list"}));
  EXPECT_EQ(copy.stdin_data, "file:///v/take%20one.mp4\n");
  auto image = copy_image_command("JPEG");
  EXPECT_EQ(image.args, (std::vector<std::string>{"-selection", "clipboard", "-t", "image/jpeg"}));
  EXPECT_EQ(image.stdin_data, "JPEG");
}

TEST(RunOsCommand, LabelsEveryFailure) {
  // sh -c scripts give a chosen error output and exit status, so each failure message can be
  // checked.
  auto sh = [](std::string script) { return process::Command{.program = "sh", .args = {"-c", std::move(script)}}; };
  struct Case {
    process::Command command;
    bool wait;
    std::string error;  // empty: success
  };
  // The same label applies in both modes. Detached starts still report a program that cannot
  // start, but a failing exit is seen only when waiting.
  const Case cases[] = {
      {{}, true, "could not copy the take: missing command"},
      // A program that is not there is named, so the sentence cannot read as a missing take.
      {{.program = "corv-no-such-clipboard"}, true,
       "could not copy the take: corv-no-such-clipboard is not installed or not on the search path"},
      {{.program = "corv-no-such-browser"}, false,
       "could not copy the take: corv-no-such-browser is not installed or not on the search path"},
      {{.program = "false"}, true, "could not copy the take"},
      {sh("printf '  no display \\n' >&2; exit 1"), true, "could not copy the take: no display"},
      {sh("printf 'bad \\377 byte' >&2; exit 1"), true, "could not copy the take: bad \xEF\xBF\xBD byte"},
      // Standard input reaches the program; its exit status decides.
      {{.program = "grep", .args = {"-q", "file://"}, .stdin_data = "file:///x\n"}, true, ""},
      {{.program = "true"}, false, ""},
  };
  // An empty expected error means the run must succeed.
  for (const auto& c : cases) {
    auto ran = run_os_command(c.command, c.wait, "could not copy the take");
    EXPECT_EQ(ran ? std::string() : ran.error(), c.error) << c.command.program;
  }
}

}  // namespace
}  // namespace corv::desktop
