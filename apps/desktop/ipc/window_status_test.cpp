/*
 * Tests the two window files under a home folder that does not exist yet, so the code under test
 * must make the folders itself. Status writes are checked against the exact compact JSON read
 * back. Build error reports are written by hand and checked against the compact answer, or "null"
 * when the report is refused.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/ipc/window_status.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::shell {
namespace {

class WindowFiles : public ::testing::Test {
 protected:
  // "(none)" stands for a status file that was never written.
  std::string window_file() { return read_file(home_ / ".corvanta" / "app-window.json").value_or("(none)"); }
  void write_report(std::string_view text) {
    std::filesystem::create_directories(home_ / ".corvanta");
    std::ofstream(home_ / ".corvanta" / "ui-build-error.json") << text;
  }
  test_support::TempFolder temp_{"corv-window"};
  std::filesystem::path home_ = temp_ / "home";  // not made yet
};

TEST_F(WindowFiles, StatusKeepsTheTidiedFirstLine) {
  ASSERT_TRUE(store_window_status(home_, false, "  boom\r\nsecond"));
  EXPECT_EQ(window_file(), R"({"reason":"boom","rendered":false})");
  ASSERT_TRUE(store_window_status(home_, true, ""));
  EXPECT_EQ(window_file(), R"({"reason":"","rendered":true})");
  ASSERT_TRUE(store_window_status(home_, true, "   "));
  EXPECT_EQ(window_file(), R"({"reason":"","rendered":true})");
  // 300 characters are stored as 240.
  ASSERT_TRUE(store_window_status(home_, false, std::string(300, 'a')));
  EXPECT_EQ(window_file(), R"({"reason":")" + std::string(240, 'a') + R"(","rendered":false})");
  // Cut by characters, not bytes.
  std::string accents;
  // Each character here is two bytes, so 240 characters come to 480 bytes.
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(first_line_tidy(accents).size(), 480u);
}

TEST_F(WindowFiles, StatusFailureSaysWhy) {
  std::filesystem::create_directories(home_);
  // A plain file sits where the data folder must be, so making the folder fails.
  std::ofstream(home_ / ".corvanta") << "a file where the folder should be";
  auto stored = store_window_status(home_, true, "");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().rfind("could not store the window status: ", 0), 0u) << stored.error();
}

TEST_F(WindowFiles, BuildErrorReport) {
  // No report file at all gives no report.
  EXPECT_FALSE(ui_build_error(home_));
  struct Case {
    const char* text;
    const char* answer;  // compact answer, or "null"
  };
  // The array form is read by position as file and line, with an empty message; a line too large
  // for the field, or two objects in a row, are refused; trailing whitespace is accepted.
  const Case cases[] = {
      {R"({"file":" src/app.tsx ","line":12,"message":"Unexpected token\nat col 3"})",
       R"({"file":"src/app.tsx","line":12,"message":"Unexpected token"})"},
      {R"(["src/a.ts",3])", R"({"file":"src/a.ts","line":3,"message":""})"},
      {R"({"file":"a.ts","line":0,"message":"x"})", "null"},
      {R"({"file":"  ","line":3,"message":"x"})", "null"},
      {R"({"line":3,"message":"x"})", "null"},
      {R"({"file":"a.ts","line":4294967296})", "null"},
      {R"({"file":"a.ts","line":1} {"file":"b.ts","line":2})", "null"},
      {R"({"file":"a.ts","line":1}  )" "\n", R"({"file":"a.ts","line":1,"message":""})"},
  };
  for (const auto& c : cases) {
    write_report(c.text);
    EXPECT_EQ(json::to_compact(ui_build_error(home_)), c.answer) << c.text;
  }
}

}  // namespace
}  // namespace corv::shell
