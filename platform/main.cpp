// The `corvanta` command line: the studio's window, or one command without a
// display.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <iostream>
#include <string_view>

#include "corv/version.hpp"
#include "headless/command_help.hpp"
#include "headless/headless_app.hpp"

namespace {

// Opens the window through its module beside this program.
int run_window_module(int argc, char** argv, bool automation, const std::vector<std::string>& links) {
  std::error_code ec;
  // /proc/self/exe resolves to the program's real file even when it was started through a symlink
  // or a PATH lookup. When it cannot be read, the directory of argv[0] is used instead.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  auto module = (ec ? std::filesystem::path(argv[0]) : self).parent_path() / "libcorvanta-window.so";
  // RTLD_NOW resolves all of the module's symbols at load time, so a missing symbol fails here
  // with a dlerror message rather than later. RTLD_LOCAL keeps the module's symbols out of later
  // lookups.
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "corvanta: the window could not be loaded: %s\n", ::dlerror());
    return 1;
  }
  using RunWindow = int (*)(int, char**, int, const char* const*, int);
  auto run = reinterpret_cast<RunWindow>(::dlsym(handle, "corvanta_run_window"));
  if (!run) {
    std::fprintf(stderr, "corvanta: the window could not be loaded: %s\n", ::dlerror());
    return 1;
  }
  // The pointers point into `links`, which lives until run returns, so they stay valid while the
  // window runs.
  std::vector<const char*> link_texts;
  for (const auto& l : links) link_texts.push_back(l.c_str());
  return run(argc, argv, automation ? 1 : 0, link_texts.data(), static_cast<int>(link_texts.size()));
}

void print_usage(std::FILE* to) {
  std::fputs(
      "usage: corvanta [LINK...]                   open the studio's window (links go to a running one)\n"
      "       corvanta --version\n"
      "       corvanta invoke NAME ['JSON-ARGS']   run one command and print its answer\n"
      "       corvanta invoke NAME --help          where the command runs and its arguments\n"
      "       corvanta repl                       run one command per input line: NAME JSON-ARGS\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument the command is empty, matches nothing below, and falls through to opening the
  // window with no links.
  std::string_view command = argc >= 2 ? std::string_view(argv[1]) : std::string_view();
  if (command == "--version" || command == "version") {
    std::printf("corvanta %s\n", corv::kVersion);
    return 0;
  }
  // Only the exact three words `invoke --help` print the general usage and the list. `invoke NAME
  // --help` has four words and is handled further down.
  const bool invoke_help = command == "invoke" && argc == 3 && argv[2] == std::string_view("--help");
  if (command == "--help" || command == "help" || invoke_help) {
    print_usage(stdout);
    // The flush puts the usage text ahead of the list, which is written through std::cout.
    std::fputc('\n', stdout);
    std::fflush(stdout);
    corv::platform::print_command_list(std::cout);
    return 0;
  }
  if (command == "invoke") {
    if (argc == 4 && argv[3] == std::string_view("--help"))
      return corv::platform::print_command_help(argv[2], std::cout, std::cerr);
    // invoke takes NAME and optionally the JSON text. Any other count is a usage error with exit
    // code 2, apart from the 1 that a failed command returns.
    if (argc != 3 && argc != 4) {
      print_usage(stderr);
      return 2;
    }
    return corv::platform::run_invoke(argv[2], argc == 4 ? std::string_view(argv[3]) : std::string_view("{}"));
  }
  if (command == "repl") {
    if (argc != 2) {
      print_usage(stderr);
      return 2;
    }
    return corv::platform::run_repl(std::cin, std::cout);
  }

  // The window: "--automation" (set by a WebDriver session) and links.
  bool automation = false;
  std::vector<std::string> links;
  // Every remaining argument must be --automation or contain "://". The first one that is neither
  // exits with code 2 before the module is loaded.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--automation") {
      automation = true;
    } else if (arg.find("://") != std::string_view::npos) {
      links.emplace_back(arg);
    } else {
      std::fprintf(stderr, "corvanta: unknown command \"%s\"\n", argv[i]);
      print_usage(stderr);
      return 2;
    }
  }
  // argv is passed on whole, including the flags already read here.
  return run_window_module(argc, argv, automation, links);
}
