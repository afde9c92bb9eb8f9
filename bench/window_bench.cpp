// The window's start and size: the time from starting `corvanta` to the
// page's first report that it rendered ("app-window.json" with rendered
// true), the program's resident memory once the window shows, both against a
// bare GTK window with a WebKitGTK web view, and the page bundle's compressed
// size in the program's asset table. Runs under its own X server (Xvfb); the
// caller gives it a private D-Bus session (bench/run.sh).
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "corv/shell/asset_table.hpp"
#include "local_peer.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;

struct Started {
  double ms = 0;
  long rss_kib = 0;
};

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts `argv` with `env` added, waits until `rendered` says so, measures,
// and ends the program.
Started measure(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::function<bool()>& rendered) {
  std::vector<std::string> env_text(env);
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  auto start = Clock::now();
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) return {};
  posix_spawn_file_actions_destroy(&actions);
  Started out;
  while (Clock::now() - start < std::chrono::seconds(60)) {
    if (rendered()) {
      out.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  out.rss_kib = resident_kib(pid);
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 250 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  auto xvfb = corv::testing::LocalPeer::start(
      {"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, true);
  if (!xvfb) {
    std::fprintf(stderr, "window_bench: %s\n", xvfb.error().c_str());
    return 1;
  }
  const std::string display = "DISPLAY=:" + xvfb->first_line();
  const fs::path work = fs::temp_directory_path() / ("corv-window-bench-" + std::to_string(getpid()));

  std::vector<double> ours_ms, bare_ms, ours_rss, bare_rss;
  for (int run = 0; run < kRuns; ++run) {
    fs::remove_all(work);
    fs::create_directories(work / "home");
    const fs::path status = work / "home" / ".corvanta" / "app-window.json";
    auto ours = measure({CORVANTA_BIN},
                        {display, "CORVANTA_HOME=" + (work / "home").string(), "NO_COLOR=1",
                         "XDG_DATA_HOME=" + (work / "xdg").string()},
                        [&] { return read_all(status).find("\"rendered\":true") != std::string::npos; });
    const fs::path marker = work / "bare-rendered";
    auto bare = measure({BARE_WEBVIEW_BIN, marker.string()}, {display}, [&] { return fs::exists(marker); });
    if (ours.ms == 0 || bare.ms == 0) {
      std::fprintf(stderr, "window_bench: a window did not render\n");
      return 1;
    }
    ours_ms.push_back(ours.ms);
    bare_ms.push_back(bare.ms);
    ours_rss.push_back(static_cast<double>(ours.rss_kib));
    bare_rss.push_back(static_cast<double>(bare.rss_kib));
  }
  fs::remove_all(work);

  // The page bundle: the document, the script modules and the style sheet;
  // the fonts and brand pictures are counted apart.
  std::size_t bundle = 0, bundle_raw = 0, fonts = 0, brand = 0;
  for (const auto& e : corv::shell::embedded_asset_table().entries()) {
    if (e.path.ends_with(".woff2")) fonts += e.compressed.size();
    else if (e.path.starts_with("/brand/")) brand += e.compressed.size();
    else {
      bundle += e.compressed.size();
      bundle_raw += e.size;
    }
  }

  double t = median(ours_ms), tb = median(bare_ms), m = median(ours_rss), mb = median(bare_rss);
  std::printf("window start to first app_window_rendered: %.0f ms (bare WebKitGTK window to load finished: %.0f ms, ratio %.2f)\n",
              t, tb, t / tb);
  std::printf("back end resident memory with the window open: %.1f MiB (bare WebKitGTK window: %.1f MiB, ratio %.2f)\n",
              m / 1024, mb / 1024, m / mb);
  std::printf("page bundle compressed: %.1f KiB (of %.1f KiB, ratio %.2f); fonts %.1f KiB, brand images %.1f KiB\n",
              static_cast<double>(bundle) / 1024, static_cast<double>(bundle_raw) / 1024,
              static_cast<double>(bundle) / static_cast<double>(bundle_raw), static_cast<double>(fonts) / 1024,
              static_cast<double>(brand) / 1024);
  return 0;
}
