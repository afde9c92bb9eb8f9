#include "corv/base/state_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/text.hpp"
#include "corv/base/try.hpp"

namespace corv {

namespace detail {

// The threads of this process queue here for a lock file, so that they wait
// instead of polling its flock. A mutex and a condition rather than
// std::timed_mutex: libstdc++ times that one's wait with
// pthread_mutex_clocklock, which ThreadSanitizer does not see, so it would
// report every release as an unlock of an unlocked mutex.
class ProcessGate {
 public:
  [[nodiscard]] bool enter_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!left_.wait_until(lock, deadline, [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }

  void leave() noexcept {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    left_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable left_;
  bool held_ = false;
};

void LeaveGate::operator()(ProcessGate* gate) const noexcept { gate->leave(); }

}  // namespace detail

namespace {

// One mutex per lock file for the threads of this process. A flock would
// exclude them too, but the mutex lets them queue instead of polling.
std::shared_ptr<detail::ProcessGate> process_gate(const std::filesystem::path& lock_file) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::shared_ptr<detail::ProcessGate>> registry;
  std::error_code ec;
  auto key = std::filesystem::weakly_canonical(lock_file, ec);
  if (ec) key = std::filesystem::absolute(lock_file, ec).lexically_normal();
  std::lock_guard lock(registry_mutex);
  auto& slot = registry[key.string()];
  if (!slot) slot = std::make_shared<detail::ProcessGate>();
  return slot;
}

// Takes the flock (LOCK_EX or LOCK_SH) before `deadline`, polling with a
// short, growing pause: a blocking flock could not give up in time.
[[nodiscard]] std::expected<void, LockFailure> flock_until(int fd, int operation,
                                                           std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    if (::flock(fd, operation | LOCK_NB) == 0) return {};
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return std::unexpected(LockFailure{false, os_error_text(errno)});
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::unexpected(LockFailure{true, {}});
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(16));
  }
}

std::string lock_error_text(const std::filesystem::path& file, const LockFailure& failure,
                            std::chrono::milliseconds wait) {
  if (failure.timed_out)
    return fmt::format("{}: another writer held it for {} seconds", file.string(),
                       std::chrono::duration<double>(wait).count());
  return fmt::format("{}: {}", file.string(), failure.cause);
}

// "NAME.damaged", then "NAME.damaged.2" and on.
std::filesystem::path damaged_copy_name(const std::filesystem::path& file, unsigned number) {
  auto out = damaged_state_path(file);
  if (number > 1) out += fmt::format(".{}", number);
  return out;
}

// Past this many copies of one file something else is wrong.
constexpr unsigned kDamagedCopies = 100'000;

// A damaged copy is readable by its owner alone.
constexpr unsigned kDamagedCopyMode = 0600;

// Why a lock file could not be opened for writing, or a new file made beside
// it, when nothing can be written there.
bool refuses_changes(int error) { return error == EROFS || error == EACCES || error == EPERM; }

// Before new bytes replace `file`: its old bytes, when they are not the
// document, are kept.
[[nodiscard]] std::expected<void, std::string> keep_if_damaged(const std::filesystem::path& file,
                                                               const StateFile& old, const StateFileRules& rules) {
  if (rules.move_unreadable && (old.too_large || !old.unreadable.empty())) {
    CORV_TRY(move_damaged_file(file));
    return {};
  }
  if (!rules.readable) return {};
  if (old.too_large) {
    CORV_TRY(keep_damaged_file(file));
    return {};
  }
  if (!old.bytes || text::is_blank(*old.bytes) || rules.readable(*old.bytes)) return {};
  CORV_TRY(keep_damaged_copy(file, *old.bytes));
  return {};
}

// Makes the pages of a large new buffer present in one call, rather than
// one fault each as the read fills them; where the system cannot, they fault
// in as usual.
void populate(char* p, std::size_t n) {
  constexpr std::size_t kPage = 4096;
  constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14
  if (n < (std::size_t{1} << 20)) return;
  auto first = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  auto last = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kPage - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, kPopulateWrite);
}

}  // namespace

