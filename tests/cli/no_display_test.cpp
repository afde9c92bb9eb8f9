// `corvanta` without a subcommand opens the window; without a display it
// says so and ends, while the commands still work.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "corv/base/process.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace {

class NoDisplay : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(home_ / "runtime"); }

  corv::process::Result run(std::vector<std::string> args) {
    corv::process::Command cmd{.program = CORVANTA_BIN, .args = std::move(args), .timeout = std::chrono::seconds(60),
                               .env = {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}, {"DISPLAY", ""},
                                       {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", (home_ / "runtime").string()}}};
    auto r = corv::process::run(cmd);
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? *r : corv::process::Result{};
  }

  corv::test_support::TempFolder temp_{"corv-nodisplay"};
  std::filesystem::path home_ = temp_.path();
};

TEST_F(NoDisplay, TheWindowSaysWhyItCannotOpen) {
  auto r = run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "corvanta: there is no display to open the window on (set DISPLAY), but \"corvanta invoke\" and "
            "\"corvanta repl\" work without one.\n");
  EXPECT_FALSE(std::filesystem::exists(home_ / ".corvanta/app-window.json")) << "nothing started";

  auto invoked = run({"invoke", "capture_support"});
  EXPECT_EQ(invoked.exit_code, 0);
  EXPECT_EQ(invoked.out, "{\"hide_self\":true,\"hevc\":true,\"project\":false,\"wayland\":false}\n");
}

TEST_F(NoDisplay, UnknownArgumentsAreRefused) {
  auto r = run({"--frobnicate"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.err.starts_with("corvanta: unknown command \"--frobnicate\"\n")) << r.err;
}

}  // namespace
