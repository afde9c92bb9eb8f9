/*
 * Computes the waveform peaks shown for a take and manages the files and keys that cache them.
 * PeakSummary takes raw 16-bit stereo PCM in chunks of any size and turns each 4-byte frame into a
 * magnitude. For each fixed-length stretch of frames it keeps only the records needed to answer
 * the peak of any prefix or suffix. Stretches are merged in pairs when too many pile up, so memory
 * stays bounded while the total frame count is still unknown; peaks() divides the frames into
 * buckets once that count is given. The remaining functions find cache and sidecar files beside a
 * take and build keys for the in-memory peak cache.
 */
#include "corv/project/waveform.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/project/editor.hpp"
#include "corv/project/take_sidecars.hpp"

namespace corv::project {
namespace {

namespace fs = std::filesystem;

// The closed stretches never stay at this count: on reaching it they are merged in pairs, which
// halves the list and doubles the stretch length. It must stay even for the pairing loop.
constexpr std::size_t kMaxStretches = 2048;
// This is the number of bytes asked for per read() in pcm_file_peaks; a read may return fewer.
constexpr std::size_t kReadSize = 64 * 1024;

// The rounded peak of a sample magnitude, in thousandths: min(a / 32767, 1)
// in single precision, rounded to three decimals. Rounding never changes
// which magnitude is larger, so levels can be compared in place of peaks.
std::uint16_t level_of_magnitude(std::uint16_t a) {
  float v = std::min(static_cast<float>(a) / 32767.0f, 1.0f);
  return static_cast<std::uint16_t>(std::round(v * 1000.0f));
}

// max(|left|, |right|) of a frame, |-32768| being 32768.
std::uint16_t frame_magnitude(const unsigned char* f) {
  // The samples are copied out rather than cast, so a frame needs no alignment. They are read in
  // the machine's byte order and widened to 32 bits before abs.
  std::int16_t left = 0;
  std::int16_t right = 0;
  std::memcpy(&left, f, 2);
  std::memcpy(&right, f + 2, 2);
  return static_cast<std::uint16_t>(std::max(std::abs(std::int32_t{left}), std::abs(std::int32_t{right})));
}

std::string stamp_text(const fs::path& path, const FileStamp& stamp) {
  // The key joins the path with invalid bytes replaced, the byte size and the modification time in
  // milliseconds.
  return fmt::format("{}|{}|{}", text::lossy_utf8(path.native()), stamp.bytes, stamp.modified_ms);
}

struct NameAndStem {
  std::string name;
  std::string stem;
};

// A name that is not valid text gives way to "take", as the stem does.
NameAndStem name_and_stem(const fs::path& take) {
  auto shown = take_file_name(take);
  // When take_file_name gives no name, the name also falls back to "take".
  bool valid = shown && (text::is_valid_utf8(take.native()) || shown->find("\xEF\xBF\xBD") == std::string::npos);
  return {valid ? *shown : std::string("take"), take_stem(take)};
}

}  // namespace

// ---------------------------------------------------------------- PeakSummary

void PeakSummary::add(std::string_view bytes) {
  // Up to three bytes of a frame split across calls wait in carry_ and are completed first from
  // the new chunk, so chunking never shifts frame boundaries. Example: after a 3-byte chunk, 3
  // bytes are carried. The next 3-byte chunk supplies 1 byte to finish that frame, and its other 2
  // bytes are carried again.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  if (carried_ > 0) {
    std::size_t take = std::min(4 - carried_, n);
    std::copy_n(p, take, carry_ + carried_);
    carried_ += take;
    p += take;
    n -= take;
    // The chunk was too small to finish the frame, and all of it is now carried.
    if (carried_ < 4) return;
    add_frames(carry_, 1);
    carried_ = 0;
  }
  add_frames(p, n / 4);
  carried_ = n % 4;
  // Trailing bytes that do not make a whole frame wait for the next call. Any bytes left over at
  // the end are never counted.
  std::copy_n(p + n / 4 * 4, carried_, carry_);
}

