#pragma once
// Where the studio keeps its own files: the data folder ".corvanta" under the
// home root.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corv::desktop {

inline constexpr std::string_view kDataFolderName = ".corvanta";

// The data folder under a home root.
std::filesystem::path data_folder(const std::filesystem::path& home);

// Creates the data folder (mode 0700, since it holds credentials) and any
// missing folder above it; an existing folder is left as it is. The error is
// the operating system's text.
[[nodiscard]] std::expected<void, std::string> create_data_folder(const std::filesystem::path& home);

// The same for a data folder given by its own path (as `AppPaths` holds it).
[[nodiscard]] std::expected<void, std::string> create_data_folder_at(const std::filesystem::path& folder);

}  // namespace corv::desktop
