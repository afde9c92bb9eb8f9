#include "corv/editor/take_review.hpp"

#include <algorithm>
#include <optional>

#include "corv/base/text.hpp"
#include "corv/media/media_probe.hpp"
#include "corv/project/catalog_service.hpp"
#include "corv/project/clip_rules.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/project/timeline_builders.hpp"
#include "corv/project/transcription.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;

project::TranscriptStatus deferred_transcript() {
  return {"deferred",
          "This take is longer than a couple of minutes. Onboard transcription stays available when you ask for it. "
          "Cloud transcription is offered when you export.",
          {}};
}

}  // namespace

std::expected<TakeReview, std::string> review_take(const fs::path& library_folder, const std::string& path,
                                                   const project::TranscriberSetup& setup, const std::string& ffmpeg) {
  CORV_TRY(project::check_take_on_disk(path));
  auto length = probe_media_duration(path, ffmpeg);
  if (!length)
    return std::unexpected(
        "could not read this take's duration. MP4 and MOV are read from the file. Other files need ffprobe or "
        "ffmpeg.");
  if (*length == 0) return std::unexpected("this take has no duration");

  // Transcribing takes a while, so it runs before the sidecar's lock is
  // taken; the sidecar is read again under the lock, so an edit saved
  // meanwhile is kept. In a folder that cannot be written the review is
  // answered without storing it.
  std::optional<project::TranscriptStatus> transcript;
  if (auto before = project::read_take_timeline(path);
      before && (before->transcript.state == "ready" || before->transcript.state == "deferred"))
    transcript = before->transcript;
  else if (*length > kReviewTranscribeLimitMs)
    transcript = deferred_transcript();
  else
    transcript = project::transcribe_take_locally(path, setup);

  auto held = std::optional(CORV_TRY(project::lock_take_timeline(path, LockUse::read)));
  auto stored = project::read_take_timeline(path);
  if (stored && (stored->transcript.state == "ready" || stored->transcript.state == "deferred"))
    transcript = stored->transcript;
  auto fresh = project::quick_timeline(path, *length, std::move(*transcript));
  project::Timeline timeline = fresh;
  if (stored) {
    // What the review does not work out anew (tracks, graphics, layout
    // changes, bubble segments, clicks) stays as the user left it.
    timeline = *stored;
    timeline.duration_ms = fresh.duration_ms;
    timeline.transcript = fresh.transcript;
    timeline.trim_start_ms = fresh.trim_start_ms;
    timeline.trim_end_ms = fresh.trim_end_ms;
    timeline.clips = fresh.clips;
    if (timeline.tracks.empty()) timeline.tracks = fresh.tracks;
    auto clips = project::effective_clips(*stored);
    std::erase_if(clips, [&](const project::TimelineClip& c) { return !project::validate_clip(c, *length); });
    if (!clips.empty()) CORV_TRY(project::set_timeline_clips(timeline, std::move(clips)));
  }
  if (held->can_change()) CORV_TRY(project::write_take_timeline(path, timeline));
  held.reset();

  (void)project::note_take_recovery(library_folder, "edit", path);

  TakeReview review{*length, timeline.trim_start_ms, timeline.trim_end_ms, timeline.clips, timeline.transcript};
  if (review.clips.empty()) {
    review.trim_start_ms = 0;
    review.trim_end_ms = *length;
  }
  return review;
}

}  // namespace corv::desktop
