/*
 * Finds the peaks drawn for a take, trying each source in turn and stopping at the first that
 * gives a non-empty list: the in-memory peak cache and the cache files beside the take, both keyed
 * by the take's file stamp; then raw sound sidecars, keyed by each sidecar's own stamp; and last
 * an ffmpeg decode of the take. Every key is built from a file and its stamp, so a changed file
 * gets a new key and is read again. Peaks found in a file or decoded are stored in the in-memory
 * cache, and decoded peaks are also written to the take's cache file.
 */
#include "corv/editor/take_waveform.hpp"

#include <chrono>
#include <system_error>

#include "corv/base/process.hpp"
#include "corv/media/media_probe.hpp"
#include "corv/project/editor.hpp"
#include "corv/project/waveform.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;
using project::FileStamp;

// A decode that hangs (a stalled mount) gives up; a long take decodes in well
// under this.
constexpr std::chrono::minutes kDecodeTimeLimit{30};

// An empty list stored under a key counts as a miss here, so the next source is tried instead of
// drawing nothing.
std::optional<std::vector<float>> non_empty(std::optional<std::vector<float>> peaks) {
  if (peaks && peaks->empty()) return std::nullopt;
  return peaks;
}

std::optional<std::vector<float>> from_cache_file(const fs::path& take, const FileStamp& stamp) {
  auto key = project::wave_peaks_key(take, stamp);
  if (auto cached = non_empty(project::cached_peaks(key))) return cached;
  // Each candidate cache file is read against the take's stamp; the first that reads is stored
  // under the key, so the next call stops at the cache lookup.
  for (const auto& candidate : project::waveform_cache_path(take)) {
    if (auto peaks = project::read_waveform_cache(candidate, stamp)) {
      project::store_cached_peaks(key, *peaks);
      return peaks;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<float>> from_sidecars(const fs::path& take) {
  for (const auto& sidecar : project::pcm_sidecar_candidates(take)) {
    std::error_code ec;
    if (!fs::is_regular_file(sidecar, ec)) continue;
    auto stamp = project::file_stamp(sidecar);
    // A sidecar of fewer than 4 bytes is skipped, since the count passed below would be 0.
    if (!stamp || stamp->bytes < 4) continue;
    auto key = project::sidecar_peaks_key(sidecar, *stamp);
    if (auto cached = non_empty(project::cached_peaks(key))) return cached;
    // The count passed is the byte count divided by four: a sidecar of 10 000 bytes gives 2500.
    auto peaks = project::pcm_file_peaks(sidecar, stamp->bytes / 4);
    if (!peaks) continue;
    project::store_cached_peaks(key, *peaks);
    return std::move(*peaks);
  }
  return std::nullopt;
}

}  // namespace

// ffmpeg writes the sound as raw stereo signed 16-bit little-endian at 48 kHz to its output, with
// video dropped, and each chunk is handed to the summary as it arrives.
std::expected<std::vector<float>, std::string> decode_take_peaks(const fs::path& take, const std::string& ffmpeg) {
  project::PeakSummary summary;
  process::Command decode{.program = ffmpeg,
                          .args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", ffmpeg_input_arg(take),
                                   "-vn", "-ac", "2", "-ar", "48000", "-f", "s16le", "-"},
                          .timeout = kDecodeTimeLimit,
                          .on_out = [&](std::string_view chunk) { summary.add(chunk); }};
  auto ran = process::run(decode);
  if (!ran) return std::unexpected(ran.error());
  if (!ran->success()) return std::unexpected(ffmpeg_error_text(ran->err));
  // A run that succeeds but yields no frames is an error too, so take_waveform records it as a
  // failed decode.
  if (summary.frames() == 0) return std::unexpected("no sound");
  return summary.peaks(summary.frames());
}

std::vector<float> take_waveform(const fs::path& take, const std::string& ffmpeg) {
  if (auto stamp = project::file_stamp(take)) {
    if (auto peaks = from_cache_file(take, *stamp)) return std::move(*peaks);
  }
  if (auto peaks = from_sidecars(take)) return std::move(*peaks);

  // The stamp is read again because the first one only lived inside the if; a take that cannot be
  // stamped gives no peaks and is not decoded.
  auto stamp = project::file_stamp(take);
  if (!stamp) return {};
  auto key = project::decode_peaks_key(take, *stamp);
  // A decode that failed is remembered as an empty list and not tried again.
  if (auto cached = project::cached_peaks(key)) return std::move(*cached);
  auto decoded = decode_take_peaks(take, ffmpeg);
  if (!decoded) {
    // The empty list is what the cache lookup above finds next time.
    project::store_cached_peaks(key, {});
    return {};
  }
  (void)project::write_waveform_cache(take, *decoded);
  project::store_cached_peaks(key, *decoded);
  return std::move(*decoded);
}

}  // namespace corv::desktop
