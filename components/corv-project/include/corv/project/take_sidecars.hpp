#pragma once
// Files named after a take: its file name as text, and its timeline sidecar
// "{stem}.timeline.json" beside it, which holds the take's `Timeline`.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "corv/project/timeline.hpp"

namespace corv::project {

// The take's file name as text (broken UTF-8 shown as U+FFFD), or none when
// the path ends in no name: "", "/", "." or "..". Trailing "/" and "/." are
// passed over, so "clips/take.mp4/" names "take.mp4".
[[nodiscard]] std::optional<std::string> take_file_name(const std::filesystem::path& take);

// The folder that holds the take: the path without its file name (passed-over
// trailing parts dropped). For a path without a file name, the path itself.
[[nodiscard]] std::filesystem::path take_folder(const std::filesystem::path& take);

// "{stem}.timeline.json" in the take's folder, the stem being the file name
// without its last extension; "take" stands in when there is no name or the
// stem is not valid text. take-01.mp4 and take-01.mov share one sidecar.
[[nodiscard]] std::filesystem::path take_timeline_path(const std::filesystem::path& take);

// The take's timeline, or none when the sidecar is missing, unreadable or not
// a timeline.
[[nodiscard]] std::optional<Timeline> read_take_timeline(const std::filesystem::path& take);

// Writes the sidecar pretty, replacing the old file; the folder must exist.
// The error is the operating system's text.
[[nodiscard]] std::expected<void, std::string> write_take_timeline(const std::filesystem::path& take,
                                                                   const Timeline& timeline);

}  // namespace corv::project
