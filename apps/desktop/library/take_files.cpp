/*
 * Checks that a take or still the user picked is the file it should be, then hands it to desktop
 * programs: xdg-open to show its folder, or xclip to put its file address or JPEG bytes on the
 * clipboard. Each public action first resolves the path with check_take_in_library or
 * resolve_preview_still, then builds a process::Command. It runs the command through
 * run_os_command or run_clipboard_program, which put the action's label in front of every failure.
 * Clipboard copies wait under a ten-second limit, while reveals start detached and return at once.
 */
#include "corv/library/take_files.hpp"

#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/paths.hpp"
#include "corv/base/text.hpp"
#include "corv/settings/home.hpp"
#include "corv/preview/preview_still.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/base/try.hpp"

namespace corv::desktop {
namespace {

// Shared by check_take_in_library and reveal_recording_folder, so a missing library reads the same
// from both.
constexpr std::string_view kFolderNotOnDisk = "That recording folder is not on disk.";
// A clipboard program that takes longer than this is stuck (no X server
// answering, for one).
constexpr std::chrono::seconds kClipboardTimeLimit{10};

// Letters, digits, the four unreserved marks and '/' pass through, and every other byte is
// percent-encoded. Each byte of a multibyte UTF-8 character is encoded on its own.
bool kept_in_address(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

// The answer names the action first, then the program that could not start:
// "No such file or directory" alone would read as if the take were missing.
std::string start_failure_cause(const process::Command& command, const Error& error) {
  // Only a program that never started is reworded; a timeout or other error passes its message
  // through as it is.
  if (error.kind != ErrorKind::NotStarted) return error.message;
  std::string cause = process::start_cause(error, command.program);
  // ENOENT at start means the program itself was not found, so the message names the program
  // instead of echoing the OS text.
  if (cause == os_error_text(ENOENT)) return fmt::format("{} is not installed or not on the search path", command.program);
  return fmt::format("{} could not start: {}", command.program, cause);
}

// The still's path as the preview panel names it.
std::string still_path(const std::filesystem::path& home, std::string_view path) {
  // The path is trimmed first. The bare word "snapshot" stands for the preview snapshot under
  // home, and any other text is taken as a path.
  std::string still(text::trim(path));
  if (still == "snapshot") return preview_snapshot_path(home).string();
  return still;
}

}  // namespace

// Resolves the take to its real canonical path and accepts it only if it is a take on disk inside
// the canonical library. For example, library/link-out.mp4 pointing to home/elsewhere.mp4 is
// refused. Its canonical form lies outside the library even though its name lies inside.
std::expected<std::filesystem::path, std::string> check_take_in_library(const std::filesystem::path& library,
                                                                        std::string_view take) {
  if (take.empty()) return std::unexpected(std::string("a take needs a path"));
  std::error_code ec;
  // canonical fails on a path that does not exist, so a missing take and a non-take both give
  // kTakeNotOnDisk.
  auto canonical = std::filesystem::canonical(std::filesystem::path(take), ec);
  // A folder (or a device, a pipe) is not a take.
  if (ec || !project::take_on_disk(canonical)) return std::unexpected(std::string(project::kTakeNotOnDisk));
  // The library is resolved too, so both sides of the comparison have symlinks and ".." removed. A
  // library removed from disk fails here, even for a take that exists.
  auto inside = std::filesystem::canonical(library, ec);
  if (ec) return std::unexpected(std::string(kFolderNotOnDisk));
  // path_is_inside must compare whole components: library-old/take.mp4 is not inside library.
  if (!path_is_inside(canonical, inside)) return std::unexpected(std::string("that take is not in the library"));
  return canonical;
}

std::string file_address(const std::filesystem::path& path) {
  std::string out = "file://";
  for (unsigned char c : path.native()) {
    if (kept_in_address(c)) out.push_back(static_cast<char>(c));
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

process::Command reveal_command(const std::filesystem::path& path) {
  // Opens the folder that holds the file. A path with no parent part is opened as it is.
  auto folder = path.has_parent_path() ? path.parent_path() : path;
  return {.program = "xdg-open", .args = {process::path_arg(folder)}};
}

process::Command copy_file_command(const std::filesystem::path& path) {
  // The uri-list type needs one address per line, hence the trailing newline on standard input.
  return {.program = "xclip",
          .args = {"-selection", "clipboard", "-t", "text/uri-list"},
          .stdin_data = file_address(path) + "\n"};
}

process::Command copy_image_command(std::string jpeg_bytes) {
  return {.program = "xclip", .args = {"-selection", "clipboard", "-t", "image/jpeg"}, .stdin_data = std::move(jpeg_bytes)};
}

namespace {

// Runs the program and waits for it; a failure keeps its error output only
// when `with_error_output`.
std::expected<void, std::string> run_and_wait(const process::Command& command, std::string_view label,
                                              bool with_error_output) {
  // An empty program is refused before anything is run.
  if (command.program.empty()) return std::unexpected(fmt::format("{}: missing command", label));
  // A copy of the command carries the time limit, so the caller's command stays unchanged. Every
  // waited run gets the limit whether or not the caller set one.
  process::Command timed = command;
  timed.timeout = kClipboardTimeLimit;
  auto result = process::run_handing_off(timed);
  if (!result) return std::unexpected(fmt::format("{}: {}", label, start_failure_cause(command, result.error())));
  // A clean exit is success. Otherwise only the label is returned, unless error output is wanted
  // and is not blank after trimming.
  if (result->success()) return {};
  if (!with_error_output) return std::unexpected(std::string(label));
  // Error output may hold bytes that are not UTF-8; they are replaced before they go into the
  // message.
  std::string error_output = text::lossy_utf8(result->err);
  std::string_view cause = text::trim(error_output);
  if (cause.empty()) return std::unexpected(std::string(label));
  return std::unexpected(fmt::format("{}: {}", label, cause));
}

// xclip's own complaints ("Error: Can't open display:") are not the user's
// sentence: a clipboard program that fails answers the label alone.
std::expected<void, std::string> run_clipboard_program(const process::Command& command, std::string_view label) {
  return run_and_wait(command, label, false);
}

}  // namespace

// With wait false the program is started detached: only a failure to start is reported, and its
// exit status is never seen. With wait true its exit status and error output decide the answer.
std::expected<void, std::string> run_os_command(const process::Command& command, bool wait, std::string_view label) {
  if (!wait) {
    if (command.program.empty()) return std::unexpected(fmt::format("{}: missing command", label));
    auto started = process::spawn_detached(command);
    if (!started) return std::unexpected(fmt::format("{}: {}", label, start_failure_cause(command, started.error())));
    return {};
  }
  return run_and_wait(command, label, true);
}

std::expected<void, std::string> reveal_take_in_folder(const std::filesystem::path& library, std::string_view take) {
  // The library check runs before any command is built, so a refused take never reaches xdg-open.
  auto checked = CORV_TRY(check_take_in_library(library, take));
  return run_os_command(reveal_command(checked), false, "could not reveal the take");
}

std::expected<void, std::string> copy_take_to_clipboard(const std::filesystem::path& library, std::string_view take) {
  auto checked = CORV_TRY(check_take_in_library(library, take));
  return run_clipboard_program(copy_file_command(checked), "could not copy the take");
}

std::expected<void, std::string> reveal_still_in_folder(const std::filesystem::path& home, std::string_view still) {
  auto resolved = CORV_TRY(resolve_preview_still(home, still));
  return run_os_command(reveal_command(resolved), false, "could not reveal the still");
}

std::expected<void, std::string> copy_still_to_clipboard(const std::filesystem::path& home, std::string_view still) {
  constexpr std::string_view label = "could not copy the still";
  auto resolved = CORV_TRY(resolve_preview_still(home, still));
  // The whole still is read into memory and becomes xclip's standard input. A read failure is
  // labelled like a program failure.
  auto picture = read_file(resolved);
  if (!picture) return std::unexpected(fmt::format("{}: {}", label, picture.error()));
  return run_clipboard_program(copy_image_command(std::move(*picture)), label);
}

// Surrounding whitespace in the user's path is trimmed before the library check.
std::expected<void, std::string> reveal_take(const std::filesystem::path& library, std::string_view path) {
  return reveal_take_in_folder(library, text::trim(path));
}

std::expected<void, std::string> copy_take_file(const std::filesystem::path& library, std::string_view path) {
  return copy_take_to_clipboard(library, text::trim(path));
}

std::expected<void, std::string> reveal_recording_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  // is_directory is false both for a missing path and for a file standing where the folder was.
  if (!std::filesystem::is_directory(folder, ec)) return std::unexpected(std::string(kFolderNotOnDisk));
  // Absolute, so the file browser can never read it as an address.
  auto absolute = std::filesystem::canonical(folder, ec);
  if (ec) return std::unexpected(std::string(kFolderNotOnDisk));
  return run_os_command({.program = "xdg-open", .args = {process::path_arg(absolute)}}, false,
                        "could not open the recording folder");
}

std::expected<void, std::string> reveal_still(const std::filesystem::path& home, std::string_view path) {
  // still_path turns "snapshot" into the preview snapshot's path before the still is checked.
  return reveal_still_in_folder(home, still_path(home, path));
}

std::expected<void, std::string> copy_still_image(const std::filesystem::path& home, std::string_view path) {
  return copy_still_to_clipboard(home, still_path(home, path));
}

}  // namespace corv::desktop