void PeakSummary::add_frames(const unsigned char* p, std::size_t count) {
  // Magnitudes fill the open stretch up to length_. Each time it fills, it is summarised and
  // emptied, so one call can close several stretches. frames_ counts every frame taken.
  while (count > 0) {
    auto room = static_cast<std::size_t>(length_ - open_.size());
    auto take = std::min(room, count);
    auto at = open_.size();
    open_.resize(at + take);
    std::uint16_t* out = open_.data() + at;
    for (std::size_t i = 0; i < take; ++i) out[i] = frame_magnitude(p + i * 4);
    p += take * 4;
    count -= take;
    frames_ += take;
    if (open_.size() == length_) close_stretch();
  }
}

// rises holds, in offset order, each point where the running maximum level goes up, so the last
// rise before an offset gives the peak of everything before it. falls holds points where the
// maximum counted from the end goes up, reversed into offset order, so the first fall at or after
// an offset gives the peak from there on. Example: magnitudes 16384, 32767, 32767, 3277 have
// levels 500, 1000, 1000, 100. That gives rises (0, 500), (1, 1000) and falls (2, 1000), (3, 100).
PeakSummary::Stretch PeakSummary::summarise(const std::vector<std::uint16_t>& magnitudes) {
  Stretch s;
  std::uint16_t running = 0;
  for (std::size_t i = 0; i < magnitudes.size(); ++i) {
    // A smaller or equal magnitude cannot raise the level, so the level is only computed when the
    // raw value grows.
    if (magnitudes[i] <= running) continue;
    running = magnitudes[i];
    auto level = level_of_magnitude(running);
    // Of equal levels the earliest answers every "up to here" question.
    if (level > s.max) {
      s.max = level;
      s.rises.push_back({static_cast<std::uint32_t>(i), level});
    }
  }
  running = 0;
  std::uint16_t last_level = 0;
  bool any = false;
  for (std::size_t i = magnitudes.size(); i-- > 0;) {
    // The first magnitude seen from the end is always recorded, even at level 0. So falls is never
    // empty for a non-empty stretch, and tail_max finds a record for any offset inside it.
    if (magnitudes[i] < running || (any && magnitudes[i] == running)) continue;
    running = magnitudes[i];
    auto level = level_of_magnitude(running);
    // Of equal levels the latest answers every "from here on" question.
    if (!any || level > last_level) {
      s.falls.push_back({static_cast<std::uint32_t>(i), level});
      last_level = level;
      any = true;
    }
  }
  std::ranges::reverse(s.falls);
  return s;
}

void PeakSummary::close_stretch() {
  closed_.push_back(summarise(open_));
  open_.clear();
  // Below the cap, nothing more is done.
  if (closed_.size() < kMaxStretches) return;
  // Two neighbours become one stretch of twice the length.
  std::vector<Stretch> merged;
  merged.reserve(kMaxStretches / 2);
  // half is the old stretch length, which is the offset of b's frames inside the merged stretch.
  auto half = static_cast<std::uint32_t>(length_);
  for (std::size_t i = 0; i < closed_.size(); i += 2) {
    auto& a = closed_[i];
    auto& b = closed_[i + 1];
    Stretch m;
    m.max = std::max(a.max, b.max);
    m.rises = std::move(a.rises);
    // A rise of b survives only if it beats all of a, which comes first in any merged prefix.
    // Likewise, a fall of a survives only if it beats all of b, which follows it in any merged
    // suffix.
    for (const auto& r : b.rises)
      if (r.level > a.max) m.rises.push_back({r.offset + half, r.level});
    for (const auto& r : a.falls)
      if (r.level > b.max) m.falls.push_back(r);
    for (const auto& r : b.falls) m.falls.push_back({r.offset + half, r.level});
    merged.push_back(std::move(m));
  }
  closed_ = std::move(merged);
  // Stretches closed later, and the open one, use the doubled length, so stretch i still starts at
  // i * length_.
  length_ *= 2;
}

