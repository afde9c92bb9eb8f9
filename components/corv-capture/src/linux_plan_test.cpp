/*
 * Tests the Linux capture plan: parsing xdpyinfo output, choosing the listed screen, and probing
 * the environment with a generated shell script in place of xdpyinfo. The LinuxProbe fixture
 * attaches an in-memory sink to the linux_plan logger for each test and removes it afterwards, so
 * tests can assert what was or was not logged. The script records the DISPLAY it ran with in a
 * "ran" file, which tells the tests whether the probe started a program at all. The last test puts
 * the script's folder on PATH so the platform backend finds it under the name xdpyinfo.
 */
#include "corv/capture/linux_plan.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <spdlog/sinks/ostream_sink.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "corv/base/command_thread.hpp"
#include "corv/base/fs.hpp"
#include "corv/base/log.hpp"
#include "corv/capture/backend.hpp"
#include "corv/test_support/scoped_env.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::capture {
namespace {

namespace fs = std::filesystem;
using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

// Cases cover CRLF endings, a trailing x after the height, a later dimensions line after a
// skippable one, overflow past u32 and a negative width.
TEST(XdpyinfoOutput, TheFirstDimensionsLineWithASizeDecides) {
  struct Case {
    const char* output;
    Size size;
  } cases[] = {
      {"name of display:    :0\nscreen #0:\n  dimensions:    2560x1440 pixels (677x381 millimeters)\n",
       std::pair{2560u, 1440u}},
      {"  dimensions:    1920x1080 pixels\r\n", std::pair{1920u, 1080u}},
      {"  dimensions:    1920x1080x pixels\n", std::nullopt},  // "1080x" is no number
      {"  dimensions:    unknown 800x600\n  dimensions: 640x480\n", std::pair{640u, 480u}},  // no "x": skipped
      {"  dimensions:    pixels 800x600\n", std::nullopt},  // "pixels" splits into no numbers
      {"  dimensions:\n  dimensions: 640x480\n", std::nullopt},  // no second word ends the search
      {"  dimensions: 99999999999x10\n", std::nullopt},
      {"  dimensions: -1x10\n", std::nullopt},
      {"no such line\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(xdpyinfo_screen_size(c.output), c.size) << c.output;
}

// One plan is changed step by step, so each expectation depends on the fields set before it.
TEST(LinuxSourceList, OneScreenOfThePortalOrTheDisplay) {
  LinuxCapturePlan plan;
  auto none = linux_source_list(plan);
  ASSERT_FALSE(none);
  EXPECT_EQ(format_capture_error(none.error()),
            "unsupported: Linux source listing needs an XDG desktop portal ScreenCast session or an X11 DISPLAY");

  plan.display = ":0";
  plan.x11_size = std::pair{2560u, 1440u};
  auto x11 = linux_source_list(plan);
  ASSERT_TRUE(x11);
  // The label is "Auto · " followed by the source name.
  EXPECT_EQ(*x11, (BackendListing{{{"X11 :0", 0, 2560, 1440, false}}, "Auto \u00b7 X11 :0", 0u}));

  plan.wayland = true;  // wins over the display
  auto portal = linux_source_list(plan);
  ASSERT_TRUE(portal);
  EXPECT_EQ(*portal, (BackendListing{{{"XDG desktop portal screen", 0, 0, 0, false}},
                                     "Auto \u00b7 XDG desktop portal screen", 0u}));
}

class LinuxProbe : public ::testing::Test {
 protected:
  // The sink writes into logged_ by reference, so TearDown must remove it from the shared logger
  // before the fixture is destroyed; otherwise later logging would write into a dead stream.
  void SetUp() override {
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(logged_);
    log::target("corv_capture::linux_plan")->sinks().push_back(sink_);
  }
  void TearDown() override {
    auto& sinks = log::target("corv_capture::linux_plan")->sinks();
    std::erase(sinks, sink_);
  }

  // A stand-in xdpyinfo that notes its DISPLAY and answers as told.
  XdpyinfoRun stand_in(std::string_view out, int code) const {
    // The script writes its DISPLAY to the "ran" file, prints out verbatim, writes "cannot open"
    // to stderr and exits with code. Because out is spliced inside single quotes, it must not
    // contain a single quote.
    auto script = dir_ / "xdpyinfo";
    std::ofstream(script) << "#!/bin/sh\necho \"$DISPLAY\" > '" << (dir_ / "ran").string() << "'\nprintf '%s' '"
                          << out << "'\necho 'cannot open' >&2\nexit " << code << "\n";
    // owner_all grants read, write and execute to the owner, so the script can be run directly.
    fs::permissions(script, fs::perms::owner_all);
    // The 5 second limit is ample for the script and keeps a stuck run from hanging the test.
    return {script.string(), std::chrono::milliseconds(5000)};
  }
  bool ran() const { return fs::exists(dir_ / "ran"); }

  // temp_ is declared before dir_ so dir_ can be initialised from it, because members initialise
  // in declaration order.
  test_support::TempFolder temp_{"corv-plan"};
  fs::path dir_ = temp_.path();
  std::ostringstream logged_;
  spdlog::sink_ptr sink_;
};

TEST_F(LinuxProbe, ReadsTheEnvironmentAndAsksXdpyinfoOnlyForADisplay) {
  auto how = stand_in("  dimensions:    2560x1440 pixels (677x381 millimeters)\n", 0);

  // With no variables at all the plan stays empty and the script never runs.
  auto plan = probe_linux_capture({std::nullopt, std::nullopt, std::nullopt}, how);
  EXPECT_FALSE(plan.wayland);
  EXPECT_EQ(plan.display, "");
  EXPECT_FALSE(ran()) << "no display: nothing is started";

  // The fields are wayland_display, display and portal_node, in that order.
  plan = probe_linux_capture({"", std::nullopt, ""}, how);
  EXPECT_TRUE(plan.wayland) << "an empty WAYLAND_DISPLAY counts";
  EXPECT_EQ(plan.portal_node, std::nullopt) << "an empty node is none";
  EXPECT_FALSE(ran());

  // ":7" makes the probe run the script, which sees DISPLAY=:7 and reports 2560 by 1440.
  plan = probe_linux_capture({"", ":7", "42"}, how);
  EXPECT_TRUE(plan.wayland);
  EXPECT_EQ(plan.portal_node, "42");
  EXPECT_EQ(plan.x11_size, (std::pair{2560u, 1440u})) << "xdpyinfo still runs beside the portal";
  EXPECT_EQ(read_file(dir_ / "ran").value_or(""), ":7\n");
  EXPECT_EQ(linux_source_list(plan)->sources.at(0).name, "XDG desktop portal screen");

  // 0xFF is not valid UTF-8, so there is no display and no run, and no warning is logged anywhere
  // in this test.
  plan = probe_linux_capture({std::nullopt, "bad\xFF", std::nullopt}, how);
  EXPECT_EQ(plan.display, "") << "a DISPLAY that is not text counts as unset";
  EXPECT_TRUE(logged_.str().empty()) << logged_.str();
}

TEST_F(LinuxProbe, AFailedXdpyinfoIsLoggedAndLeavesTheSizeUnknown) {
  // Exit code 1 makes the run fail, so its printed size is ignored and the warning carries the
  // status text from run_status and the script's stderr.
  auto plan = probe_linux_capture({std::nullopt, ":3", std::nullopt}, stand_in("  dimensions: 800x600\n", 1));
  EXPECT_EQ(plan.x11_size, std::nullopt);
  EXPECT_NE(logged_.str().find("xdpyinfo failed status=exit status 1 stderr=cannot open"), std::string::npos)
      << logged_.str();
  auto listing = linux_source_list(plan);
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->sources.at(0), (BackendSource{"X11 :3", 0, 0, 0, false}));

  logged_.str("");
  // A path with no program behind it yields no run result, which the probe passes over without a
  // warning.
  plan = probe_linux_capture({std::nullopt, ":3", std::nullopt}, {(dir_ / "missing").string(), {}});
  EXPECT_EQ(plan.x11_size, std::nullopt);
  EXPECT_TRUE(logged_.str().empty()) << "a program that cannot start is not reported";
}

// A display that accepts the connection and never answers: the real
// xdpyinfo would wait for ever, the time limit ends it.
TEST_F(LinuxProbe, ADisplayThatNeverAnswersDoesNotHangTheListing) {
  // X11 maps display n to TCP port 6000+n, so a listener on loopback port 6000+n acts as display
  // n. The loop takes the first free port for n from 150 to 399.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int display = -1;
  for (int n = 150; n < 400 && display < 0; ++n) {
    address.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) display = n;
  }
  ASSERT_GE(display, 0);
  // After listen, the kernel accepts the connection but nobody ever reads or replies, so xdpyinfo
  // blocks until the 800 ms limit ends it.
  ASSERT_EQ(::listen(listener, 4), 0);

  auto started = std::chrono::steady_clock::now();
  auto plan = probe_linux_capture({std::nullopt, "127.0.0.1:" + std::to_string(display), std::nullopt},
                                  {"xdpyinfo", std::chrono::milliseconds(800)});
  auto took = std::chrono::steady_clock::now() - started;
  ::close(listener);
  // Ten seconds leaves margin above the 800 ms limit for starting and ending the process.
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(plan.x11_size, std::nullopt);
  EXPECT_NE(logged_.str().find("xdpyinfo failed status=timed out after 800 ms"), std::string::npos) << logged_.str();
}

}  // namespace
}  // namespace corv::capture

