#pragma once
// Reading a small state file of the data folder as text: only a regular file
// (never a pipe or a device that could block), and only valid UTF-8. Any other
// case is told apart from a usable text only as "no text", since these files
// read as their defaults then.

#include <filesystem>
#include <optional>
#include <string>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"

namespace corv::desktop::detail {

inline std::optional<std::string> read_state_text(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  auto bytes = read_file(path);
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace corv::desktop::detail
