#include "corv/base/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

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

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether a file system refuses locks altogether (some network and FUSE
// file systems): then nobody holds anything there, and nothing is taken for
// abandoned either, since a sweeper's lock fails the same way.
bool locks_unsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL; }

// Takes the maker's lock on what it has just made at `path`, open as `fd`,
// and checks that it is still what `path` names: a sweeper that came between
// the making and the lock found it unheld and removed it. 0 when held (or
// where locks are refused), ENOENT when it was removed.
int hold_made(const std::filesystem::path& path, int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    if (locks_unsupported(errno)) return 0;
    return errno;
  }
  struct stat opened{};
  struct stat named{};
  if (::fstat(fd, &opened) != 0) return errno;
  if (::lstat(path.c_str(), &named) != 0 || !same_entry(opened, named) || named.st_uid != ::geteuid())
    return ENOENT;
  return 0;
}

// A random part for temporary names, against a process of the same id
// elsewhere (another container sharing the folder).
std::uint64_t name_salt() {
  static const std::uint64_t salt = std::random_device{}() ^ (std::uint64_t{std::random_device{}()} << 32);
  return salt;
}

// "{digits}-{digits}-{hex}": the middle of a temporary name of the atomic
// writer.
bool is_writer_tag(std::string_view tag) {
  auto field = [&](auto accepts) {
    std::size_t n = 0;
    while (n < tag.size() && accepts(static_cast<unsigned char>(tag[n]))) ++n;
    bool some = n > 0;
    tag.remove_prefix(n);
    return some;
  };
  auto dash = [&] {
    if (tag.empty() || tag.front() != '-') return false;
    tag.remove_prefix(1);
    return true;
  };
  return field(::isdigit) && dash() && field(::isdigit) && dash() && field(::isxdigit) && tag.empty();
}

// The target's own name, cut so that the temporary one stays within the
// longest name a folder takes.
std::string temp_stem(const std::filesystem::path& target) { return target.filename().string().substr(0, 128); }

// A temporary file beside `target`: ".{name}.{pid}-{count}-{salt}.tmp",
// held by this process. Those of the same target that nobody holds go
// first.
struct HeldTemp {
  std::filesystem::path path;
  UniqueFd fd;
};

std::expected<HeldTemp, int> make_temp_beside(const std::filesystem::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  std::filesystem::path folder = target.parent_path();
  const std::string stem = temp_stem(target);
  const std::string lead = "." + stem + ".";
  remove_abandoned(folder.empty() ? std::filesystem::path(".") : folder, [&](std::string_view name) {
    if (!name.starts_with(lead) || !name.ends_with(".tmp")) return false;
    name.remove_prefix(lead.size());
    name.remove_suffix(4);
    return is_writer_tag(name);
  }, Abandoned::files);
  // A file already under a name is someone else's and is left alone:
  // another name is tried.
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto name = fmt::format("{}{}-{}-{:x}.tmp", lead, ::getpid(), counter++, name_salt());
    auto temp = folder.empty() ? std::filesystem::path(name) : folder / name;
    auto fd = create_held_file(temp);
    if (fd) return HeldTemp{std::move(temp), std::move(*fd)};
    if (fd.error() != EEXIST) return std::unexpected(fd.error());
  }
  return std::unexpected(EEXIST);
}