StateFile load_state_file(const std::filesystem::path& file, std::uint64_t limit) {
  StateFile old;
  auto bytes = read_state_file(file, limit);
  if (bytes) {
    old.bytes = std::move(*bytes);
  } else if (bytes.error().too_large) {
    old.too_large = true;
  } else {
    old.unreadable = std::move(bytes).error().text;
  }
  return old;
}

bool reads_as_json_array(std::string_view text) {
  if (!text::is_valid_utf8(text)) return false;
  auto parsed = json::parse(text);
  return parsed && parsed->as_array() != nullptr;
}

bool reads_as_json_object(std::string_view text) {
  if (!text::is_valid_utf8(text)) return false;
  auto parsed = json::parse(text);
  return parsed && parsed->as_object() != nullptr;
}

std::string too_large_text(const std::filesystem::path& file, std::uint64_t limit) {
  return fmt::format("{} is larger than {} MiB", file.filename().string(), limit >> 20);
}

std::expected<std::optional<std::string>, StateReadFailure> read_state_file(const std::filesystem::path& file,
                                                                            std::uint64_t limit) {
  auto opened = open_regular_file(file);
  if (!opened) {
    // Missing reads as none. A file that is there now was renamed into place
    // by a first writer after the open failed: it is opened once more, and
    // so is one that cannot be looked at (a folder this user may not enter),
    // whose open then says why rather than reading as missing.
    std::error_code ec;
    if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found)
      return std::optional<std::string>{};
    opened = open_regular_file(file);
    if (!opened) return std::unexpected(StateReadFailure{false, std::move(opened).error()});
  }
  if (opened->size > limit) return std::unexpected(StateReadFailure{true, too_large_text(file, limit)});
  // The size seen at the open is read straight into the text, without a
  // copy through a buffer; what a writer added since follows below.
  std::string out;
  int failed = 0;
  out.resize_and_overwrite(static_cast<std::size_t>(opened->size), [&](char* p, std::size_t n) {
    populate(p, n);
    std::size_t got = 0;
    while (got < n) {
      ssize_t r = ::read(opened->fd.get(), p + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) failed = errno;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    return got;
  });
  if (failed != 0) return std::unexpected(StateReadFailure{false, file_error_text(file, failed)});
  char buf[65536];
  while (true) {
    ssize_t n = ::read(opened->fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(StateReadFailure{false, file_error_text(file, errno)});
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // A file that grew past the limit while it was read.
    if (out.size() > limit) return std::unexpected(StateReadFailure{true, too_large_text(file, limit)});
  }
  return std::optional<std::string>{std::move(out)};
}

std::expected<FileLock, LockFailure> FileLock::take(const std::filesystem::path& lock_file,
                                                    std::chrono::milliseconds wait, LockUse use) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  auto* gate = process_gate(lock_file).get();  // the registry keeps it
  if (!gate->enter_until(deadline)) return std::unexpected(LockFailure{true, {}});
  std::unique_ptr<detail::ProcessGate, detail::LeaveGate> in_process(gate);
  UniqueFd fd(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.valid()) {
    CORV_TRY(flock_until(fd.get(), LOCK_EX, deadline));
    // The lock file may predate a folder made read-only by its owner, and
    // the guarded files are replaced through a new file in that folder: a
    // reader asks the folder. A failure of another kind (a full disk) is
    // left for the write to answer.
    bool can_change = true;
    if (use == LockUse::read) {
      auto probed = probe_file_writable(lock_file);
      can_change = probed || !refuses_changes(probed.error());
    }
    return FileLock(std::move(in_process), std::move(fd), can_change);
  }
  const int error = errno;
  if (use == LockUse::change || !refuses_changes(error))
    return std::unexpected(LockFailure{false, file_error_text(lock_file, error)});
  // A reader where nothing can be written. Without O_NONBLOCK a FIFO in the
  // lock file's place would hold the open.
  UniqueFd shared(::open(lock_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
  if (shared.valid()) CORV_TRY(flock_until(shared.get(), LOCK_SH, deadline));
  return FileLock(std::move(in_process), std::move(shared), false);
}

std::filesystem::path state_lock_path(const std::filesystem::path& file) {
  return file.parent_path() / fmt::format(".{}.lock", file.filename().string());
}

std::filesystem::path damaged_state_path(const std::filesystem::path& file) {
  auto out = file;
  out += ".damaged";
  return out;
}

std::expected<std::filesystem::path, std::string> keep_damaged_copy(const std::filesystem::path& file,
                                                                   std::string_view bytes) {
  for (unsigned number = 1; number <= kDamagedCopies; ++number) {
    auto copy = damaged_copy_name(file, number);
    if (CORV_TRY(write_new_file(copy, bytes, kDamagedCopyMode))) return copy;
  }
  return std::unexpected(file_error_text(damaged_state_path(file), EEXIST));
}

std::expected<std::filesystem::path, std::string> keep_damaged_file(const std::filesystem::path& file) {
  for (unsigned number = 1; number <= kDamagedCopies; ++number) {
    auto copy = damaged_copy_name(file, number);
    if (::link(file.c_str(), copy.c_str()) == 0) return copy;
    if (errno == EEXIST) continue;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK)
      return std::unexpected(file_error_text(copy, errno));
    // No second names here: the bytes are copied.
    auto bytes = CORV_TRY(read_file(file));
    return keep_damaged_copy(file, bytes);
  }
  return std::unexpected(file_error_text(damaged_state_path(file), EEXIST));
}

namespace {

// Moves `file` to `aside` where renameat2 cannot refuse to replace: false
// when something already has that name, else the system's number.
[[nodiscard]] std::expected<bool, int> move_without_noreplace(const std::filesystem::path& file,
                                                              const std::filesystem::path& aside) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) {
    // A rename replaces an empty folder only: the one made here, which no
    // earlier copy can be.
    if (::mkdir(aside.c_str(), 0700) != 0) {
      if (errno == EEXIST) return false;
      return std::unexpected(errno);
    }
    if (::rename(file.c_str(), aside.c_str()) == 0) return true;
    const int error = errno;
    ::rmdir(aside.c_str());
    return std::unexpected(error);
  }
  if (::link(file.c_str(), aside.c_str()) != 0) {
    if (errno == EEXIST) return false;
    return std::unexpected(errno);
  }
  if (::unlink(file.c_str()) == 0) return true;
  const int error = errno;
  ::unlink(aside.c_str());  // the second name made just now
  return std::unexpected(error);
}

}  // namespace

