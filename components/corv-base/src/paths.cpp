#include "corv/base/paths.hpp"

namespace corv {

bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  auto p = path.begin();
  for (const auto& piece : folder) {
    // A path ending in "/" iterates to one last, empty piece.
    if (piece.empty()) break;
    if (p == path.end() || *p != piece) return false;
    ++p;
  }
  for (; p != path.end(); ++p)
    if (*p == "..") return false;
  return true;
}

}  // namespace corv
