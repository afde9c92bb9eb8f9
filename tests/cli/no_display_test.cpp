// `corvanta` without a subcommand opens the window; without a display it
// says so and ends, while the commands still work.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace {

class NoDisplay : public ::testing::Test {
 protected:
  // The runtime folder is made before each test because XDG_RUNTIME_DIR points at it, and the
  // run-script test binds a Wayland socket inside it.
  void SetUp() override { std::filesystem::create_directories(home_ / "runtime"); }

  corv::process::Result run(std::vector<std::string> args) {
    // DISPLAY and WAYLAND_DISPLAY are set empty so the program finds no display. CORVANTA_HOME
    // keeps its state files inside the temporary folder.
    corv::process::Command cmd{.program = CORVANTA_BIN, .args = std::move(args), .timeout = std::chrono::seconds(60),
                               .env = {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}, {"DISPLAY", ""},
                                       {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", (home_ / "runtime").string()}}};
    auto r = corv::process::run(cmd);
    // A run that could not be made fails the test here, and the caller gets an empty Result so the
    // remaining checks still report.
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? *r : corv::process::Result{};
  }

  corv::test_support::TempFolder temp_{"corv-nodisplay"};
  // This is initialised from temp_, so temp_ must stay declared above it; members are built in
  // declaration order.
  std::filesystem::path home_ = temp_.path();
};

TEST_F(NoDisplay, TheWindowSaysWhyItCannotOpen) {
  auto r = run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, std::string("corvanta: there is no display to open the window on (set DISPLAY, or run ") +
                       "\"xvfb-run -a " + CORVANTA_BIN +
                       "\" for a virtual one), but \"corvanta invoke\" and \"corvanta repl\" work without one.\n");
  // The window's state file is absent, which shows the window never started.
  EXPECT_FALSE(std::filesystem::exists(home_ / ".corvanta/app-window.json")) << "nothing started";

  // A subcommand still works in the same environment without a display.
  auto invoked = run({"invoke", "capture_support"});
  EXPECT_EQ(invoked.exit_code, 0);
  EXPECT_EQ(invoked.out, "{\"hide_self\":true,\"hevc\":true,\"project\":false,\"wayland\":false}\n");
}

TEST_F(NoDisplay, UnknownArgumentsAreRefused) {
  auto r = run({"--frobnicate"});
  // An unknown argument exits with 2, which sets it apart from the missing display's 1.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.err.starts_with("corvanta: unknown command \"--frobnicate\"\n")) << r.err;
}

// A socket that listens until the end of the test, standing for a display.
class Listener {
 public:
  // On a file-system path (a Wayland compositor's socket).
  explicit Listener(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Zeroing addr first leaves the byte after the copied path as the string's terminator, since
    // strncpy copies at most one byte less than sun_path holds.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // listening_ is true only if both bind and listen succeed. Construction never fails loudly, so
    // callers check listening().
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 4) == 0;
  }
  // On 127.0.0.1 port 6000 + a display number (an X server reached over TCP,
  // as a forwarded one is); the first free number from 100.
  Listener() {
    // Ports 6100 to 6199 are tried in turn. The return inside the loop leaves display_ at the
    // number that bound; if none binds, display_ ends at 200 and listening_ stays false. For
    // example, if 6100 is taken and 6101 is free, display_ is 101.
    for (display_ = 100; display_ < 200 && !listening_; ++display_) {
      // This closes the socket of the previous failed try; on the first pass fd_ is still -1.
      if (fd_ >= 0) ::close(fd_);
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<std::uint16_t>(6000 + display_));
      listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 4) == 0;
      if (listening_) return;
    }
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  [[nodiscard]] bool listening() const { return listening_; }
  [[nodiscard]] int display() const { return display_; }

 private:
  int fd_ = -1;
  bool listening_ = false;
  int display_ = -1;
};

// `bash scripts/run.sh` looks for a display before it installs or builds
// anything: here its set-up is a stand-in that only says it ran.
TEST_F(NoDisplay, RunScriptLooksForADisplayBeforeItBuilds) {
  const auto tree = home_ / "tree";
  std::filesystem::create_directories(tree / "scripts");
  // run.sh is copied into a tree of its own so its set-up script can be replaced without touching
  // the source tree.
  std::filesystem::copy_file(std::filesystem::path(CORV_SOURCE_DIR) / "scripts/run.sh", tree / "scripts/run.sh");
  // The replacement set-up exits with 3 and prints one line, so exit code 3 proves the script got
  // past its display check.
  ASSERT_TRUE(corv::write_file_atomic(tree / "scripts/setup.sh", "echo set-up ran; exit 3\n"));
  // Cases name this socket both by its bare name, looked up under XDG_RUNTIME_DIR, and by its full
  // path.
  Listener wayland(home_ / "runtime/wayland-test");
  Listener tcp;
  ASSERT_TRUE(wayland.listening() && tcp.listening());

  struct Case {
    const char* name;
    std::string display;
    std::string wayland;
    std::vector<std::string> args;
    bool reachable;
  };
  const Case cases[] = {
      {"neither variable", "", "", {}, false},
      {"an X display without its socket", ":4711", "", {}, false},
      {"a Wayland name without its socket", "", "wayland-gone", {}, false},
      {"a listening Wayland socket", "", "wayland-test", {}, true},
      {"a listening Wayland socket by its path", "", (home_ / "runtime/wayland-test").string(), {}, true},
      {"an X display over TCP", "127.0.0.1:" + std::to_string(tcp.display()) + ".0", "", {}, true},
      {"an X display over TCP, none there", "127.0.0.1:" + std::to_string(tcp.display() + 1), "", {}, false},
      {"a command, which needs no display", "", "", {"invoke", "capture_support"}, true},
      {"the list of commands", "", "", {"--help"}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{(tree / "scripts/run.sh").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    corv::process::Command cmd{.program = "bash", .args = args, .timeout = std::chrono::seconds(120),
                               .env = {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland},
                                       {"XDG_RUNTIME_DIR", (home_ / "runtime").string()}}};
    auto r = corv::process::run(cmd);
    ASSERT_TRUE(r) << r.error().message;
    // A reachable case reaches set-up (exit 3). Any other case exits with 1, prints nothing on
    // stdout and names xvfb-run on stderr.
    if (c.reachable) {
      EXPECT_EQ(r->exit_code, 3) << c.name << ": " << r->err;
      EXPECT_EQ(r->out, "set-up ran\n") << c.name;
    } else {
      EXPECT_EQ(r->exit_code, 1) << c.name;
      EXPECT_EQ(r->out, "") << c.name << ": nothing installed or built";
      EXPECT_NE(r->err.find("open it on a virtual display: xvfb-run -a bash scripts/run.sh\n"), std::string::npos)
          << c.name << ": " << r->err;
    }
  }

  // The way the README gives for a machine without a screen.
  corv::process::Command cmd{.program = "xvfb-run",
                             .args = {"-a", "bash", (tree / "scripts/run.sh").string()},
                             .timeout = std::chrono::seconds(120),
                             .env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                     {"XDG_RUNTIME_DIR", (home_ / "runtime").string()}}};
  // xvfb-run supplies a display even though both variables are empty, so set-up is reached.
  auto r = corv::process::run(cmd);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->out, "set-up ran\n") << r->err;
}

}  // namespace
