#pragma once
// `corvanta` with no subcommand: the studio's window.

#include <string>
#include <vector>

namespace corv::platform {

struct WindowArgs {
  bool automation = false;          // "--automation": a WebDriver session drives the page
  std::vector<std::string> links;   // links to hand to the deep-link listeners
};

// Runs the application until it exits and answers the exit code. Without a
// display it says so in one sentence and answers 1. When another instance
// runs, the links go to it and this one ends.
int run_window(int argc, char** argv, const WindowArgs& args);

}  // namespace corv::platform
