#pragma once
// Files as the studio stores them. Every state and model file is written
// through a temporary file in the same folder that is flushed and renamed over
// the target, so a crash or a full disk never leaves a half-written document
// where the old one stood.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corv/base/unique_fd.hpp"

namespace corv {

// The operating system's text for an error number: "{message} (os error {code})".
std::string os_error_text(int code);

// The same, naming the file it concerns: "{path}: {message} (os error {code})".
std::string file_error_text(const std::filesystem::path& path, int code);

// The whole file as bytes; the error names the file and the system's reason,
// or says "not a regular file" for a FIFO or a device, which is never waited on.
[[nodiscard]] std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// The same, with none for a file that does not exist (not an error for
// documents that read as their defaults when missing).
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_file_if_present(
    const std::filesystem::path& path);

// A regular file opened for reading, and its size when it was opened.
struct OpenedFile {
  UniqueFd fd;
  std::uint64_t size = 0;
};

// Opens a file to stream it elsewhere. The open never waits, so a FIFO or a
// device in the file's place is refused ("not a regular file") instead of
// holding the reader; errors name the file and the system's reason.
[[nodiscard]] std::expected<OpenedFile, std::string> open_regular_file(const std::filesystem::path& path);

// Creates the folder and every missing folder above it; an existing folder is
// no failure.
[[nodiscard]] std::expected<void, std::string> create_folders(const std::filesystem::path& folder);

// Writes `bytes` to `target` through a temporary file beside it and a rename.
// The temporary file has a name no other writer uses and is always created
// anew, never opened through a link; a file this call did not create is never
// removed, save the temporary files of `target` that a writer killed before
// its rename left behind (see `create_held_file`), which go first. A path holding a NUL is refused ("the path holds a NUL character").
// The folder must exist. The file gets `mode` (0600 for files that hold
// secrets) before it replaces the target, so a secret is never readable by
// others, not even for a moment.
[[nodiscard]] std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                                 std::string_view bytes, unsigned mode = 0644);

// Flushes the folder's entries to disk, so that a rename into it that
// placed an already flushed file survives a crash. Best effort: the file's
// bytes are on disk already, so a folder that cannot be flushed loses
// nothing that was asked for. An empty path is the working folder.
void flush_folder(const std::filesystem::path& folder);

// Whether write_file_atomic could replace `target` now: the temporary file
// it would make beside `target` is made and removed at once, and a folder in
// the target's place is refused. For a change of several files, which checks
// each before it writes any. The error is worded as write_file_atomic's.
[[nodiscard]] std::expected<void, std::string> check_file_writable(const std::filesystem::path& target);

// The same as the system's number, for a caller that acts on the reason:
// EISDIR for a folder in the target's place, EINVAL for a path holding a NUL.
[[nodiscard]] std::expected<void, int> probe_file_writable(const std::filesystem::path& target);

// The same for a change that first moves aside whatever has the target's
// name (a folder included): whether the folder takes the temporary file.
[[nodiscard]] std::expected<void, std::string> check_file_writable_once_moved(const std::filesystem::path& target);

// Creates `bytes` under `path`, which must be free: the answer is false,
// and nothing is written, when anything already has the name (a link
// included). The file appears whole or not at all.
[[nodiscard]] std::expected<bool, std::string> write_new_file(const std::filesystem::path& path,
                                                              std::string_view bytes, unsigned mode = 0644);

// Temporary files and folders. Each is made under a new name, never through
// a link, and its maker holds an exclusive lock (flock) on it for as long as
// the maker lives: one that nobody holds was left by a program that died (a
// kill, a crash), and the next maker of the same kind removes it. On a file
// system without locks nothing is ever taken for abandoned.

// Creates `path` as a new, empty file, open for writing, and holds it while
// the descriptor is open. The error is the system's number: EEXIST when
// anything has the name, a link included.
[[nodiscard]] std::expected<UniqueFd, int> create_held_file(const std::filesystem::path& path, unsigned mode = 0600);

// Which kind of entry a maker makes: anything else under its names is not
// its own.
enum class Abandoned : std::uint8_t { files, folders };

// Removes the entries of `folder` whose names `is_temporary` accepts and that
// nobody holds: regular files, or folders with everything in them, of this
// user only. Entries it cannot look at are left alone.
void remove_abandoned(const std::filesystem::path& folder,
                      const std::function<bool(std::string_view name)>& is_temporary, Abandoned kind);

// A folder of one job alone (PREFIX followed by six random characters in the
// system's temporary folder, made by mkdtemp: private to this user and new),
// held while it lives and removed with everything in it when it goes. Making
// one first removes the folders of the same prefix whose programs died.
class ScratchFolder {
 public:
  [[nodiscard]] static std::expected<ScratchFolder, std::string> make(std::string_view prefix);
  // The same in `base` instead of the temporary folder (beside a file that
  // is to be renamed into place, so that the rename stays on its file
  // system); the error is the system's number.
  [[nodiscard]] static std::expected<ScratchFolder, int> make_in(const std::filesystem::path& base,
                                                                 std::string_view prefix);

  ScratchFolder(ScratchFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), held_(std::move(other.held_)) {}
  ScratchFolder& operator=(ScratchFolder&& other) noexcept;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() { remove(); }

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // The held descriptor of the folder: it reaches the folder whatever its
  // name has become (another user may rename entries of a folder that is not
  // sticky, though not enter this one).
  [[nodiscard]] int descriptor() const { return held_.get(); }

 private:
  ScratchFolder(std::filesystem::path path, UniqueFd held) : path_(std::move(path)), held_(std::move(held)) {}
  void remove() noexcept;

  std::filesystem::path path_;
  UniqueFd held_;
};

// Removes the scratch folders of `prefix` whose programs died, as making one
// does; for a job that leaves other things behind when killed too, and clears
// them all at its start.
void remove_abandoned_scratch_folders(std::string_view prefix);

}  // namespace corv
