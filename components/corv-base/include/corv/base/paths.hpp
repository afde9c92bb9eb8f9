#pragma once
// Whether a path lies inside a folder, as the checks that keep a request to
// its own folders need it.

#include <filesystem>

namespace corv {

// True when `path` is `folder` itself or lies below it. Compared component by
// component on the paths as given, so "/a/bc" is not inside "/a/b" and a
// trailing "/" on either changes nothing. Callers canonicalise both first; a
// ".." left below the folder is refused rather than resolved, so a path that
// was not canonicalised never reads as inside by accident. An empty folder
// holds nothing.
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace corv
