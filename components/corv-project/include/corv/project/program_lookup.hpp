#pragma once
// Finding a helper program on the search path.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corv::project {

// The first existing regular file among the folders of `search_path` (the
// value of PATH, split at ":", an empty entry meaning the current folder;
// none: PATH is not set) followed by "/opt/homebrew/bin" and
// "/usr/local/bin"; within a folder the candidates in order. A folder earlier
// in the list wins over a candidate earlier in the list.
[[nodiscard]] std::optional<std::string> search_tool_path_in(std::optional<std::string_view> search_path,
                                                             std::span<const std::string> candidates);

}  // namespace corv::project
