// The window's start and size: the time from starting `corvanta` to the
// page's first report that it rendered ("app-window.json" with rendered
// true), and the proportional memory (PSS) of all its processes (the program
// and the WebKit web and network processes it starts) with the Library view
// of 100 takes open, both against a bare GTK window with a WebKitGTK web view
// showing a trivial page (its processes likewise), which takes the WebKit
// settings the program takes on this machine; and the page bundle's
// compressed size in the program's asset table. The two windows take turns,
// run by run; each figure is the median of the runs. Runs under its own X
// server (Xvfb), where it opens the Library view with the view's key
// (Ctrl+Shift+Y); the caller gives it a private D-Bus session (bench/run.sh).
//
// Target: all processes' PSS at most 1.25 times the bare window's.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/base/process.hpp"
#include "corv/library/session_entry.hpp"
#include "corv/ipc/asset_table.hpp"
#include "gtk/web_process.hpp"
#include "local_peer.hpp"

// After the project's headers: Xlib defines macros such as Status.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;
constexpr int kTakes = 100;

struct Started {
  double ms = 0;
  long pss_kib = 0;        // the program and every process below it
  long anon_pss_kib = 0;   // of which not backed by files
  long program_pss_kib = 0;  // the program alone
  int processes = 0;
};

// One field of a process's smaps_rollup ("Pss:", "Pss_Anon:"), in KiB.
long rollup_kib(pid_t pid, std::string_view field) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  return 0;
}
long pss_kib(pid_t pid) { return rollup_kib(pid, "Pss:"); }

// `root` and every process below it, from each process's parent in /proc.
std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* e = ::readdir(proc)) {
      char* end = nullptr;
      long pid = std::strtol(e->d_name, &end, 10);
      if (*end != '\0' || pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      // The name in parentheses may hold spaces: the fields after it count from its end.
      auto close = text.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int parent = 0;
      if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2)
        children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
    }
    ::closedir(proc);
  }
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    auto [first, last] = children.equal_range(tree[i]);
    for (auto it = first; it != last; ++it) tree.push_back(it->second);
  }
  return tree;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The X server's screen, to see that a key changed what it shows.
