#pragma once
// The size and modification time of a file: what caches compare to know that
// a file is still the one they worked on.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corv::project {

struct FileStamp {
  std::uint64_t bytes = 0;
  std::uint64_t modified_ms = 0;  // whole milliseconds since 1970, 0 before
  std::int64_t modified_ns = 0;   // finer, for keys that must change with every write
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// None when the file's metadata cannot be read (links are followed).
[[nodiscard]] std::optional<FileStamp> file_stamp(const std::filesystem::path& file);

}  // namespace corv::project
