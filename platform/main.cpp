// The `corvanta` command line: the studio's window, or one command without a
// display.
#include <cstdio>
#include <iostream>
#include <string_view>

#include "corv/version.hpp"
#include "gtk/window_main.hpp"
#include "headless/headless_app.hpp"

namespace {

void print_usage(std::FILE* to) {
  std::fputs(
      "usage: corvanta [LINK...]                   open the studio's window (links go to a running one)\n"
      "       corvanta --version\n"
      "       corvanta invoke NAME ['JSON-ARGS']   run one command and print its answer\n"
      "       corvanta repl                       run one command per input line: NAME JSON-ARGS\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view command = argc >= 2 ? std::string_view(argv[1]) : std::string_view();
  if (command == "--version" || command == "version") {
    std::printf("corvanta %s\n", corv::kVersion);
    return 0;
  }
  if (command == "--help" || command == "help") {
    print_usage(stdout);
    return 0;
  }
  if (command == "invoke") {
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
  corv::platform::WindowArgs window;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--automation") {
      window.automation = true;
    } else if (arg.find("://") != std::string_view::npos) {
      window.links.emplace_back(arg);
    } else {
      std::fprintf(stderr, "corvanta: unknown command \"%s\"\n", argv[i]);
      print_usage(stderr);
      return 2;
    }
  }
  return corv::platform::run_window(argc, argv, window);
}
