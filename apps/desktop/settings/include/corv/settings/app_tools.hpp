#pragma once
// The outside programs the studio starts and the rest of what it takes from
// the environment, resolved once at start-up beside AppPaths and handed
// down, so a command neither reads the environment nor searches the search
// path again.

#include <string>

#include "corv/project/transcription.hpp"
#include "corv/settings/environment_values.hpp"

namespace corv::desktop {

struct AppTools {
  std::string ffmpeg = "ffmpeg";              // capture::find_ffmpeg's choice
  project::TranscriberSetup transcribers{};   // where the transcribers are looked up
  std::string ca_file{};                      // CORVANTA_CA_FILE: the HTTP client's certificates (empty: the system's)
  EnvironmentValues environment{};            // keys, credentials and storage overrides

  // All from the environment as it is now (the one reader at start-up;
  // tests build theirs the same way after setting it).
  static AppTools from_environment();
};

}  // namespace corv::desktop
