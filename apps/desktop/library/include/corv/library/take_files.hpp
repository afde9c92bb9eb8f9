#pragma once
// Takes and stills handed to the desktop: the file browser (xdg-open) shows
// a take's folder or the recording folder, and the clipboard (xclip) gets a
// take file or a still picture. Each program gets an argument vector and its
// data on standard input; no shell line is ever built from a path.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "corv/base/process.hpp"

namespace corv::desktop {

// The take's canonical path when it is a file lying in the library folder
// (or a folder below it), compared on canonical paths. Errors: "a take needs
// a path", "that take is not on disk" (a folder too), "That recording folder
// is not on disk.", "that take is not in the library".
[[nodiscard]] std::expected<std::filesystem::path, std::string> check_take_in_library(const std::filesystem::path& library,
                                                                                      std::string_view take);

// "file://" and the path's bytes, all but A-Z, a-z, 0-9, "-", ".", "_", "~"
// and "/" written as "%" and two capital hexadecimal digits.
std::string file_address(const std::filesystem::path& path);

// What is started for each action; `path` is absolute.
process::Command reveal_command(const std::filesystem::path& path);       // its folder in the file browser
process::Command copy_file_command(const std::filesystem::path& path);    // the file itself on the clipboard
process::Command copy_image_command(std::string jpeg_bytes);              // a JPEG picture on the clipboard

// Runs an action's program. Without `wait` it is started and left to run;
// with `wait` it is waited for (a clipboard program leaves a helper behind
// that holds the selection, and that helper is not waited for). Errors:
// "{label}: {cause}" when it cannot start, "{label}: {its error output}" or
// the label alone when it fails.
[[nodiscard]] std::expected<void, std::string> run_os_command(const process::Command& command, bool wait,
                                                              std::string_view label);

[[nodiscard]] std::expected<void, std::string> reveal_take_in_folder(const std::filesystem::path& library,
                                                                     std::string_view take);
// The clipboard actions answer their label alone when the clipboard program
// fails, whatever it printed.
[[nodiscard]] std::expected<void, std::string> copy_take_to_clipboard(const std::filesystem::path& library,
                                                                      std::string_view take);
[[nodiscard]] std::expected<void, std::string> reveal_still_in_folder(const std::filesystem::path& home,
                                                                      std::string_view still);
[[nodiscard]] std::expected<void, std::string> copy_still_to_clipboard(const std::filesystem::path& home,
                                                                       std::string_view still);

// The commands: the take ones with the session's library folder, the still
// ones with its home root. The path is trimmed; a still path "snapshot"
// stands for the data folder's preview still.
[[nodiscard]] std::expected<void, std::string> reveal_take(const std::filesystem::path& library, std::string_view path);
[[nodiscard]] std::expected<void, std::string> copy_take_file(const std::filesystem::path& library,
                                                              std::string_view path);
[[nodiscard]] std::expected<void, std::string> reveal_recording_folder(const std::filesystem::path& library);
[[nodiscard]] std::expected<void, std::string> reveal_still(const std::filesystem::path& home, std::string_view path);
[[nodiscard]] std::expected<void, std::string> copy_still_image(const std::filesystem::path& home,
                                                                std::string_view path);

}  // namespace corv::desktop
