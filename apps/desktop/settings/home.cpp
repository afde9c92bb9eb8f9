/*
 * Finds and creates the private data folder under a home root, and picks that root from
 * CORVANTA_HOME, then HOME, then the current folder.
 */
#include "corv/settings/home.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "corv/base/fs.hpp"
#include "corv/base/try.hpp"
#include "corv/settings/app_paths.hpp"

namespace corv::desktop {

std::filesystem::path data_folder(const std::filesystem::path& home) { return home / kDataFolderName; }

std::expected<void, std::string> create_data_folder(const std::filesystem::path& home) {
  return create_data_folder_at(data_folder(home));
}

std::expected<void, std::string> create_data_folder_at(const std::filesystem::path& folder) {
  // A bare relative name such as ".corvanta" has an empty parent, so no folder above it is made.
  if (auto parent = folder.parent_path(); !parent.empty()) {
    CORV_TRY(create_folders(parent));
  }
  if (::mkdir(folder.c_str(), 0700) == 0) return {};
  // Kept before is_directory runs, which may change errno.
  int err = errno;
  std::error_code ec;
  // EEXIST counts as success only when a directory is there; a plain file of that name fails with
  // the system's text.
  if (err == EEXIST && std::filesystem::is_directory(folder, ec)) return {};
  return std::unexpected(file_error_text(folder, err));
}

}  // namespace corv::desktop

namespace corv::desktop {

AppPaths AppPaths::under(const std::filesystem::path& home) { return AppPaths{home, desktop::data_folder(home)}; }

std::filesystem::path AppPaths::home_root(const char* corvanta_home, const char* home) {
  // A set but empty CORVANTA_HOME is not null, so it is taken and gives the relative data folder
  // ".corvanta".
  if (corvanta_home) return corvanta_home;
  if (home) return home;
  return ".";
}

AppPaths AppPaths::from_environment() { return under(home_root(std::getenv("CORVANTA_HOME"), std::getenv("HOME"))); }

}  // namespace corv::desktop
