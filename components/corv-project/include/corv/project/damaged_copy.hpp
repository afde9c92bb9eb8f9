#pragma once
// A document that no longer reads as its record (a hand edit with a typo, a
// half-written file of another program) is kept beside itself as
// "NAME.damaged" before a save replaces it, so its content is never lost
// without a trace.

#include <expected>
#include <filesystem>
#include <string>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/project/file_stamp.hpp"

namespace corv::project {

[[nodiscard]] inline std::filesystem::path damaged_copy_path(const std::filesystem::path& file) {
  auto out = file;
  out += ".damaged";
  return out;
}

// Readers note a document that read as its record, with the stamp it had
// before it was read, so a save right after a read need not read it again.
void note_readable_document(const std::filesystem::path& file, const FileStamp& stamp);
[[nodiscard]] bool known_readable_document(const std::filesystem::path& file, const FileStamp& stamp);

// Call before writing `file`. A missing, empty or unreadable file, or one
// that reads as T, needs no copy.
template <class T>
[[nodiscard]] std::expected<void, std::string> keep_if_damaged(const std::filesystem::path& file) {
  if (auto stamp = file_stamp(file); stamp && known_readable_document(file, *stamp)) return {};
  auto old = read_file_if_present(file);
  if (!old || !*old || (*old)->empty()) return {};
  if (json::from_text<T>(**old)) return {};
  return write_file_atomic(damaged_copy_path(file), **old);
}

}  // namespace corv::project