std::expected<std::filesystem::path, std::string> move_damaged_file(const std::filesystem::path& file) {
  for (unsigned number = 1; number <= kDamagedCopies; ++number) {
    auto aside = damaged_copy_name(file, number);
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
      auto moved = move_without_noreplace(file, aside);
      if (moved && *moved) return aside;
      error = moved ? EEXIST : moved.error();
    }
    if (error != EEXIST) return std::unexpected(file_error_text(file, error));
  }
  return std::unexpected(file_error_text(damaged_state_path(file), EEXIST));
}

std::expected<FileLock, std::string> lock_state_file(const std::filesystem::path& file,
                                                    std::chrono::milliseconds wait, LockUse use) {
  if (file.native().find('\0') != std::string::npos)
    return std::unexpected(std::string("the path holds a NUL character"));
  auto held = FileLock::take(state_lock_path(file), wait, use);
  if (!held) return std::unexpected(lock_error_text(file, held.error(), wait));
  return std::move(*held);
}

std::expected<void, std::string> update_state_file(const std::filesystem::path& file, const StateFileRules& rules,
                                                   const StateChange& change) {
  auto held = CORV_TRY(lock_state_file(file, rules.wait));
  auto old = load_state_file(file, rules.limit);
  auto replacement = CORV_TRY(change(old));
  if (!replacement) return {};
  CORV_TRY(keep_if_damaged(file, old, rules));
  return write_file_atomic(file, *replacement, rules.mode);
}

std::expected<void, std::string> replace_state_file(const std::filesystem::path& file, std::string bytes,
                                                    const StateFileRules& rules) {
  auto held = CORV_TRY(lock_state_file(file, rules.wait));
  // The old bytes matter only to keep them when they are damaged.
  if (rules.readable) CORV_TRY(keep_if_damaged(file, load_state_file(file, rules.limit), rules));
  return write_file_atomic(file, bytes, rules.mode);
}

}  // namespace corv