class XScreen {
 public:
  explicit XScreen(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
  ~XScreen() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;
  [[nodiscard]] bool open() const { return d_ != nullptr; }

  [[nodiscard]] std::size_t picture() const {
    Window root = DefaultRootWindow(d_);
    XWindowAttributes a{};
    XGetWindowAttributes(d_, root, &a);
    XImage* image = XGetImage(d_, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    auto bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
    std::size_t hash = std::hash<std::string_view>{}(std::string_view(image->data, bytes));
    XDestroyImage(image);
    return hash;
  }

  // Ctrl+Shift+`key` to the window under the pointer, the pointer put in
  // the middle of the screen first.
  void press_ctrl_shift(KeySym key) const {
    XTestFakeMotionEvent(d_, -1, 640, 400, CurrentTime);
    XSetInputFocus(d_, PointerRoot, RevertToPointerRoot, CurrentTime);
    const KeyCode codes[] = {XKeysymToKeycode(d_, XK_Control_L), XKeysymToKeycode(d_, XK_Shift_L),
                             XKeysymToKeycode(d_, key)};
    for (KeyCode c : codes) XTestFakeKeyEvent(d_, c, True, CurrentTime);
    for (auto it = std::rbegin(codes); it != std::rend(codes); ++it) XTestFakeKeyEvent(d_, *it, False, CurrentTime);
    XFlush(d_);
  }

 private:
  Display* d_;
};

// Waits until the screen changed from `before` and then held still for a
// second, or 20 seconds; false when it did not change at all.
bool screen_settles_after_change(const XScreen& screen, std::size_t before) {
  auto start = Clock::now();
  std::size_t last = before;
  auto still_since = Clock::now();
  bool changed = false;
  while (Clock::now() - start < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::size_t now = screen.picture();
    if (now != last) {
      changed = changed || now != before;
      last = now;
      still_since = Clock::now();
    } else if (changed && Clock::now() - still_since >= std::chrono::seconds(1)) {
      return true;
    }
  }
  return changed;
}

// Starts `argv` with `env` added, waits until `rendered` says so, then
// `after_start` (when it fails the run measures nothing), measures, and ends
// the program.
Started measure(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::function<bool()>& rendered, const std::function<bool()>& after_start) {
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
  if (out.ms > 0 && !after_start()) out = {};
  if (out.ms > 0) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (pid_t p : process_tree(pid)) {
      out.pss_kib += pss_kib(p);
      out.anon_pss_kib += rollup_kib(p, "Pss_Anon:");
      ++out.processes;
    }
    out.program_pss_kib = pss_kib(pid);
  }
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

// A library of `kTakes` short takes with their sidecars and thumbnails, the
// thumbnails made by the program itself.
bool make_library(const fs::path& home) {
  const fs::path library = home / ".corvanta";
  fs::create_directories(library);
  const fs::path first = library / "take-000.mp4";
  auto made = corv::process::run(
      {.program = "ffmpeg",
       .args = {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                "testsrc2=size=1280x720:rate=30:duration=2", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                "file:" + first.string()},
       .timeout = std::chrono::minutes(5)});
  if (!made || !made->success()) return false;
  for (int i = 0; i < kTakes; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "take-%03d.mp4", i);
    const fs::path take = library / name;
    if (i > 0) fs::copy_file(first, take, fs::copy_options::overwrite_existing);
    corv::desktop::SessionEntry entry{.path = take.string(),
                                      .scene = i % 3 == 0 ? "camera" : "screen",
                                      .created_unix_ms = 1'704'067'200'000 + static_cast<std::uint64_t>(i) * 97'531};
    std::ofstream(take.string() + ".json", std::ios::binary) << corv::json::to_pretty(entry);
  }
  auto thumbnails = corv::process::run({.program = CORVANTA_BIN,
                                        .args = {"invoke", "ensure_library_thumbnails", "{}"},
                                        .timeout = std::chrono::minutes(10),
                                        .env = {{"CORVANTA_HOME", home.string()}}});
  return thumbnails && thumbnails->success();
}

}  // namespace

int main() {
  auto xvfb = corv::testing::LocalPeer::start(
      {"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, true);
  if (!xvfb) {
    std::fprintf(stderr, "window_bench: %s\n", xvfb.error().c_str());
    return 1;
  }
  const std::string display = ":" + xvfb->first_line();
  XScreen screen(display);
  if (!screen.open()) {
    std::fprintf(stderr, "window_bench: could not open the display %s\n", display.c_str());
    return 1;
  }
  const fs::path work = fs::temp_directory_path() / ("corv-window-bench-" + std::to_string(getpid()));
  fs::remove_all(work);
  if (!make_library(work / "library-home")) {
    std::fprintf(stderr, "window_bench: could not make the library of %d takes\n", kTakes);
    fs::remove_all(work);
    return 1;
  }

  std::vector<double> ours_ms, bare_ms, ours_pss, bare_pss, ours_anon, bare_anon, program_pss, bare_program_pss;
  int ours_processes = 0, bare_processes = 0;
  for (int run = 0; run < kRuns; ++run) {
    const fs::path home = work / "library-home";
    const fs::path status = home / ".corvanta" / "app-window.json";
    fs::remove(status);
    auto open_library = [&] {
      auto before = screen.picture();
      screen.press_ctrl_shift(XK_y);
      return screen_settles_after_change(screen, before);
    };
    auto ours = measure({CORVANTA_BIN},
                        {"DISPLAY=" + display, "CORVANTA_HOME=" + home.string(), "NO_COLOR=1",
                         "XDG_DATA_HOME=" + (work / "xdg").string()},
                        [&] { return read_all(status).find("\"rendered\":true") != std::string::npos; }, open_library);
    const fs::path marker = work / "bare-rendered";
    fs::remove(marker);
    auto bare = measure({BARE_WEBVIEW_BIN, marker.string()}, {"DISPLAY=" + display}, [&] { return fs::exists(marker); },
                        [] { return true; });
    if (ours.ms == 0 || bare.ms == 0) {
      std::fprintf(stderr, "window_bench: %s\n",
                   ours.ms == 0 ? "the program's window did not render or its Library view did not open"
                                : "the bare window did not render");
      fs::remove_all(work);
      return 1;
    }
    ours_ms.push_back(ours.ms);
    bare_ms.push_back(bare.ms);
    ours_pss.push_back(static_cast<double>(ours.pss_kib));
    bare_pss.push_back(static_cast<double>(bare.pss_kib));
    ours_anon.push_back(static_cast<double>(ours.anon_pss_kib));
    bare_anon.push_back(static_cast<double>(bare.anon_pss_kib));
    program_pss.push_back(static_cast<double>(ours.program_pss_kib));
    bare_program_pss.push_back(static_cast<double>(bare.program_pss_kib));
    ours_processes = ours.processes;
    bare_processes = bare.processes;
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

  // Both windows decide alike (gtk/web_process.hpp); said here so that the
  // figures can be read for what they compare.
  const bool software_gl = corv::platform::gl_is_software(corv::platform::current_gl_facts());
  std::printf("WebKit settings, the program's on both sides: document-viewer cache model; %s\n",
              std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING") != nullptr
                  ? "WEBKIT_SKIA_ENABLE_CPU_RENDERING set by the caller, compositing as WebKit chooses"
              : software_gl ? "GL is software here: CPU painting, compositing never"
                            : "GL is hardware here: painting and compositing as WebKit chooses");
  double t = median(ours_ms), tb = median(bare_ms), m = median(ours_pss), mb = median(bare_pss);
  std::printf("window start to first app_window_rendered: %.0f ms (bare WebKitGTK window to load finished: %.0f ms, ratio %.2f)\n",
              t, tb, t / tb);
  std::printf("proportional memory of all processes, Library view of %d takes open: %.1f MiB in %d processes (bare "
              "WebKitGTK window: %.1f MiB in %d processes), ratio %.2f (target 1.25, %s)\n",
              kTakes, m / 1024, ours_processes, mb / 1024, bare_processes, m / mb, m <= mb * 1.25 ? "met" : "missed");
  // The libraries' pages are shared with every other WebKit program running
  // on the machine, which lowers both sides' file-backed share; the memory
  // not backed by files is the part no other program moves.
  std::printf("  of which not backed by files: %.1f MiB (bare: %.1f MiB), ratio %.2f\n", median(ours_anon) / 1024,
              median(bare_anon) / 1024, median(ours_anon) / median(bare_anon));
  std::printf("  of which the program itself: %.1f MiB (the bare window's program: %.1f MiB)\n",
              median(program_pss) / 1024, median(bare_program_pss) / 1024);
  std::printf("page bundle compressed: %.1f KiB (of %.1f KiB, ratio %.2f); fonts %.1f KiB, brand images %.1f KiB\n",
              static_cast<double>(bundle) / 1024, static_cast<double>(bundle_raw) / 1024,
              static_cast<double>(bundle) / static_cast<double>(bundle_raw), static_cast<double>(fonts) / 1024,
              static_cast<double>(brand) / 1024);
  return 0;
}
