#pragma once
// The waveform of a take for the editor view: from the peak cache, the cache
// file beside the take, a raw sound sidecar, or a decode of the take with
// ffmpeg, in that order. Computed at most once per version of the file.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace corv::desktop {

// Empty when no source gives peaks (no sound stream, no ffmpeg); a failed
// decode is not tried again while the take is unchanged. `ffmpeg` is the
// program that decodes.
[[nodiscard]] std::vector<float> take_waveform(const std::filesystem::path& take, const std::string& ffmpeg);

// Decodes the take's sound once with ffmpeg (stereo 16-bit at 48 kHz) and
// gives its peaks; the error says why there are none.
[[nodiscard]] std::expected<std::vector<float>, std::string> decode_take_peaks(const std::filesystem::path& take,
                                                                                     const std::string& ffmpeg);

}  // namespace corv::desktop
