// The `corvanta` command line.
#include <cstdio>
#include <iostream>
#include <string_view>

#include "corv/version.hpp"
#include "headless/headless_app.hpp"

namespace {

void print_usage(std::FILE* to) {
  std::fputs(
      "usage: corvanta --version\n"
      "       corvanta invoke NAME ['JSON-ARGS']   run one command and print its answer\n"
      "       corvanta repl                       run one command per input line: NAME JSON-ARGS\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    print_usage(stderr);
    return 2;
  }
  std::string_view command = argv[1];
  if (command == "--version" || command == "version") {
    std::printf("corvanta %s\n", corv::kVersion);
    return 0;
  }
  if (command == "--help" || command == "help") {
    print_usage(stdout);
    return 0;
  }
  if (command == "invoke" && (argc == 3 || argc == 4))
    return corv::platform::run_invoke(argv[2], argc == 4 ? std::string_view(argv[3]) : std::string_view("{}"));
  if (command == "repl" && argc == 2) return corv::platform::run_repl(std::cin, std::cout);
  std::fprintf(stderr, "corvanta: unknown command \"%s\"\n", argv[1]);
  print_usage(stderr);
  return 2;
}
