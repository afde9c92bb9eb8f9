#pragma once
// Which ffmpeg the studio starts.

#include <string>

namespace corv::capture {

// Looked up afresh on every call, first hit wins: `FFMPEG_PATH` trimmed, when
// it names a regular file; "ffmpeg" beside the running program; the first
// regular file of /opt/homebrew/bin/ffmpeg, /usr/local/bin/ffmpeg and
// /usr/bin/ffmpeg; else the bare name "ffmpeg" for the search path. Never
// fails: a missing program shows only when it is started.
[[nodiscard]] std::string find_ffmpeg();

}  // namespace corv::capture