std::uint16_t PeakSummary::head_max(const Stretch& s, std::uint64_t to) {
  // The result is the level of the last rise before `to`, the peak of offsets below it. It is 0
  // when no frame there rose above level 0.
  auto it = std::partition_point(s.rises.begin(), s.rises.end(), [&](const Record& r) { return r.offset < to; });
  return it == s.rises.begin() ? 0 : std::prev(it)->level;
}

std::uint16_t PeakSummary::tail_max(const Stretch& s, std::uint64_t from) {
  // Falls are ordered by offset with levels going down, so the first one at or past `from` is the
  // peak from there to the end. It is 0 when `from` is past every record.
  auto it = std::partition_point(s.falls.begin(), s.falls.end(), [&](const Record& r) { return r.offset < from; });
  return it == s.falls.end() ? 0 : it->level;
}

std::uint16_t PeakSummary::level_of(const Stretch& open, std::uint64_t from, std::uint64_t to) const {
  // Frames past frames_ are treated as silence, so asking for more frames than were added gives
  // zero levels there.
  to = std::min(to, frames_);
  if (from >= to) return 0;
  // Index closed_.size() is the open stretch, which the caller summarises.
  auto stretch = [&](std::uint64_t i) -> const Stretch& { return i < closed_.size() ? closed_[i] : open; };
  auto first = from / length_;
  auto last = (to - 1) / length_;
  const std::uint64_t first_start = first * length_;
  if (first == last) {
    // A bucket spans at least two stretch lengths once stretches are longer
    // than one frame, so only a whole stretch or one of its ends is asked
    // for here.
    const auto& s = stretch(first);
    if (from == first_start) return head_max(s, to - first_start);
    return tail_max(s, from - first_start);
  }
  // Across several stretches, the result takes the tail of the first, the whole maxima of those
  // between, and the head of the last.
  std::uint16_t m = tail_max(stretch(first), from - first_start);
  for (auto i = first + 1; i < last; ++i) m = std::max(m, stretch(i).max);
  return std::max(m, head_max(stretch(last), to - last * length_));
}

std::vector<float> PeakSummary::peaks(std::uint64_t frame_count) const {
  // There are at most kPeakCount buckets, and one per frame when there are fewer frames.
  const auto n = static_cast<std::uint64_t>(std::min<std::uint64_t>(frame_count, kPeakCount));
  std::vector<float> out(n, 0.0f);
  // Bucket b holds the frames i with b * count <= i * n < (b + 1) * count,
  // so it starts at ceil(b * count / n), worked out without overflow.
  const std::uint64_t whole = n == 0 ? 0 : frame_count / n;
  const std::uint64_t rest = n == 0 ? 0 : frame_count % n;
  // Example: 1000 frames in 480 buckets gives whole 2 and rest 40. Bucket 1 starts at 2 + (40 +
  // 479) / 480 = 3, which is ceil(1000 / 480), and bucket 480 ends at 960 + 40 = 1000. b * rest
  // stays below n squared.
  auto bucket_start = [&](std::uint64_t b) { return b * whole + (b * rest + n - 1) / n; };
  // The open stretch changes with every add, so it is summarised per call into a local copy. That
  // leaves this const method usable mid-stream.
  const Stretch open = summarise(open_);
  for (std::uint64_t b = 0; b < n; ++b)
    out[b] = static_cast<float>(level_of(open, bucket_start(b), bucket_start(b + 1))) / 1000.0f;
  return out;
}

std::expected<std::vector<float>, std::string> pcm_file_peaks(const fs::path& file, std::uint64_t frame_count) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  // Only a failed open is an error; read problems later just end the loop.
  if (fd < 0) return std::unexpected(os_error_text(errno));
  PeakSummary summary;
  std::vector<char> buf(kReadSize);
  // Reading stops after frame_count frames even if the file is longer.
  std::uint64_t left = frame_count * 4;
  while (left > 0) {
    ssize_t n = ::read(fd, buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size())));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the peaks read so far stand
    summary.add(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    left -= static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  // A short file leaves later buckets at 0, because peaks() still divides frame_count frames.
  return summary.peaks(frame_count);
}