// Writes the bytes to the held temporary file and flushes them, keeping the
// hold on a second descriptor: the file is closed (where a network file
// system reports a failed write) before it is renamed, yet still held. The
// error number, or 0.
int fill_temp(HeldTemp& temp, std::string_view bytes, unsigned mode, UniqueFd& still_held) {
  int error = 0;
  still_held = UniqueFd(::fcntl(temp.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!still_held.valid()) error = errno;
  if (error == 0 && ::fchmod(temp.fd.get(), static_cast<mode_t>(mode)) != 0) error = errno;
  if (error == 0) error = write_all(temp.fd.get(), bytes);
  if (error == 0 && ::fsync(temp.fd.get()) != 0) error = errno;
  if (::close(temp.fd.release()) != 0 && error == 0) error = errno;
  return error;
}

// mkdtemp's names: the prefix and six characters.
void remove_abandoned_in(const std::filesystem::path& base, std::string_view prefix) {
  remove_abandoned(
      base, [prefix](std::string_view name) { return name.size() == prefix.size() + 6 && name.starts_with(prefix); },
      Abandoned::folders);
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

void flush_folder(const std::filesystem::path& folder) {
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                                                   unsigned mode) {
  // A path cut short at a NUL would name another file than the caller's.
  if (target.native().find('\0') != std::string::npos)
    return std::unexpected(std::string("the path holds a NUL character"));
  // Errors name the target: the temporary file is this function's own business.
  auto failed = [&](int code) { return std::unexpected(file_error_text(target, code)); };
  auto temp = make_temp_beside(target);
  if (!temp) return failed(temp.error());
  UniqueFd held;
  int error = fill_temp(*temp, bytes, mode, held);
  if (error == 0 && ::rename(temp->path.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp->path.c_str());  // this call created it, under a name no one else uses
    return failed(error);
  }
  flush_folder(target.parent_path());
  return {};
}

namespace {

// Whether the folder of `target` takes the temporary file that the writer
// makes beside it; the system's number when not.
std::expected<void, int> probe_temp_beside(const std::filesystem::path& target) {
  auto temp = make_temp_beside(target);
  if (!temp) return std::unexpected(temp.error());
  ::unlink(temp->path.c_str());  // this call's own, under a name no one else uses
  return {};
}

}  // namespace

std::expected<void, std::string> check_file_writable(const std::filesystem::path& target) {
  if (target.native().find('\0') != std::string::npos)
    return std::unexpected(std::string("the path holds a NUL character"));
  auto probed = probe_file_writable(target);
  if (!probed) return std::unexpected(file_error_text(target, probed.error()));
  return {};
}

std::expected<void, int> probe_file_writable(const std::filesystem::path& target) {
  if (target.native().find('\0') != std::string::npos) return std::unexpected(EINVAL);
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  return probe_temp_beside(target);
}

std::expected<void, std::string> check_file_writable_once_moved(const std::filesystem::path& target) {
  if (target.native().find('\0') != std::string::npos)
    return std::unexpected(std::string("the path holds a NUL character"));
  auto probed = probe_temp_beside(target);
  if (!probed) return std::unexpected(file_error_text(target, probed.error()));
  return {};
}

std::expected<bool, std::string> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                                                unsigned mode) {
  if (path.native().find('\0') != std::string::npos)
    return std::unexpected(std::string("the path holds a NUL character"));
  auto failed = [&](int code) { return std::unexpected(file_error_text(path, code)); };
  auto temp = make_temp_beside(path);
  if (!temp) return failed(temp.error());
  UniqueFd held;
  int error = fill_temp(*temp, bytes, mode, held);
  bool placed = false;
  if (error == 0) {
    placed = ::renameat2(AT_FDCWD, temp->path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    error = placed ? 0 : errno;
    // A file system that cannot refuse to replace in a rename may still
    // refuse a second name that is taken.
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
      error = ::link(temp->path.c_str(), path.c_str()) == 0 ? 0 : errno;
  }
  if (!placed) ::unlink(temp->path.c_str());  // this call's own, under a name no one else uses
  const bool taken = error == EEXIST;
  if (taken) return false;
  if (error != 0) return failed(error);
  flush_folder(path.parent_path());
  return true;
}

std::expected<UniqueFd, int> create_held_file(const std::filesystem::path& path, unsigned mode) {
  // A sweeper may remove the file between its making and its lock; it is
  // then made again under the same name, which is ours to take.
  for (int attempt = 0; attempt < 8; ++attempt) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (!fd.valid()) return std::unexpected(errno);
    int error = hold_made(path, fd.get());
    if (error == 0) return fd;
    if (error != ENOENT) {
      ::unlink(path.c_str());
      return std::unexpected(error);
    }
  }
  return std::unexpected(EEXIST);
}

void remove_abandoned(const std::filesystem::path& folder,
                      const std::function<bool(std::string_view name)>& is_temporary, Abandoned kind) {
  // Read straight from the folder, since every write of a file asks: no
  // path is made for the entries that are not temporary.
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(dir_fd), &::closedir);
  if (!dir) {
    ::close(dir_fd);
    return;
  }
  const uid_t me = ::geteuid();
  const bool folders = kind == Abandoned::folders;
  while (const dirent* entry = ::readdir(dir.get())) {
    const char* name = entry->d_name;
    if (!is_temporary(name) || std::string_view(name) == "." || std::string_view(name) == "..") continue;
    struct stat named{};
    if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_uid != me) continue;
    if (folders ? !S_ISDIR(named.st_mode) : !S_ISREG(named.st_mode)) continue;
    UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened{};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !same_entry(named, opened)) continue;
    // Held by a living maker, or a file system without locks: left alone.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Still the same entry now that it is ours (its maker might have removed
    // it and another taken the name meanwhile).
    if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_entry(named, opened)) continue;
    if (folders) {
      std::error_code ec;
      std::filesystem::remove_all(folder / name, ec);
    } else {
      ::unlinkat(dir_fd, name, 0);
    }
  }
}

void remove_abandoned_scratch_folders(std::string_view prefix) {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (!ec) remove_abandoned_in(base, prefix);
}

std::expected<ScratchFolder, std::string> ScratchFolder::make(std::string_view prefix) {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  auto made = make_in(base, prefix);
  if (!made) return std::unexpected(file_error_text(base, made.error()));
  return std::move(*made);
}

std::expected<ScratchFolder, int> ScratchFolder::make_in(const std::filesystem::path& folder,
                                                         std::string_view prefix) {
  std::error_code ec;
  auto base = std::filesystem::absolute(folder, ec);
  if (ec) return std::unexpected(ec.value());
  remove_abandoned_in(base, prefix);
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string pattern = (base / fmt::format("{}XXXXXX", prefix)).string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(errno);
    std::filesystem::path path(pattern);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    int error = fd.valid() ? hold_made(path, fd.get()) : errno;
    if (error == 0) return ScratchFolder(std::move(path), std::move(fd));
    if (error != ENOENT) {
      ::rmdir(path.c_str());
      return std::unexpected(error);
    }
  }
  return std::unexpected(EEXIST);
}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
    held_ = std::move(other.held_);
  }
  return *this;
}

void ScratchFolder::remove() noexcept {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    path_.clear();
  }
  held_.reset();  // the hold goes last
}

}  // namespace corv
