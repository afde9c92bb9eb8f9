#pragma once
// Which ffmpeg the studio starts.

#include <optional>
#include <string>

namespace corv::capture {

// First hit wins: `ffmpeg_path` (the value of FFMPEG_PATH at start-up)
// trimmed, when it names a regular file; "ffmpeg" beside the running program; the first
// regular file of /opt/homebrew/bin/ffmpeg, /usr/local/bin/ffmpeg and
// /usr/bin/ffmpeg; else the bare name "ffmpeg" for the search path. Never
// fails: a missing program shows only when it is started.
[[nodiscard]] std::string find_ffmpeg(const std::optional<std::string>& ffmpeg_path);

}  // namespace corv::capture
