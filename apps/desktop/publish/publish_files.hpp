#pragma once
// The export file as the uploads read it: its size, and an open descriptor
// that is closed again when the upload ends. Failures name the file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "corv/base/fs.hpp"

namespace corv::desktop::publish_files {

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(OpenFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile& operator=(OpenFile&&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

inline std::string file_error(const std::filesystem::path& path, int code) {
  return fmt::format("could not read {}: {}", path.string(), os_error_text(code));
}

[[nodiscard]] inline std::expected<std::uint64_t, std::string> size_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(file_error(path, errno));
  return static_cast<std::uint64_t>(st.st_size);
}

[[nodiscard]] inline std::expected<OpenFile, std::string> open_for_reading(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(file_error(path, errno));
  return std::expected<OpenFile, std::string>(std::in_place, fd);
}

}  // namespace corv::desktop::publish_files
