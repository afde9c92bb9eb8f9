#pragma once
// Where the studio keeps its own files, resolved once at start-up and passed
// down; nothing below the start-up reads the environment for its home.

#include <filesystem>

namespace corv::desktop {

struct AppPaths {
  std::filesystem::path home;         // the home root
  std::filesystem::path data_folder;  // home / ".corvanta"

  // The paths under one home root (tests build theirs this way).
  static AppPaths under(const std::filesystem::path& home);
  // The home root from `CORVANTA_HOME`, else `HOME`, else ".".
  static AppPaths from_environment();
};

}  // namespace corv::desktop