// ---------------------------------------------------------------- files and keys

std::vector<fs::path> waveform_cache_path(const fs::path& take) {
  // The name-based file, such as demo.mp4.wave.json, comes first and is the one written. The
  // stem-based one is added only when it is a different path, so a take without an extension gives
  // one entry.
  auto [name, stem] = name_and_stem(take);
  auto folder = take_folder(take);
  std::vector<fs::path> out{folder / (name + ".wave.json")};
  if (auto by_stem = folder / (stem + ".wave.json"); by_stem != out.front()) out.push_back(std::move(by_stem));
  return out;
}

std::optional<std::vector<float>> read_waveform_cache(const fs::path& file, const FileStamp& take) {
  auto bytes = read_file(file);
  if (!bytes) return std::nullopt;
  auto doc = json::parse(*bytes);
  if (!doc || !doc->as_object()) return std::nullopt;
  // A cache from a different size or modification time is rejected. So is a field that is missing
  // or not an unsigned integer, since it compares unequal.
  if ((*doc)["bytes"].as_u64() != take.bytes || (*doc)["modifiedMs"].as_u64() != take.modified_ms) return std::nullopt;
  const auto* list = (*doc)["peaks"].as_array();
  if (!list) return std::nullopt;
  std::vector<float> peaks;
  // Non-numeric items are skipped rather than failing the list. A list with no numbers at all
  // counts as no cache.
  for (const auto& item : *list)
    if (auto v = item.as_f64()) peaks.push_back(static_cast<float>(*v));
  if (peaks.empty()) return std::nullopt;
  return peaks;
}

std::expected<void, std::string> write_waveform_cache(const fs::path& take, const std::vector<float>& peaks) {
  // Nothing is written for empty peaks, and that counts as success.
  if (peaks.empty()) return {};
  // If the take cannot be stamped, a default FileStamp is written instead of failing.
  auto stamp = file_stamp(take).value_or(FileStamp{});
  auto candidates = waveform_cache_path(take);
  if (candidates.empty()) return std::unexpected("wave path");
  // Only the first, name-based candidate is written. The in-memory copy goes under the wave key of
  // the same stamp.
  CORV_TRY(write_file_atomic(candidates.front(),
                             json::to_compact(WaveformCache{stamp.bytes, stamp.modified_ms, peaks})));
  store_cached_peaks(wave_peaks_key(take, stamp), peaks);
  return {};
}

std::vector<fs::path> pcm_sidecar_candidates(const fs::path& take) {
  auto [name, stem] = name_and_stem(take);
  auto folder = take_folder(take);
  std::vector<fs::path> out;
  // Tracks are tried in this order, each by name and then by stem. A stem path equal to the name
  // path is not repeated, which gives 8 candidates for demo.mp4 and 4 for demo.
  for (const char* track : {"mix.pcm", "system.pcm", "mic.pcm", "camera.pcm"}) {
    auto by_name = folder / (name + "." + track);
    auto by_stem = folder / (stem + "." + track);
    out.push_back(by_name);
    if (by_stem != by_name) out.push_back(std::move(by_stem));
  }
  return out;
}

// The wave| and decode| prefixes keep the two kinds of entry for one take and stamp apart.
std::string wave_peaks_key(const fs::path& take, const FileStamp& stamp) { return "wave|" + stamp_text(take, stamp); }

std::string decode_peaks_key(const fs::path& take, const FileStamp& stamp) {
  return "decode|" + stamp_text(take, stamp);
}

std::string sidecar_peaks_key(const fs::path& sidecar, const FileStamp& stamp) {
  // Unlike the take keys, this key has no prefix and uses the modification time in nanoseconds.
  return fmt::format("{}|{}|{}", text::lossy_utf8(sidecar.native()), stamp.bytes, stamp.modified_ns);
}

}  // namespace corv::project
