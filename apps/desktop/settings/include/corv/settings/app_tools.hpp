#pragma once
// The outside programs the studio starts, resolved once at start-up beside
// AppPaths and handed down, so a command neither reads the environment nor
// searches the search path for them again.

#include <string>

#include "corv/project/transcription.hpp"

namespace corv::desktop {

struct AppTools {
  std::string ffmpeg = "ffmpeg";              // capture::find_ffmpeg's choice
  project::TranscriberSetup transcribers;     // where the transcribers are looked up

  // Both from the environment as it is now (the one reader at start-up;
  // tests build theirs the same way after setting it).
  static AppTools from_environment();
};

}  // namespace corv::desktop
