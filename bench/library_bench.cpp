// The library listing as the page gets it: the whole process of `corvanta
// invoke list_library` over a library of 10,000 takes with their sidecars and
// a 10,000-row studio catalog, beside a minimal C++ program that lists the
// same folder and reads the same files (bench/bare_read.cpp), both writing to
// /dev/null. The two run in turns; each figure is the median of its rounds.
// Each side's fresh pages are counted too: on a virtual machine where a first
// touch costs tens of microseconds, they decide much of the ratio, and how
// much a page costs there changes with the machine's load.
//
// Target: the listing costs at most 2 times just reading the files.

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corv/library/session_entry.hpp"
#include "corv/project/catalog.hpp"
#include "interleaved.hpp"

extern char** environ;

namespace {

using namespace corv;

constexpr std::size_t kTakes = 10'000;
// On a busy machine single runs of either side differ by up to two times:
// the median of this many rounds is steadier than that of five.
constexpr int kRounds = 21;
struct Library {
  std::filesystem::path home;
  std::filesystem::path folder;
};

// A busy studio's library: every take has its sidecar and its catalog row;
// a third are titled and filed, one in twenty has captions, one in a hundred
// is in Trash.
Library make_library() {
  Library lib;
  lib.home = std::filesystem::temp_directory_path() / fmt::format("corv-library-bench-{}", ::getpid());
  lib.folder = lib.home / ".corvanta";
  std::filesystem::remove_all(lib.home);
  std::filesystem::create_directories(lib.folder);
  const char* tags[] = {"intro", "draft", "final", "demo", "client", "b-roll"};

  project::Catalog catalog = project::default_catalog();
  for (std::size_t i = 0; i < kTakes; ++i) {
    desktop::SessionEntry entry{.path = (lib.folder / fmt::format("take-{:06}.mp4", i)).string(),
                                .scene = i % 3 == 0 ? "camera" : "screen",
                                .created_unix_ms = 1'704'067'200'000 + i * 97'531};
    std::ofstream(lib.folder / fmt::format("take-{:06}.mp4.json", i), std::ios::binary) << json::to_pretty(entry);

    project::LibraryRow row;
    row.path = entry.path;
    row.scene = entry.scene;
    row.created_unix_ms = entry.created_unix_ms;
    if (i % 3 == 0) {
      row.title = fmt::format("Weekly walkthrough {}", i);
      row.tags = {tags[i % 6], tags[(i / 6) % 6]};
      row.folder_id = "folder-1";
    }
    row.trashed = i % 100 == 0;
    if (i % 20 == 0)
      catalog.captions[row.path].status = {
          "ready", "", {{0, 1'000, "welcome to the walkthrough"}, {1'000, 2'000, "of take"}}};
    catalog.rows.push_back(std::move(row));
  }
  catalog.folders.push_back({"folder-1", "Raw", ""});
  std::ofstream(lib.folder / project::kCatalogFile, std::ios::binary) << project::catalog_text(catalog);
  return lib;
}

Library& library() {
  static Library lib = make_library();
  return lib;
}

// Runs a program to its end with its output on /dev/null, adding the pages
// it faulted in to `faults`; false when it could not run or failed.
bool run_quietly(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::filesystem::path& cwd, std::vector<long>& faults) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) return false;
  faults.push_back(usage.ru_minflt);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> environment_with_home() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string_view(*e).starts_with("CORVANTA_HOME=")) env.emplace_back(*e);
  env.push_back("CORVANTA_HOME=" + library().home.string());
  return env;
}

// One run of a program over the library; false when it failed. Each run's
// page faults go to `faults`.
std::function<bool()> program(std::vector<std::string> args, std::shared_ptr<std::vector<long>> faults) {
  return [args = std::move(args), env = environment_with_home(), faults] {
    return run_quietly(args, env, library().folder, *faults);
  };
}

}  // namespace

int main(int argc, char** argv) {
  const double min_seconds = bench::min_time_seconds(argc, argv, 0.5);
  (void)library();  // generated before the clock starts
  auto listing_faults = std::make_shared<std::vector<long>>();
  auto bare_faults = std::make_shared<std::vector<long>>();
  auto timings = bench::run_interleaved(
      {{"corvanta invoke list_library", program({CORVANTA_BIN, "invoke", "list_library", "{}"}, listing_faults)},
       {"minimal C++ read of the same files", program({BARE_READ_BIN, library().folder.string()}, bare_faults)}},
      min_seconds, kRounds);
  std::filesystem::remove_all(library().home);
  if (!timings) return 1;
  bench::print_timings(*timings);
  fmt::print("page faults a run (median): list_library {:.0f}, minimal read {:.0f}\n",
             bench::median_of({listing_faults->begin(), listing_faults->end()}),
             bench::median_of({bare_faults->begin(), bare_faults->end()}));
  double listing = (*timings)[0].median_ms, bare = (*timings)[1].median_ms;
  fmt::print("\nlist_library over {} takes: {:.1f} ms, minimal read of the same files {:.1f} ms, ratio {:.2f} (target "
             "2, {})\n",
             kTakes, listing, bare, listing / bare, listing <= 2 * bare ? "met" : "missed");
  return 0;
}
