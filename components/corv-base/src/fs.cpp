#include "corv/base/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "corv/base/try.hpp"
#include "corv/base/unique_fd.hpp"

namespace corv {
namespace {

constexpr std::string_view kNotRegular = "not a regular file";

// Writes every byte; the error number of the failure, or 0.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would never end; the disk is as good as full.
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Opens without blocking, so a FIFO in a file's place cannot hold the caller,
// and keeps the descriptor only for a regular file. The error number of a
// failure (ENOENT for a missing file), or 0 with `not_regular` set.
int open_regular(const std::filesystem::path& path, UniqueFd& fd, struct stat& st, bool& not_regular) {
  not_regular = false;
  UniqueFd opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!opened.valid()) return errno;
  if (::fstat(opened.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) {
    not_regular = true;
    return 0;
  }
  fd = std::move(opened);
  return 0;
}

std::string not_regular_text(const std::filesystem::path& path) {
  return fmt::format("{}: {}", path.string(), kNotRegular);
}

}  // namespace

std::string os_error_text(int code) {
  char buf[256];
  const char* message = strerror_r(code, buf, sizeof buf);
  return fmt::format("{} (os error {})", message, code);
}

std::string file_error_text(const std::filesystem::path& path, int code) {
  return fmt::format("{}: {}", path.string(), os_error_text(code));
}

std::expected<std::optional<std::string>, std::string> read_file_if_present(const std::filesystem::path& path) {
  UniqueFd fd;
  struct stat st{};
  bool not_regular = false;
  if (int error = open_regular(path, fd, st, not_regular); error != 0) {
    if (error == ENOENT) return std::optional<std::string>{};
    return std::unexpected(file_error_text(path, error));
  }
  if (not_regular) return std::unexpected(not_regular_text(path));
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(file_error_text(path, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>{std::move(out)};
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  auto bytes = CORV_TRY(read_file_if_present(path));
  if (!bytes) return std::unexpected(file_error_text(path, ENOENT));
  return std::move(*bytes);
}

std::expected<OpenedFile, std::string> open_regular_file(const std::filesystem::path& path) {
  OpenedFile file;
  struct stat st{};
  bool not_regular = false;
  if (int error = open_regular(path, file.fd, st, not_regular); error != 0)
    return std::unexpected(file_error_text(path, error));
  if (not_regular) return std::unexpected(not_regular_text(path));
  file.size = static_cast<std::uint64_t>(st.st_size);
  return file;
}

std::expected<void, std::string> create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(file_error_text(folder, ec.value()));
  return {};
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                                                   unsigned mode) {
  // A path cut short at a NUL would name another file than the caller's.
  if (target.native().find('\0') != std::string::npos)
    return std::unexpected(std::string("the path holds a NUL character"));
  std::filesystem::path folder = target.parent_path();
  // Errors name the target: the temporary file is this function's own business.
  auto failed = [&](int code) { return std::unexpected(file_error_text(target, code)); };

  // A name no other writer uses: this process's id, a count of its own
  // writes and a random part against a process of the same id elsewhere
  // (another container sharing the folder). A file already under the name is
  // someone else's and is left alone: another name is tried, and the file is
  // created afresh, never through a link.
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t salt = std::random_device{}() ^ (std::uint64_t{std::random_device{}()} << 32);
  // The target's own name, cut so that the temporary one stays within the
  // longest name a folder takes.
  std::string stem = target.filename().string().substr(0, 128);
  std::filesystem::path temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < 16 && !fd.valid(); ++attempt) {
    auto name = fmt::format(".{}.{}-{}-{:x}.tmp", stem, ::getpid(), counter++, salt);
    temp = folder.empty() ? std::filesystem::path(name) : folder / name;
    fd = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() && errno != EEXIST) return failed(errno);
  }
  if (!fd.valid()) return failed(EEXIST);
  int error = 0;
  if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) error = errno;
  if (error == 0) error = write_all(fd.get(), bytes);
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (::close(fd.release()) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());  // this call created it, under a name no one else uses
    return failed(error);
  }
  // The rename itself is made durable by flushing the folder; the file's
  // bytes are already on disk, so a folder that cannot be flushed loses
  // nothing that was asked for.
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return {};
}

}  // namespace corv
