/*
 * Finds how long a take runs and whether it has sound, first by reading its MP4 boxes through a
 * MediaFile, then by running ffprobe, then by reading the banner ffmpeg prints. read_box decodes
 * one box header and checks that it fits its range. duration_walk and audio_walk step through
 * sibling boxes and recurse into containers, up to kMaxBoxDepth. mp4_boxes_cover_file walks only
 * the top level. probe_media_duration runs the stages in order: a box walk that yields 0 falls
 * through, while ffprobe reporting 0 ends the probe with none. Sums and products of offsets, sizes
 * and durations saturate at kMax instead of wrapping.
 */
#include "corv/media/media_probe.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "corv/base/text.hpp"
#include "corv/project/take_sidecars.hpp"

namespace corv::desktop {
namespace {

// Every saturating helper clamps to this ceiling, so a box size or duration near 2^64 gives a
// large value, never a small wrapped one.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// A movie header is far smaller; a larger claim is not read.
constexpr std::uint64_t kMvhdContentLimit = 256;
// Real files nest moov > trak > mdia; a crafted file of boxes nested
// thousands deep must not exhaust the stack.
constexpr int kMaxBoxDepth = 32;

// Compares b with the room left above a, so the sum never wraps: a = kMax - 3 and b = 5 give kMax,
// not 1.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }

// Box fields are big-endian: bytes 00 00 01 F4 give 500.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}
std::uint64_t be64(const std::uint8_t* p) { return (std::uint64_t{be32(p)} << 32) | be32(p + 4); }

// size counts the whole box, header included; header is 8 bytes, or 16 with a 64-bit size; the
// content starts at offset + header.
struct BoxHeader {
  std::uint64_t size = 0;
  std::uint64_t header = 0;
  std::array<char, 4> type{};

