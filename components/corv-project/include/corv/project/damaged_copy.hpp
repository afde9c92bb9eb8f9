#pragma once
// A document that no longer reads as its record (a hand edit with a typo, a
// half-written file of another program) is kept beside itself as
// "NAME.damaged" (a later one as "NAME.damaged.2", and so on) before a save
// replaces it, so its content is never lost without a trace.

#include <expected>
#include <filesystem>
#include <string>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/try.hpp"
#include "corv/project/file_stamp.hpp"

namespace corv::project {

[[nodiscard]] inline std::filesystem::path damaged_copy_path(const std::filesystem::path& file) {
  return damaged_state_path(file);
}

// A take's edit documents (its timeline, its editor document and its undo
// file, which holds up to 20 copies of the document) are read up to this
// size. A cut every two seconds of a two-hour take is some 4,000 clips, about
// 600 KB of document and 12 MiB of undo file; a larger file is no document
// the editor wrote, and reads as damaged without being read.
inline constexpr std::uint64_t kTakeSidecarLimit = std::uint64_t{64} << 20;

// Readers note a document that read as its record, with the stamp it had
// before it was read, so a save right after a read need not read it again.
void note_readable_document(const std::filesystem::path& file, const FileStamp& stamp);
[[nodiscard]] bool known_readable_document(const std::filesystem::path& file, const FileStamp& stamp);

// Call before writing `file`. A missing, empty or unreadable file, or one
// that reads as T, needs no copy; one over the limit is copied whole.
template <class T>
[[nodiscard]] std::expected<void, std::string> keep_if_damaged(const std::filesystem::path& file) {
  if (auto stamp = file_stamp(file); stamp && known_readable_document(file, *stamp)) return {};
  auto old = read_state_file(file, kTakeSidecarLimit);
  if (!old && old.error().too_large) {
    CORV_TRY(keep_damaged_file(file));
    return {};
  }
  if (!old || !*old || (*old)->empty()) return {};
  if (json::from_text<T>(**old)) return {};
  CORV_TRY(keep_damaged_copy(file, **old));
  return {};
}

}  // namespace corv::project