namespace corv::capture {
namespace {

// The serial command thread never waits on xdpyinfo: it lists with the size
// the last listing elsewhere probed, or none before any.
TEST_F(LinuxProbe, TheSerialThreadReusesTheLastProbedSize) {
  (void)stand_in("  dimensions:    1920x1080 pixels (508x285 millimeters)\n", 0);
  // The script's folder comes first on PATH, so the backend finds it as xdpyinfo.
  test_support::ScopedEnv path("PATH", dir_.string() + ":/usr/bin:/bin");
  test_support::ScopedEnv display("DISPLAY", ":5");
  test_support::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  test_support::ScopedEnv node("CORVANTA_PORTAL_NODE", std::nullopt);
  auto backend = make_platform_capture_backend();
  // Runs list_sources on a new thread marked serial and returns its first source, or none when
  // listing fails.
  auto serial_listing = [&] {
    std::optional<BackendSource> first;
    std::thread([&] {
      command_thread::mark_serial();
      if (auto listing = backend->list_sources(true)) first = listing->sources.at(0);
    }).join();
    return first;
  };

  // Before any probe, the serial listing reports a size of 0 by 0 and starts nothing.
  EXPECT_EQ(serial_listing(), (BackendSource{"X11 :5", 0, 0, 0, false}));
  EXPECT_FALSE(ran()) << "nothing ran on the serial thread";
  // Listing from this unmarked thread runs the probe, which runs the script.
  auto pooled = backend->list_sources(true);
  ASSERT_TRUE(pooled);
  EXPECT_TRUE(ran());
  // The serial thread now returns the size that the pooled listing found.
  EXPECT_EQ(serial_listing(), pooled->sources.at(0));
  EXPECT_NE(pooled->sources.at(0), (BackendSource{"X11 :5", 0, 0, 0, false})) << "the size was probed";
  EXPECT_TRUE(logged_.str().empty()) << logged_.str();
}

}  // namespace
}  // namespace corv::capture
