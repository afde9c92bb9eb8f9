#pragma once
// Waveform peaks of a take's sound: at most 480 peak amplitudes from raw
// stereo 16-bit little-endian frames, the cache file "{name}.wave.json" beside
// the take, the raw sound sidecars that may lie beside it, and the keys under
// which the editor keeps peaks in its process-wide cache.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/file_stamp.hpp"

namespace corv::project {

inline constexpr std::size_t kPeakCount = 480;

// Peaks from frames fed in any chunking, in one pass over frames whose count
// is known only at the end. The sound is not kept: each stretch of frames
// keeps its largest level and the levels where its running maximum from
// either end changes, and stretches double in length as the sound grows, so
// memory stays bounded by a few thousand stretches (and the sample
// magnitudes of the one stretch being filled). The peaks are exactly those
// of one pass over the frames with their count known beforehand.
class PeakSummary {
 public:
  void add(std::string_view bytes);  // a frame split across calls is completed by the next call
  [[nodiscard]] std::uint64_t frames() const { return frames_; }

  // Bucket b of n = min(frame_count, 480) holds the frames i with
  // i * n / frame_count == b; entry b is the largest sample magnitude of its
  // frames / 32767, capped at 1 and rounded to three decimals. Frames past
  // those added count as silence; `frame_count` is never below frames().
  [[nodiscard]] std::vector<float> peaks(std::uint64_t frame_count) const;

 private:
  struct Record {
    std::uint32_t offset;
    std::uint16_t level;
  };
  struct Stretch {
    std::uint16_t max = 0;
    std::vector<Record> rises;  // where the running maximum from the start grows
    std::vector<Record> falls;  // levels above everything after them (the running maximum from the end)
  };

  void add_frames(const unsigned char* p, std::size_t count);
  void close_stretch();
  [[nodiscard]] static Stretch summarise(const std::vector<std::uint16_t>& magnitudes);
  [[nodiscard]] std::uint16_t level_of(const Stretch& open, std::uint64_t from, std::uint64_t to) const;
  [[nodiscard]] static std::uint16_t head_max(const Stretch& s, std::uint64_t to);
  [[nodiscard]] static std::uint16_t tail_max(const Stretch& s, std::uint64_t from);

  std::uint64_t frames_ = 0;
  std::uint64_t length_ = 1;  // frames per closed stretch
  std::vector<Stretch> closed_;
  std::vector<std::uint16_t> open_;  // sample magnitudes of the stretch being filled
  unsigned char carry_[4] = {};
  std::size_t carried_ = 0;
};

// The peaks of the first `frame_count` frames of a raw sound file.
[[nodiscard]] std::expected<std::vector<float>, std::string> pcm_file_peaks(const std::filesystem::path& file,
                                                                            std::uint64_t frame_count);

// The cache file of a take's decoded peaks, trusted only while the take's
// size and time are the recorded ones.
struct WaveformCache {
  std::uint64_t bytes = 0;
  std::uint64_t modifiedMs = 0;  // NOLINT: the file's own key
  std::vector<float> peaks;
};

constexpr auto describe(std::type_identity<WaveformCache>) {
  using namespace corv::json;
  return record<WaveformCache>("WaveformCache", required("bytes", &WaveformCache::bytes),
                               required("modifiedMs", &WaveformCache::modifiedMs),
                               required("peaks", &WaveformCache::peaks));
}

// "{name}.wave.json" beside the take, then "{stem}.wave.json" when that is
// another file.
[[nodiscard]] std::vector<std::filesystem::path> waveform_cache_path(const std::filesystem::path& take);

// The peaks of a candidate cache file when it matches the take's stamp and
// holds at least one number.
[[nodiscard]] std::optional<std::vector<float>> read_waveform_cache(const std::filesystem::path& file,
                                                                    const FileStamp& take);

// Writes the cache file compact over the first candidate (nothing for no
// peaks) and keeps the peaks under the take's "wave|" key.
[[nodiscard]] std::expected<void, std::string> write_waveform_cache(const std::filesystem::path& take,
                                                                    const std::vector<float>& peaks);

// The raw sound sidecars a take may have, in the order they are tried:
// "{name}.mix.pcm", "{stem}.mix.pcm", then system, mic and camera alike.
[[nodiscard]] std::vector<std::filesystem::path> pcm_sidecar_candidates(const std::filesystem::path& take);

// Keys of the peak cache.
[[nodiscard]] std::string wave_peaks_key(const std::filesystem::path& take, const FileStamp& stamp);
[[nodiscard]] std::string decode_peaks_key(const std::filesystem::path& take, const FileStamp& stamp);
[[nodiscard]] std::string sidecar_peaks_key(const std::filesystem::path& sidecar, const FileStamp& stamp);

}  // namespace corv::project
