// The window as a module the command line loads only when it opens the
// window: GTK and WebKit take tens of milliseconds to load and initialise, a
// cost that `corvanta invoke` and `corvanta repl` must not pay.
#include "gtk/window_main.hpp"

extern "C" __attribute__((visibility("default"))) int corvanta_run_window(int argc, char** argv, int automation,
                                                                         const char* const* links, int link_count) {
  corv::platform::WindowArgs args;
  args.automation = automation != 0;
  for (int i = 0; i < link_count; ++i) args.links.emplace_back(links[i]);
  return corv::platform::run_window(argc, argv, args);
}
