/*
 * Finds the first regular file among candidate program names by walking a colon-separated search
 * path and then two fixed folders. Folders are the outer loop, so an earlier folder beats an
 * earlier name. The found path is returned as UTF-8 text with invalid bytes replaced.
 */
#include "corv/project/program_lookup.hpp"

#include "corv/base/text.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

namespace corv::project {
namespace {

// Splits a search path at ":"; empty entries stay and mean the current folder.
std::vector<std::filesystem::path> search_folders(std::optional<std::string_view> search_path) {
  std::vector<std::filesystem::path> folders;
  if (search_path) {
    std::string_view rest = *search_path;
    while (true) {
      auto colon = rest.find(':');
      // An empty entry gives an empty path, so folder / name stays relative and is checked against
      // the current folder.
      folders.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // The fixed folders always come last, and they are the only ones searched when no search path is
  // given.
  folders.emplace_back("/opt/homebrew/bin");
  folders.emplace_back("/usr/local/bin");
  return folders;
}

}  // namespace

std::optional<std::string> search_tool_path_in(std::optional<std::string_view> search_path,
                                               std::span<const std::string> candidates) {
  for (const auto& folder : search_folders(search_path)) {
    for (const auto& name : candidates) {
      auto path = folder / name;
      std::error_code ec;
      // A failed check counts as not found, and a folder bearing a candidate's name is skipped.
      if (std::filesystem::is_regular_file(path, ec)) return text::lossy_utf8(path.native());
    }
  }
  return std::nullopt;
}

}  // namespace corv::project
