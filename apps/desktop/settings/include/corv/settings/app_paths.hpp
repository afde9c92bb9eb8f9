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
  // The home root from `CORVANTA_HOME` (an empty value too), else `HOME`,
  // else ".", untrimmed. The only reader of those two variables.
  static AppPaths from_environment();
  // The same rule over given values (none: the variable is unset).
  static std::filesystem::path home_root(const char* corvanta_home, const char* home);
};

}  // namespace corv::desktop
