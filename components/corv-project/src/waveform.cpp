#include "corv/project/waveform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/project/editor.hpp"
#include "corv/project/take_sidecars.hpp"

namespace corv::project {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxStretches = 2048;
constexpr std::size_t kReadSize = 64 * 1024;

// The rounded peak of a sample magnitude, in thousandths: min(a / 32767, 1)
// in single precision, rounded to three decimals. Rounding never changes
// which magnitude is larger, so levels can be compared in place of peaks.
const std::array<std::uint16_t, 32769>& level_table() {
  static const auto table = [] {
    std::array<std::uint16_t, 32769> t{};
    for (std::size_t a = 0; a < t.size(); ++a) {
      float v = std::min(static_cast<float>(a) / 32767.0f, 1.0f);
      t[a] = static_cast<std::uint16_t>(std::round(v * 1000.0f));
    }
    return t;
  }();
  return table;
}

std::uint16_t frame_level(const unsigned char* f) {
  auto left = static_cast<std::int16_t>(static_cast<std::uint16_t>(f[0] | (f[1] << 8)));
  auto right = static_cast<std::int16_t>(static_cast<std::uint16_t>(f[2] | (f[3] << 8)));
  int a = std::max(std::abs(static_cast<int>(left)), std::abs(static_cast<int>(right)));
  return level_table()[static_cast<std::size_t>(a)];
}

std::string stamp_text(const fs::path& path, const FileStamp& stamp) {
  return fmt::format("{}|{}|{}", text::lossy_utf8(path.native()), stamp.bytes, stamp.modified_ms);
}

struct NameAndStem {
  std::string name;
  std::string stem;
};

// A name that is not valid text gives way to "take", as the stem does.
NameAndStem name_and_stem(const fs::path& take) {
  auto shown = take_file_name(take);
  bool valid = shown && (text::is_valid_utf8(take.native()) || shown->find("\xEF\xBF\xBD") == std::string::npos);
  return {valid ? *shown : std::string("take"), take_stem(take)};
}

}  // namespace

// ---------------------------------------------------------------- PeakSummary

PeakSummary::PeakSummary() { (void)level_table(); }

void PeakSummary::add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  if (carried_ > 0) {
    std::size_t take = std::min(4 - carried_, n);
    std::copy_n(p, take, carry_ + carried_);
    carried_ += take;
    p += take;
    n -= take;
    if (carried_ < 4) return;
    add_frame(frame_level(carry_));
    carried_ = 0;
  }
  std::size_t whole = n / 4 * 4;
  for (std::size_t i = 0; i < whole; i += 4) add_frame(frame_level(p + i));
  carried_ = n - whole;
  std::copy_n(p + whole, carried_, carry_);
}

void PeakSummary::add_frame(std::uint16_t level) {
  auto offset = static_cast<std::uint32_t>(open_frames_);
  if (level > open_.max) {
    open_.max = level;
    open_.rises.push_back({offset, level});
  }
  while (!open_.falls.empty() && open_.falls.back().level <= level) open_.falls.pop_back();
  open_.falls.push_back({offset, level});
  ++frames_;
  if (++open_frames_ == length_) close_stretch();
}

void PeakSummary::close_stretch() {
  closed_.push_back(std::move(open_));
  open_ = Stretch{};
  open_frames_ = 0;
  if (closed_.size() < kMaxStretches) return;
  // Two neighbours become one stretch of twice the length.
  std::vector<Stretch> merged;
  merged.reserve(kMaxStretches / 2);
  auto half = static_cast<std::uint32_t>(length_);
  for (std::size_t i = 0; i < closed_.size(); i += 2) {
    auto& a = closed_[i];
    auto& b = closed_[i + 1];
    Stretch m;
    m.max = std::max(a.max, b.max);
    m.rises = std::move(a.rises);
    for (const auto& r : b.rises)
      if (r.level > a.max) m.rises.push_back({r.offset + half, r.level});
    for (const auto& r : a.falls)
      if (r.level > b.max) m.falls.push_back(r);
    for (const auto& r : b.falls) m.falls.push_back({r.offset + half, r.level});
    merged.push_back(std::move(m));
  }
  closed_ = std::move(merged);
  length_ *= 2;
}

std::uint16_t PeakSummary::head_max(const Stretch& s, std::uint64_t to) {
  auto it = std::partition_point(s.rises.begin(), s.rises.end(), [&](const Record& r) { return r.offset < to; });
  return it == s.rises.begin() ? 0 : std::prev(it)->level;
}

