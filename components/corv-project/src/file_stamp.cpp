/*
 * Stats a file and returns its size and modification time in nanoseconds and in milliseconds, with
 * a negative time clamped to 0 ms, or nullopt when stat fails.
 */
#include "corv/project/file_stamp.hpp"

#include <sys/stat.h>

namespace corv::project {

std::optional<FileStamp> file_stamp(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.bytes = static_cast<std::uint64_t>(st.st_size);
  stamp.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  stamp.modified_ms = stamp.modified_ns < 0 ? 0 : static_cast<std::uint64_t>(stamp.modified_ns / 1'000'000);
  return stamp;
}

}  // namespace corv::project
