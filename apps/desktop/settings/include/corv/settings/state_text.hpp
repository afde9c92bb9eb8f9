#pragma once
// Reading a small state file of the data folder as text: only a regular file
// (never a pipe or a device that could block), no larger than a state file
// may be, and only valid UTF-8. Any other case is told apart from a usable
// text only as "no text", since these files read as their defaults then.

#include <filesystem>
#include <optional>
#include <string>

#include "corv/base/state_file.hpp"
#include "corv/base/text.hpp"

namespace corv::desktop::detail {

inline std::optional<std::string> state_text_of(const StateFile& file) {
  if (!file.bytes || !text::is_valid_utf8(*file.bytes)) return std::nullopt;
  return *file.bytes;
}

inline std::optional<std::string> read_state_text(const std::filesystem::path& path) {
  return state_text_of(load_state_file(path));
}

}  // namespace corv::desktop::detail