  bool is(std::string_view name) const { return std::string_view(type.data(), type.size()) == name; }
};

// The box at `offset`, or none when it cannot be read or does not fit in the
// range up to `end`.
std::optional<BoxHeader> read_box(const MediaFile& file, std::uint64_t offset, std::uint64_t end) {
  // Every box begins with a 4-byte size and a 4-byte type.
  std::array<std::uint8_t, 8> head{};
  if (!file.read_at(offset, head)) return std::nullopt;
  BoxHeader box;
  for (std::size_t i = 0; i < 4; ++i) box.type[i] = static_cast<char>(head[4 + i]);
  std::uint32_t size32 = be32(head.data());
  // A size of 1 means the real size is in the 8 bytes after the type, which makes the header 16
  // bytes.
  if (size32 == 1) {
    std::array<std::uint8_t, 8> large{};
    if (!file.read_at(offset + 8, large)) return std::nullopt;
    box.size = be64(large.data());
    box.header = 16;
  } else if (size32 == 0) {
    // A box of size 0 ends exactly at `end`, so a walk visits nothing after it in this range.
    box.size = end - offset;  // runs to the end of the range
    box.header = 8;
  } else {
    box.size = size32;
    box.header = 8;
  }
  // A size below its own header would leave the walk stuck or moving backwards. For example, a
  // size of 4 with an 8-byte header is refused.
  if (box.size < box.header) return std::nullopt;
  // The end is checked with a saturating sum, so a 64-bit size near kMax fails here instead of
  // wrapping back inside the range.
  if (saturating_add(offset, box.size) > end) return std::nullopt;
  return box;
}

// Visits the boxes from start to end and recurses into moov. The first mvhd found ends the walk
// with its value. A moov without an mvhd lets the walk go on after it. Any box that cannot be read
// ends the walk with none, so boxes after it are never looked at.
std::optional<std::uint64_t> duration_walk(const MediaFile& file, std::uint64_t start, std::uint64_t end, int depth) {
  // Fewer than 8 bytes cannot hold a box header. The depth check comes first, so a deep nest stops
  // before any read.
  if (depth > kMaxBoxDepth || saturating_add(start, 8) > end) return std::nullopt;
  std::uint64_t offset = start;
  while (true) {
    auto box = read_box(file, offset, end);
    if (!box) return std::nullopt;
    std::uint64_t box_end = offset + box->size;
    if (box->is("moov")) {
      // The child range ends at the moov's own end, so a child cannot claim bytes beyond its
      // parent.
      if (auto found = duration_walk(file, offset + box->header, box_end, depth + 1)) return found;
    } else if (box->is("mvhd")) {
      std::uint64_t length = box->size - box->header;
      // Caps the allocation, so a crafted size cannot make the walk allocate a large buffer.
      if (length > kMvhdContentLimit) return std::nullopt;
      std::vector<std::uint8_t> content(static_cast<std::size_t>(length));
      if (!file.read_at(offset + box->header, content)) return std::nullopt;
      // Returns even when the header gives none or 0: the first mvhd ends the walk. For example, a
      // timescale of 0 hides any later moov.
      return mvhd_duration_ms(content);
    }
    offset = box_end;
    // When the boxes end with no room for another header, the walk reports none.
    if (saturating_add(offset, 8) > end) return std::nullopt;
  }
}

// Follows the shape of duration_walk but descends moov, trak and mdia. It answers true at the
// first hdlr whose bytes 8 to 11 of the content read "soun". An hdlr that is too short to read is
// stepped over, not treated as fatal.
bool audio_walk(const MediaFile& file, std::uint64_t start, std::uint64_t end, int depth) {
  if (depth > kMaxBoxDepth || saturating_add(start, 8) > end) return false;
  std::uint64_t offset = start;
  while (true) {
    auto box = read_box(file, offset, end);
    if (!box) return false;
    std::uint64_t box_end = offset + box->size;
    if (box->is("moov") || box->is("trak") || box->is("mdia")) {
      if (audio_walk(file, offset + box->header, box_end, depth + 1)) return true;
    } else if (box->is("hdlr")) {
      std::array<std::uint8_t, 12> content{};
      if (file.read_at(offset + box->header, content) && content[8] == 's' && content[9] == 'o' &&
          content[10] == 'u' && content[11] == 'n')
        return true;
    }
    offset = box_end;
    if (saturating_add(offset, 8) > end) return false;
  }
}

// An unsigned decimal number: an optional "+", then ASCII digits only.
std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
  // std::from_chars accepts no "+", so it is stripped here. "+" alone is then empty, and "-1" and
  // overflowing digits fail the parse.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// A floating-point number as a whole text: optional sign, decimal digits with
// an optional point and exponent, or inf, infinity and nan in any case.
std::optional<double> parse_float(std::string_view s) {
  // from_chars for double takes no "+" either. A second sign after one is refused, because
  // from_chars would accept "+-1" as -1.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-') || s.starts_with('+')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be used: "12.5 s" and "0x10" (read as 0, then stopped at x) are refused.
  if (end != s.data() + s.size()) return std::nullopt;
  // The value from_chars leaves is not used. A text with no nonzero digit or with a negative
  // exponent counts as underflow: "1e-400" gives 0 and "1e400" gives HUGE_VAL.
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the sign and size still decide.
    std::string_view digits = s.starts_with('-') ? s.substr(1) : s;
    bool tiny = digits.find_first_of("123456789") == std::string_view::npos ||
                digits.find("e-") != std::string_view::npos || digits.find("E-") != std::string_view::npos;
    if (tiny) return 0.0;
    return s.starts_with('-') ? -HUGE_VAL : HUGE_VAL;
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// A double turned into milliseconds the way a saturating cast does: not a
// number and negatives give 0, values past the range the largest count.
std::uint64_t seconds_to_ms(double seconds) {
  // NaN is tested first, since it fails every comparison. 2^64 is exact as a double, and anything
  // at or past it gives kMax instead of reaching the cast. The cast truncates: 12.3456 s becomes
  // 12345.6 and then 12345 ms.
  double ms = seconds * 1000.0;
  if (std::isnan(ms) || ms <= 0) return 0;
  if (ms >= 18446744073709551616.0) return kMax;
  return static_cast<std::uint64_t>(ms);
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // The a != 0 guard keeps kMax / a from dividing by zero.
  if (a != 0 && b > kMax / a) return kMax;
  return a * b;
}

}  // namespace

// O_CLOEXEC keeps this descriptor out of the ffprobe and ffmpeg children started later.
std::expected<MediaFile, std::string> MediaFile::open(const std::filesystem::path& path) {
  // Non-blocking, so opening a FIFO does not wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved before close, which may overwrite it.
    int err = errno;
    ::close(fd);
    return std::unexpected(os_error_text(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string("not a regular file"));
  }
  // Only open builds a MediaFile, so every instance holds a descriptor that fstat showed to be a
  // regular file.
  return MediaFile(fd, static_cast<std::uint64_t>(st.st_size));
}

MediaFile::MediaFile(MediaFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

MediaFile& MediaFile::operator=(MediaFile&& other) noexcept {
  // Without this check, a self-move would close the descriptor and then keep it.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MediaFile::~MediaFile() {
  if (fd_ >= 0) ::close(fd_);
}

// pread does not move the shared file position, so concurrent reads on one file do not disturb
// each other. The loop collects short reads, retries EINTR, and returns false when the file ends
// first (a read of 0) or an error occurs. An offset beyond off_t is refused before the cast could
// turn it negative.
bool MediaFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    std::uint64_t at = saturating_add(offset, done);
    if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Starts at byte 0 and steps by each box's size, with the file size as the end. Any overrun or
// short trailing bytes fail read_box, so the loop either lands exactly on the end or returns
// false. An empty file never enters the loop and gives false. An mdat whose size equals its header
// holds no data and does not count.
bool mp4_boxes_cover_file(const MediaFile& file) {
  const std::uint64_t end = file.size();
  bool media_data = false;
  // Each box read fits before the end and spans at least its header.
  for (std::uint64_t offset = 0; offset < end;) {
    auto box = read_box(file, offset, end);
    if (!box) return false;
    if (box->is("mdat") && box->size > box->header) media_data = true;
    offset += box->size;
  }
  return media_data;
}

std::optional<std::uint64_t> mp4_duration_ms(const MediaFile& file, std::uint64_t start, std::uint64_t end) {
  return duration_walk(file, start, end, 0);
}

bool mp4_has_audio_track(const MediaFile& file, std::uint64_t start, std::uint64_t end) {
  return audio_walk(file, start, end, 0);
}

bool media_has_audio_track(const std::filesystem::path& path) {
  auto file = MediaFile::open(path);
  if (!file) return false;
  return mp4_has_audio_track(*file, 0, file->size());
}

// content[0] is the version. Version 0 has 32-bit fields, with the timescale at byte 12. Version 1
// has 64-bit times, so the timescale is at byte 20 and a 64-bit duration at byte 24. For example,
// 900000 units at 90000 per second gives 10000 ms. Clamping the product before the division keeps
// huge durations at kMax / timescale. A duration of 0 returns 0, not none.
std::optional<std::uint64_t> mvhd_duration_ms(std::span<const std::uint8_t> content) {
  if (content.empty()) return std::nullopt;
  std::uint64_t timescale = 0;
  std::uint64_t duration = 0;
  if (content[0] == 0) {
    if (content.size() < 20) return std::nullopt;
    timescale = be32(content.data() + 12);
    duration = be32(content.data() + 16);
  } else if (content[0] == 1) {
    if (content.size() < 32) return std::nullopt;
    timescale = be32(content.data() + 20);
    duration = be64(content.data() + 24);
  } else {
    return std::nullopt;
  }
  if (timescale == 0) return std::nullopt;
  return saturating_mul(duration, 1000) / timescale;
}

std::optional<std::optional<std::uint64_t>> ffprobe_duration_ms(std::string_view out) {
  // Text that is not valid UTF-8 gives the outer none, and the probe goes on.
  if (!text::is_valid_utf8(out)) return std::nullopt;
  auto seconds = parse_float(text::trim(out));
  if (!seconds) return std::nullopt;
  std::uint64_t ms = seconds_to_ms(*seconds);
  // Negative, NaN and sub-millisecond values such as "0.0001" all land here as the inner none,
  // which ends the probe.
  if (ms == 0) return std::optional<std::uint64_t>{};
  return std::optional<std::uint64_t>{ms};
}

// Decodes lossily and reads only the text between the first "Duration:" and the next one, so a
// second input's duration is ignored. The text is cut at its first comma and split into clock and
// fraction: "00:01:02.50" gives 0, 1, 2 and "500", so 62500 ms.
std::optional<std::uint64_t> ffmpeg_banner_duration_ms(std::string_view err) {
  std::string decoded = text::lossy_utf8(err);
  constexpr std::string_view kMarker = "Duration:";
  auto first = decoded.find(kMarker);
  if (first == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(decoded).substr(first + kMarker.size());
  // Without a comma, the text runs on into the following lines, and the clock parse then fails on
  // them.
  if (auto next = rest.find(kMarker); next != std::string_view::npos) rest = rest.substr(0, next);
  rest = text::trim(rest);
  if (auto comma = rest.find(','); comma != std::string_view::npos) rest = text::trim(rest.substr(0, comma));

  std::string_view clock = rest;
  std::string_view fraction = "0";
  if (auto point = rest.find('.'); point != std::string_view::npos) {
    clock = rest.substr(0, point);
    fraction = rest.substr(point + 1);
  }
  std::array<std::uint64_t, 3> parts{};
  std::size_t count = 0;
  // Only three pieces are read. "00:00:01:99" gives 1 second, while "02:03.5" has too few and
  // gives none. parse_unsigned refuses "-1", so negative pieces fail.
  while (count < 3) {
    auto colon = clock.find(':');
    auto piece = clock.substr(0, colon);
    auto value = parse_unsigned(piece);
    if (!value) return std::nullopt;
    parts[count++] = *value;
    if (colon == std::string_view::npos) break;
    clock.remove_prefix(colon + 1);
  }
  if (count < 3) return std::nullopt;

  std::uint64_t millis = 0;
  // Keeps at most three characters and pads by character count to match take_chars: "5" becomes
  // 500 ms and "123456" becomes 123. An empty fraction, as in "05.", leaves 0, and "5x" fails.
  std::string digits(text::take_chars(fraction, 3));
  if (!digits.empty()) {
    while (text::char_count(digits) < 3) digits.push_back('0');
    auto value = parse_unsigned(digits);
    if (!value) return std::nullopt;
    millis = *value;
  }
  // (h*60 + m)*60 + s, then *1000 + ms: 01:02:03.04 gives 3723040. Every step saturates, and a
  // total of 0 gives none, so the banner never yields 0.
  std::uint64_t total = saturating_mul(saturating_add(saturating_mul(parts[0], 60), parts[1]), 60);
  total = saturating_add(saturating_mul(saturating_add(total, parts[2]), 1000), millis);
  if (total == 0) return std::nullopt;
  return total;
}

std::string ffmpeg_input_arg(const std::filesystem::path& path) {
  std::error_code ec;
  // When absolute fails, the working directory is joined again. If that also fails, current_path
  // gives an empty path and `path` stays as given. A relative "-i.mkv" run from /h/takes becomes
  // "file:/h/takes/-i.mkv".
  auto absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = std::filesystem::current_path(ec) / path;
  return "file:" + absolute.string();
}

std::optional<std::uint64_t> probe_media_duration(const std::filesystem::path& path, const std::string& ffmpeg) {
  // ffprobe and ffmpeg would wait on a FIFO until their time limits; what is
  // no regular file has no duration to find.
  if (!project::take_on_disk(path)) return std::nullopt;
  // A file that cannot be opened, or a walk giving none or 0, goes on to ffprobe.
  if (auto file = MediaFile::open(path)) {
    if (auto ms = mp4_duration_ms(*file, 0, file->size()); ms && *ms != 0) return ms;
  }

  auto input = ffmpeg_input_arg(path);
  // "ffprobe" is looked up on the search path, not next to `ffmpeg`. The -of options make it print
  // the bare value, with no section or key.
  auto probe = process::run({.program = "ffprobe",
                             .args = {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1",
                                      input},
                             .timeout = kProbeTimeLimit});
  if (probe && probe->success()) {
    // The inner result is returned as is: a reported 0 ends the probe with none and starts no
    // ffmpeg. A failed or missing ffprobe falls through.
    if (auto told = ffprobe_duration_ms(probe->out)) return *told;
  }

  // The exit status is not checked, since the banner on stderr is read whatever the exit code is.
  auto banner = process::run({.program = ffmpeg, .args = {"-hide_banner", "-i", input}, .timeout = kProbeTimeLimit});
  if (!banner) return std::nullopt;
  return ffmpeg_banner_duration_ms(banner->err);
}

std::string ffmpeg_error_text(std::string_view err) {
  // ffmpeg prints the system's text for ENOSPC where a write failed, often
  // lines above its last one.
  if (err.find("No space left on device") != std::string_view::npos) return std::string(kFfmpegDiskFull);
  // The disk-full test above runs on the raw bytes. From here on, lines are taken from the end
  // backwards until one is not blank.
  std::string decoded = text::lossy_utf8(err);
  std::string_view rest = decoded;
  bool ended = false;  // whether the line looked at had a line end after it
  while (true) {
    auto cut = rest.rfind('\n');
    std::string_view line = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
    // A "\r" is removed only from a line that a "\n" followed: "a\r\nwindows line\r\n" gives
    // "windows line". Inner and outer spaces stay.
    if (ended && line.ends_with('\r')) line.remove_suffix(1);
    if (!text::is_blank(line)) return std::string(line);
    if (cut == std::string_view::npos) return "ffmpeg failed";
    rest = rest.substr(0, cut);
    ended = true;
  }
}

}  // namespace corv::desktop
