#pragma once
// State files: the small documents the program keeps for itself (settings,
// names, bubble places, presets, credentials...), which the window, every
// `corvanta invoke` and a second window may change at the same moment.
//
// - Every change reads, changes and writes the file under one lock that all
//   processes and threads honour, so no update is lost.
// - A file that does not read as its document is copied byte for byte to
//   "NAME.damaged" before anything replaces it; a later one to
//   "NAME.damaged.2", and so on: no copy replaces another.
// - No state file is read past its size limit: a larger one is refused
//   unread ("NAME is larger than 16 MiB"), so it costs no time to skip.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corv/base/unique_fd.hpp"

namespace corv {

namespace detail {
class ProcessGate;
// Leaves the gate; the gate itself lives as long as the program.
struct LeaveGate {
  void operator()(ProcessGate* gate) const noexcept;
};
}  // namespace detail

inline constexpr std::uint64_t kStateFileLimit = std::uint64_t{16} << 20;
inline constexpr std::chrono::milliseconds kStateLockWait{10'000};

// "NAME is larger than N MiB", naming the file by its name alone.
[[nodiscard]] std::string too_large_text(const std::filesystem::path& file, std::uint64_t limit);

// Why a state file gave no bytes.
struct StateReadFailure {
  bool too_large = false;
  std::string text;  // the user's sentence
};

// The whole file, none when it does not exist. Only a regular file is read
// (a FIFO in its place never holds the reader), and one over `limit` bytes is
// refused before a byte of it is read.
[[nodiscard]] std::expected<std::optional<std::string>, StateReadFailure> read_state_file(
    const std::filesystem::path& file, std::uint64_t limit = kStateFileLimit);

// Why a lock was not taken.
struct LockFailure {
  bool timed_out = false;  // another holder kept it past the wait
  std::string cause;       // the system's reason otherwise
};

// What the holder of a lock does with the files it guards.
enum class LockUse : std::uint8_t {
  change,  // reads and writes them
  read,    // reads them, and writes what it worked out only where it can
};

// An exclusive lock named by a lock file, held by one thread of one process
// at a time: a mutex per lock file for the threads of this process (they
// queue instead of polling) and a flock for other processes. Merely opening
// the lock file excludes nothing. A holder that dies releases it with its
// descriptors. Destroying the lock releases both.
class FileLock {
 public:
  // Waits at most `wait`; the folder of `lock_file` must exist, and the lock
  // file is made when it is missing. The guarded files are beside it. To
  // read, where no file can be made beside it (a read-only mount, a folder
  // this user may only read) or it does not open for writing, the holder
  // writes nothing and `can_change()` is false. The folder is asked by
  // making a new file in it, as the atomic writer does: a lock file made
  // while the folder could be written still opens for writing once its owner
  // has made the folder read-only. A lock file that does not open for
  // writing is held shared, so that a writer who can (another user, or
  // through another mount) finishes first, and a missing one is passed over.
  [[nodiscard]] static std::expected<FileLock, LockFailure> take(const std::filesystem::path& lock_file,
                                                                 std::chrono::milliseconds wait,
                                                                 LockUse use = LockUse::change);

  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() = default;

  // Whether the holder may write the guarded files: false only for a reader
  // that took the lock where nothing can be written.
  [[nodiscard]] bool can_change() const { return can_change_; }

 private:
  FileLock(std::unique_ptr<detail::ProcessGate, detail::LeaveGate> in_process, UniqueFd fd, bool can_change)
      : in_process_(std::move(in_process)), fd_(std::move(fd)), can_change_(can_change) {}

  // Declared in this order so that the flock goes first, then the gate.
  std::unique_ptr<detail::ProcessGate, detail::LeaveGate> in_process_;
  UniqueFd fd_;
  bool can_change_ = true;
};

// The lock file that guards a state file: ".NAME.lock" beside it.
[[nodiscard]] std::filesystem::path state_lock_path(const std::filesystem::path& file);

// Holds the lock of `file` (its ".NAME.lock") for a change that reads and
// writes the file itself, or for `use`; the error names the file.
[[nodiscard]] std::expected<FileLock, std::string> lock_state_file(const std::filesystem::path& file,
                                                                   std::chrono::milliseconds wait = kStateLockWait,
                                                                   LockUse use = LockUse::change);

// The first copy a damaged state file is kept as: "NAME.damaged" beside it.
[[nodiscard]] std::filesystem::path damaged_state_path(const std::filesystem::path& file);

// Keeps `bytes`, what a damaged `file` held, under the first free one of
// "NAME.damaged", "NAME.damaged.2", "NAME.damaged.3"...: an earlier copy, or
// anything else under one of those names, is never replaced. The copy is
// readable by its owner alone, whatever the file was: `file` may be a link
// someone else planted to one of this user's private files. The copy's path,
// or a sentence naming it and the system's reason.
[[nodiscard]] std::expected<std::filesystem::path, std::string> keep_damaged_copy(const std::filesystem::path& file,
                                                                                  std::string_view bytes);

// The same for a damaged file kept whole without being read (one over its
// size limit): a second name for the file itself, which no writer changes in
// place since they all replace it; where the file system has no such names,
// a copy of its bytes. A second name shows no one anything new: it is the
// same file with the same owner and mode (for a link, the link itself).
[[nodiscard]] std::expected<std::filesystem::path, std::string> keep_damaged_file(const std::filesystem::path& file);

// Moves `file` aside, whatever it is (a folder, a FIFO, a file this user may
// not read, one over its size limit), to the first free one of
// "NAME.damaged", "NAME.damaged.2"...: a rename that never replaces what
// already has the name, so the file keeps its owner, mode and contents and
// shows no one anything new. Where the file system cannot rename without
// replacing, a folder is renamed over an empty folder made for it, and
// anything else takes a second name and then loses the first. The new path,
// or a sentence naming the file and the system's reason.
[[nodiscard]] std::expected<std::filesystem::path, std::string> move_damaged_file(const std::filesystem::path& file);

// What a change of a state file starts from.
struct StateFile {
  std::optional<std::string> bytes;  // none: missing, too large or unreadable
  bool too_large = false;            // over the limit: `bytes` is none, the file is there
  std::string unreadable;            // why a file that is there could not be read, else empty
};

// The same for a reader that tells the cases apart but fails on none.
[[nodiscard]] StateFile load_state_file(const std::filesystem::path& file, std::uint64_t limit = kStateFileLimit);

// What the helper needs to know about one state file.
struct StateFileRules {
  // Whether bytes read as the document. When given, bytes that do not (and a
  // file over the limit) are kept by `keep_damaged_copy` before new bytes
  // replace them; an empty or blank file needs no copy. Documents whose
  // saves are refused while they are damaged need none: their change answers
  // an error instead.
  std::function<bool(std::string_view)> readable;
  unsigned mode = 0644;  // of the file; its damaged copies are its owner's alone
  std::uint64_t limit = kStateFileLimit;
  std::chrono::milliseconds wait = kStateLockWait;
  // Whether a file that is there but cannot be read (a folder, a FIFO, a file
  // this user may not read) or is over the limit is moved aside by
  // `move_damaged_file` before new bytes take its name. For a change that
  // starts anew whatever the file holds; without it such a file is replaced
  // unread (or, a folder, refused by the writer).
  bool move_unreadable = false;
};

// Tests for `StateFileRules::readable` of documents that are one JSON array or
// one JSON object of any content (valid UTF-8 included).
[[nodiscard]] bool reads_as_json_array(std::string_view text);
[[nodiscard]] bool reads_as_json_object(std::string_view text);

// The new bytes for the file (none leaves it as it is), or the user's sentence.
using StateChange = std::function<std::expected<std::optional<std::string>, std::string>(const StateFile&)>;

// The one read-change-write of a state file: under the file's lock, reads
// it, asks `change` for the new bytes, keeps a damaged old file and writes
// the new bytes through the atomic writer. The folder must exist. An error of
// `change` is answered as it stands; the lock's and the writes' name the file.
[[nodiscard]] std::expected<void, std::string> update_state_file(const std::filesystem::path& file,
                                                                 const StateFileRules& rules,
                                                                 const StateChange& change);

// Replaces the whole file with `bytes`, under the same lock and with the same
// care for a damaged old file.
[[nodiscard]] std::expected<void, std::string> replace_state_file(const std::filesystem::path& file,
                                                                  std::string bytes, const StateFileRules& rules);

}  // namespace corv