std::uint16_t PeakSummary::tail_max(const Stretch& s, std::uint64_t from) {
  auto it = std::partition_point(s.falls.begin(), s.falls.end(), [&](const Record& r) { return r.offset < from; });
  return it == s.falls.end() ? 0 : it->level;
}

std::uint16_t PeakSummary::level_of(std::uint64_t from, std::uint64_t to) const {
  to = std::min(to, frames_);
  if (from >= to) return 0;
  auto stretch = [&](std::uint64_t i) -> const Stretch& { return i < closed_.size() ? closed_[i] : open_; };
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
  std::uint16_t m = tail_max(stretch(first), from - first_start);
  for (auto i = first + 1; i < last; ++i) m = std::max(m, stretch(i).max);
  return std::max(m, head_max(stretch(last), to - last * length_));
}

std::vector<float> PeakSummary::peaks(std::uint64_t frame_count) const {
  const auto n = static_cast<std::uint64_t>(std::min<std::uint64_t>(frame_count, kPeakCount));
  std::vector<float> out(n, 0.0f);
  // Bucket b holds the frames i with b * count <= i * n < (b + 1) * count,
  // so it starts at ceil(b * count / n), worked out without overflow.
  const std::uint64_t whole = n == 0 ? 0 : frame_count / n;
  const std::uint64_t rest = n == 0 ? 0 : frame_count % n;
  auto bucket_start = [&](std::uint64_t b) { return b * whole + (b * rest + n - 1) / n; };
  for (std::uint64_t b = 0; b < n; ++b)
    out[b] = static_cast<float>(level_of(bucket_start(b), bucket_start(b + 1))) / 1000.0f;
  return out;
}

std::expected<std::vector<float>, std::string> pcm_file_peaks(const fs::path& file, std::uint64_t frame_count) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  PeakSummary summary;
  std::vector<char> buf(kReadSize);
  std::uint64_t left = frame_count * 4;
  while (left > 0) {
    ssize_t n = ::read(fd, buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size())));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the peaks read so far stand
    summary.add(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    left -= static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  return summary.peaks(frame_count);
}

// ---------------------------------------------------------------- files and keys

std::optional<FileStamp> file_stamp(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.bytes = static_cast<std::uint64_t>(st.st_size);
  stamp.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  stamp.modified_ms = stamp.modified_ns < 0 ? 0 : static_cast<std::uint64_t>(stamp.modified_ns / 1'000'000);
  return stamp;
}

std::vector<fs::path> waveform_cache_path(const fs::path& take) {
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
  if ((*doc)["bytes"].as_u64() != take.bytes || (*doc)["modifiedMs"].as_u64() != take.modified_ms) return std::nullopt;
  const auto* list = (*doc)["peaks"].as_array();
  if (!list) return std::nullopt;
  std::vector<float> peaks;
  for (const auto& item : *list)
    if (auto v = item.as_f64()) peaks.push_back(static_cast<float>(*v));
  if (peaks.empty()) return std::nullopt;
  return peaks;
}

std::expected<void, std::string> write_waveform_cache(const fs::path& take, const std::vector<float>& peaks) {
  if (peaks.empty()) return {};
  auto stamp = file_stamp(take).value_or(FileStamp{});
  auto candidates = waveform_cache_path(take);
  if (candidates.empty()) return std::unexpected("wave path");
  CORV_TRY(write_file_atomic(candidates.front(),
                             json::to_compact(WaveformCache{stamp.bytes, stamp.modified_ms, peaks})));
  store_cached_peaks(wave_peaks_key(take, stamp), peaks);
  return {};
}

std::vector<fs::path> pcm_sidecar_candidates(const fs::path& take) {
  auto [name, stem] = name_and_stem(take);
  auto folder = take_folder(take);
  std::vector<fs::path> out;
  for (const char* track : {"mix.pcm", "system.pcm", "mic.pcm", "camera.pcm"}) {
    auto by_name = folder / (name + "." + track);
    auto by_stem = folder / (stem + "." + track);
    out.push_back(by_name);
    if (by_stem != by_name) out.push_back(std::move(by_stem));
  }
  return out;
}

std::string wave_peaks_key(const fs::path& take, const FileStamp& stamp) { return "wave|" + stamp_text(take, stamp); }

std::string decode_peaks_key(const fs::path& take, const FileStamp& stamp) {
  return "decode|" + stamp_text(take, stamp);
}

std::string sidecar_peaks_key(const fs::path& sidecar, const FileStamp& stamp) {
  return fmt::format("{}|{}|{}", text::lossy_utf8(sidecar.native()), stamp.bytes, stamp.modified_ns);
}

}  // namespace corv::project
