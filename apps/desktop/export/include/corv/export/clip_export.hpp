#pragma once
// Rendering an edit of one source video: its kept clips, each cut from the
// source and encoded to H.264 and AAC with the motion of the source drawn
// into it (camera moves, panels, transitions, speed ramps, click zooms), then
// joined without a second encode. The export gets its own motion document,
// reset to the default, because its motion is already in the picture; it
// is written beside the render and goes into place with it.
//
// Clips of several parts are encoded into a scratch folder of their own
// (see `ScratchFolder`), removed at the end whatever happened. The output is
// rendered beside it and renamed into place only when whole (see
// `PendingOutput`).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corv/export/ffmpeg_runner.hpp"
#include "corv/project/clicks.hpp"
#include "corv/project/motion_spec.hpp"
#include "corv/project/timeline.hpp"

namespace corv::desktop {

// Renders the clips of the source, in order, into the output with `ffmpeg`
// (here and below, the program resolved at start-up).
[[nodiscard]] std::expected<void, std::string> render_edit(const std::filesystem::path& source,
                                                           std::span<const project::TimelineClip> clips,
                                                           std::span<const project::ClickEvent> click_events,
                                                           const std::filesystem::path& output,
                                                           const std::string& ffmpeg);

// Encodes [start, end) of the source into the output with the optional video
// filter and audio graph (the graph reads "[0:a]" and ends in "[aout]"; it is
// left out when the source has no sound). A write error that ffmpeg reported
// fails it as its exit code would (see `check_ffmpeg_run`).
[[nodiscard]] std::expected<void, std::string> encode_clip(const std::filesystem::path& source,
                                                           std::uint64_t start_ms, std::uint64_t end_ms,
                                                           const std::filesystem::path& output,
                                                           const std::optional<std::string>& video_filter,
                                                           const std::optional<std::string>& audio_graph,
                                                           const std::string& ffmpeg);

// The first video stream's frame rate; 30 when it cannot be read or lies
// outside 1..120.
[[nodiscard]] double probe_frame_rate(const std::filesystem::path& path);
// What ffprobe printed for "stream=r_frame_rate", as the probe reads it.
[[nodiscard]] double frame_rate_from_text(std::string_view text);

struct VideoSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const VideoSize&, const VideoSize&) = default;
};

// The first video stream's size, each side rounded down to an even number;
// "could not read the video size" below 2 pixels.
[[nodiscard]] std::expected<VideoSize, std::string> probe_video_size(const std::filesystem::path& path);
// What ffprobe printed for "stream=width,height" as "WxH".
[[nodiscard]] std::expected<VideoSize, std::string> video_size_from_text(std::string_view text);

// Whether the file has an audio stream; no when ffprobe cannot tell.
[[nodiscard]] bool probe_has_audio(const std::filesystem::path& path);

// The motion an export of the source draws: its own motion document, else a
// studio mix's clicks, else its project's "motion.json", else its clicks;
// always in step with the clicks. Writes nothing.
[[nodiscard]] project::MotionSpec export_motion_spec(const std::filesystem::path& source,
                                                     std::span<const project::ClickEvent> click_events);

// Refuses an output whose motion document would be the source's own.
[[nodiscard]] std::expected<void, std::string> check_export_motion_path(const std::filesystem::path& source,
                                                                        const std::filesystem::path& output);

// Gives the render of `output` its own, default, motion document, which
// goes into place with it (see `PendingOutput::add_companion`); a damaged
// one there is kept first.
[[nodiscard]] std::expected<void, std::string> add_default_motion_spec(PendingOutput& pending,
                                                                       const std::filesystem::path& output);

// Gives the export being rendered its own, default, motion document, unless
// it replaces its source, whose document stays.
[[nodiscard]] std::expected<void, std::string> carry_motion_spec(const std::filesystem::path& source,
                                                                 const std::filesystem::path& output,
                                                                 PendingOutput& pending);

// Whether the two paths name the same file: equal as paths, or the same once
// made canonical (never for a path that does not exist).
[[nodiscard]] bool same_media_file(const std::filesystem::path& a, const std::filesystem::path& b);

// "file '{path}'\n" as the concat demuxer reads it: forward slashes, and each
// quote written as '\'' so that no path can end the quoted text.
[[nodiscard]] std::string concat_list_line(const std::filesystem::path& part);

}  // namespace corv::desktop
