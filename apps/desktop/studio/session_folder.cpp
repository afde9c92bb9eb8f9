/*
 * Helpers that prepare a finished session's folder and timeline. They take a face still from the
 * first camera track with ffmpeg, find the take's length from its longest probed track, and look
 * for a whisper program along a colon-separated search path. They also seed a camera bubble
 * segment and read a face picture within a size limit. When a step fails, each helper returns
 * nothing or leaves its inputs unchanged instead of reporting an error. The helpers share no
 * state, and the ffmpeg program is passed in by the caller.
 */
#include "corv/studio/session_folder.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>

#include "corv/base/fs.hpp"
#include "corv/base/paths.hpp"
#include "corv/base/process.hpp"
#include "corv/base/text.hpp"
#include "corv/studio/camera_bubbles.hpp"
#include "corv/media/media_probe.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;

// The number after the last "-" of a track id ("display-2" gives 2); 1
// without one.
std::uint32_t display_of_track(std::string_view id) {
  auto dash = id.rfind('-');
  if (dash == std::string_view::npos) return 1;
  std::string_view digits = id.substr(dash + 1);
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // A tail with trailing characters ("display-2a"), an empty tail, an overflowing number or a zero
  // all fall back to display 1.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() || n == 0) return 1;
  return n;
}

}  // namespace

void grab_face_still(const fs::path& folder, std::vector<project::Person>& people,
                     std::span<const project::TimelineTrack> tracks, const std::string& ffmpeg) {
  // Only the first track of kind "camera" is used. With no such track, or with no people, nothing
  // changes.
  auto camera = std::ranges::find(tracks, std::string_view("camera"), &project::TimelineTrack::kind);
  if (camera == tracks.end() || people.empty()) return;
  std::error_code ec;
  // An absolute path starts with "/", so a file named like "-camera-0.mp4" cannot be read by
  // ffmpeg as an option.
  fs::path still = fs::absolute(project::face_image_path(folder, people.front().id), ec);
  if (ec || !create_folders(still.parent_path())) return;
  fs::path track = fs::absolute(camera->path, ec);
  if (ec) return;
  // "-ss 0" with "-frames:v 1" takes the very first video frame. "-y" overwrites an older still,
  // and the run is cut off at kProbeTimeLimit.
  auto run = process::run(process::Command{
      .program = ffmpeg,
      .args = {"-y", "-hide_banner", "-loglevel", "error", "-ss", "0", "-i", ffmpeg_input_arg(track), "-frames:v", "1",
               "-q:v", "3", ffmpeg_input_arg(still)},
      .timeout = kProbeTimeLimit});
  // The first person keeps the old face path unless ffmpeg succeeded and left a regular file at
  // the still's path.
  if (!run || !run->success() || !fs::is_regular_file(still, ec)) return;
  project::set_face_path(people.front(), still);
}

std::optional<std::uint64_t> longest_track_duration(std::span<const project::TimelineTrack> tracks,
                                                    const std::string& ffmpeg) {
  std::optional<std::uint64_t> longest;
  for (const auto& track : tracks) {
    auto ms = probe_media_duration(track.path, ffmpeg);
    // Tracks that cannot be probed or that report 0 ms are skipped. If none remain, the result is
    // nullopt rather than 0.
    if (ms && *ms > 0 && (!longest || *ms > *longest)) longest = ms;
  }
  return longest;
}

// Splits the list at ":" like a shell search path, and an empty entry stands for ".". Names are
// tried in order across the whole list, so "whisper" in a later folder wins over "whisper-cli" in
// an earlier one.
std::optional<std::string> find_whisper_on_path(const std::optional<std::string>& search_path) {
  if (!search_path) return std::nullopt;
  auto executable_in = [&](std::string_view name) {
    std::string_view rest = *search_path;
    while (true) {
      auto colon = rest.find(':');
      fs::path folder(rest.substr(0, colon));
      auto file = (folder.empty() ? fs::path(".") : folder) / name;
      std::error_code ec;
      // The file must be a regular file that this process may execute. A folder or a
      // non-executable file with that name is passed over.
      if (fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0) return true;
      if (colon == std::string_view::npos) return false;
      rest.remove_prefix(colon + 1);
    }
  };
  for (std::string_view name : {"whisper", "whisper-cli", "faster-whisper"})
    if (executable_in(name)) return std::string(name);
  return std::nullopt;
}

void camera_track_region(const fs::path& data_folder, const fs::path& project_folder, project::Timeline& timeline) {
  // A timeline that already has bubble segments is left as it is, so repeated calls add at most
  // one segment.
  if (!timeline.bubbles.empty()) return;
  auto screen = std::ranges::find_if(timeline.tracks, [](const project::TimelineTrack& t) {
    return t.kind == "screen" || t.kind == "display";
  });
  bool has_camera = std::ranges::any_of(timeline.tracks, [](const auto& t) { return t.kind == "camera"; });
  if (screen == timeline.tracks.end() || !has_camera) return;
  // The bubble settings are looked up for the display number of the first screen or display track,
  // for example 2 for "display-2".
  auto bubble = resolve_camera_bubble(data_folder, project_folder, display_of_track(screen->id));
  // A shape name that does not parse becomes "widescreen". If no segment can be seeded, the
  // timeline keeps no bubbles.
  auto segment = project::seed_bubble_segment(project::parse_bubble_shape(bubble.shape).value_or("widescreen"),
                                              bubble.x, bubble.y, bubble.size, timeline.duration_ms);
  if (!segment) return;
  segment->border = bubble.border;
  segment->mirror = bubble.mirror;
  segment->hidden = bubble.hidden;
  timeline.bubbles.push_back(std::move(*segment));
}

std::optional<std::string> read_face_picture(const fs::path& project_folder, const std::string& face_path) {
  if (face_path.empty()) return std::nullopt;
  std::error_code ec;
  // Both paths are resolved through symlinks and "..". A link, or a "faces/../x" path, that ends
  // outside the faces folder is therefore refused.
  fs::path faces = fs::canonical(project_folder / "faces", ec);
  if (ec) return std::nullopt;
  fs::path file = fs::canonical(face_path, ec);
  if (ec) return std::nullopt;
  // Strictly below the folder: the folder itself is no picture.
  if (file == faces || !path_is_inside(file, faces)) return std::nullopt;
  // The size is checked before reading and again after, so a file that grows in between still
  // cannot return more than kFacePictureLimit bytes.
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kFacePictureLimit || ec) return std::nullopt;
  auto bytes = read_file(file);
  if (!bytes || bytes->size() > kFacePictureLimit) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace corv::desktop
