#pragma once
// Burns a take's SRT captions into a copy of its video with ffmpeg's
// subtitles filter.

#include <expected>
#include <filesystem>
#include <string>

#include "corv/project/captions.hpp"

namespace corv::desktop {

// The copy is rendered as every export is (see `PendingOutput`) and
// replaces the earlier one only once whole. The SRT file is first copied
// under a fixed name into the render's folder, where ffmpeg runs, so no path
// (the take's, the library's) is ever read as filter syntax: a take named
// with an apostrophe or a colon burns like any other. `ffmpeg` is the program
// run. Failures: ffmpeg could not start (the system's text), or it failed
// (its last error line, the write error it reported, or what made the copy
// unfit to keep).
[[nodiscard]] std::expected<void, project::BurnFailure> burn_captions(const std::filesystem::path& take,
                                                                     const std::filesystem::path& srt,
                                                                     const project::CaptionStyle& style,
                                                                     const std::filesystem::path& output,
                                                                     const std::string& ffmpeg);

}  // namespace corv::desktop
