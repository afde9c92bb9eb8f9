#pragma once
// What the studio needs to know about a media file on disk: how long it runs
// and whether an MP4 file carries a sound track, plus the one line of a failed
// ffmpeg run that a command shows the user.
//
// The duration comes from the file's own MP4 boxes when it can (no child
// process), then from ffprobe, then from the banner ffmpeg prints about its
// input. Nothing here holds state; every call may run on any thread.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corv::desktop {

// How long one ffprobe or ffmpeg probe may run. Probing a local file takes
// well under a second; the limit only keeps a child that hangs (a stalled
// network mount, a device file) from holding its command for ever.
inline constexpr std::chrono::seconds kProbeTimeLimit{60};

// A regular file opened for reading at chosen offsets. Anything but a regular
// file is refused without blocking (a FIFO named like a take must not hang the
// probe).
class MediaFile {
 public:
  [[nodiscard]] static std::expected<MediaFile, std::string> open(const std::filesystem::path& path);

  MediaFile(MediaFile&& other) noexcept;
  MediaFile& operator=(MediaFile&& other) noexcept;
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;
  ~MediaFile();

  // The length when the file was opened.
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Fills `out` from `offset`; false when the file ends first or a read fails.
  [[nodiscard]] bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  MediaFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The duration in whole milliseconds, never 0; none when no stage can tell,
// and at once, with no child started, when the path names no regular file.
// `ffmpeg` is the program of the last stage.
[[nodiscard]] std::optional<std::uint64_t> probe_media_duration(const std::filesystem::path& path,
                                                                const std::string& ffmpeg);

// The movie header's duration found by walking the boxes between the two
// offsets; none when the walk finds none or meets a box it cannot trust.
[[nodiscard]] std::optional<std::uint64_t> mp4_duration_ms(const MediaFile& file, std::uint64_t start,
                                                           std::uint64_t end);

// Whether the file's top-level boxes cover it exactly, one after another
// from its first byte to its last (a size of 1 read from the 64-bit field
// after the type, a size of 0 running to the end, so only the last box has
// one), and one of them is an "mdat" box with media data in it. A file cut
// short in any box, or with bytes after its last, fails.
[[nodiscard]] bool mp4_boxes_cover_file(const MediaFile& file);

// Whether a handler box of type "soun" lies in a track between the offsets.
[[nodiscard]] bool mp4_has_audio_track(const MediaFile& file, std::uint64_t start, std::uint64_t end);

// The same over a whole file on disk; false when it cannot be opened.
[[nodiscard]] bool media_has_audio_track(const std::filesystem::path& path);

// A movie header's content (what follows its box header) in milliseconds.
[[nodiscard]] std::optional<std::uint64_t> mvhd_duration_ms(std::span<const std::uint8_t> content);

// What ffprobe's "format=duration" printed, in milliseconds. The outer
// none: the text says nothing usable (go on to the next stage); the inner
// none: it says the file runs 0 ms (stop there).
[[nodiscard]] std::optional<std::optional<std::uint64_t>> ffprobe_duration_ms(std::string_view out);

// The duration in ffmpeg's banner ("Duration: 00:01:02.50, start: ..."),
// never 0.
[[nodiscard]] std::optional<std::uint64_t> ffmpeg_banner_duration_ms(std::string_view err);

// What a run that failed for a full disk answers: ffmpeg's own last line
// then names the stream it could not set up, not the disk.
inline constexpr std::string_view kFfmpegDiskFull = "the disk is full, so ffmpeg could not write its output";

// The last non-blank line of a failed ffmpeg run's error output, as it
// stands but for its line ending; "ffmpeg failed" when there is none;
// kFfmpegDiskFull when any line says the disk had no space left.
[[nodiscard]] std::string ffmpeg_error_text(std::string_view err);

// A path as ffmpeg and ffprobe must receive it: absolute, behind "file:", so
// neither a leading "-" nor a "name:" prefix can change what it means.
[[nodiscard]] std::string ffmpeg_input_arg(const std::filesystem::path& path);

}  // namespace corv::desktop
