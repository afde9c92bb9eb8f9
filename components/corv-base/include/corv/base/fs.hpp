#pragma once
// Files as the studio stores them. Every state and model file is written
// through a temporary file in the same folder that is flushed and renamed over
// the target, so a crash or a full disk never leaves a half-written document
// where the old one stood.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
// removed. A path holding a NUL is refused ("the path holds a NUL character").
// The folder must exist. The file gets `mode` (0600 for files that hold
// secrets) before it replaces the target, so a secret is never readable by
// others, not even for a moment.
[[nodiscard]] std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                                 std::string_view bytes, unsigned mode = 0644);

}  // namespace corv
