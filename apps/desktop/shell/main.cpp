// The `corvanta` command line.
#include <cstdio>
#include <string_view>

#include "corv/version.hpp"

namespace {

void print_usage() {
  std::puts("usage: corvanta [--version]");
}

}  // namespace

int main(int argc, char** argv) {
  // Only argv[1] is read; any further arguments are ignored.
  if (argc >= 2) {
    std::string_view arg = argv[1];
    if (arg == "--version" || arg == "version") {
      std::printf("corvanta %s\n", corv::kVersion);
      return 0;
    }
    if (arg == "--help" || arg == "help") {
      print_usage();
      return 0;
    }
    std::fprintf(stderr, "corvanta: unknown command \"%s\"\n", argv[1]);
    print_usage();
    // An unknown command exits with status 2, while help, version and no argument at all exit 0.
    return 2;
  }
  print_usage();
  return 0;
}
