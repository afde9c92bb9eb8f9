#include "corv/base/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace corv {
namespace {

constexpr std::string_view kNotRegular = "not a regular file";

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::string os_error_text(int code) {
  char buf[256];
  const char* message = strerror_r(code, buf, sizeof buf);
  return fmt::format("{} (os error {})", message, code);
}

std::expected<std::optional<std::string>, std::string> read_file_if_present(const std::filesystem::path& path) {
  // Without blocking, so a FIFO in a file's place cannot hold the reader; only
  // a regular file is then read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return std::unexpected(os_error_text(errno));
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return std::unexpected(os_error_text(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(S_ISDIR(st.st_mode) ? os_error_text(EISDIR) : std::string(kNotRegular));
  }
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return std::unexpected(os_error_text(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>{std::move(out)};
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  auto bytes = read_file_if_present(path);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  if (!*bytes) return std::unexpected(os_error_text(ENOENT));
  return std::move(**bytes);
}

std::expected<void, std::string> create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  return {};
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                                                   std::string_view temp_name, unsigned mode) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path folder = target.parent_path();
  std::string name = temp_name.empty()
                         ? fmt::format(".{}.{}-{}.tmp", target.filename().string(), ::getpid(), counter++)
                         : std::string(temp_name);
  std::filesystem::path temp = folder.empty() ? std::filesystem::path(name) : folder / name;

  // Created afresh and never through a link: whatever lies under the
  // temporary name (a file left by a crash, a planted link) is removed first,
  // itself and not what it points to.
  auto create = [&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); };
  int fd = create();
  if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0) fd = create();
  if (fd < 0) return std::unexpected(os_error_text(errno));
  std::expected<void, std::string> written;
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) written = std::unexpected(os_error_text(errno));
  if (written) written = write_all(fd, bytes);
  if (written && ::fsync(fd) != 0) written = std::unexpected(os_error_text(errno));
  if (::close(fd) != 0 && written) written = std::unexpected(os_error_text(errno));
  if (written && ::rename(temp.c_str(), target.c_str()) != 0) written = std::unexpected(os_error_text(errno));
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  // The rename itself is made durable by flushing the folder.
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return written;
}

}  // namespace corv
