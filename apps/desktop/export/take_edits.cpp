/*
 * Carries out the page's direct requests on one take's timeline sidecar: transcribing the take,
 * reading its click events, and replacing them. Each request first checks that the take is on
 * disk. Transcription writes its status under the take's timeline lock, and replacing events also
 * brings an existing motion document in step through `refresh_take_motion_file`.
 */
#include "corv/export/take_edits.hpp"

#include "corv/base/try.hpp"
#include "corv/media/media_probe.hpp"
#include "corv/export/take_exports.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/project/transcription.hpp"

namespace corv::desktop {

std::expected<project::TranscriptStatus, std::string> transcribe_take(const std::string& path,
                                                                     const project::TranscriberSetup& setup,
                                                                     const std::string& ffmpeg) {
  CORV_TRY(project::check_take_on_disk(path));
  auto status = project::transcribe_take_locally(path, setup);
  // A duration that cannot be probed is passed on as 0.
  auto length = probe_media_duration(path, ffmpeg).value_or(0);
  // The lock is taken only after the transcription has run, so it covers just the sidecar's read,
  // change and write.
  auto held = CORV_TRY(project::lock_take_timeline(path, LockUse::read));
  // In a folder that cannot be written the transcript is answered, not stored.
  if (!held.can_change()) return status;
  auto timeline = project::take_edit_timeline(path, length);
  timeline.transcript = status;
  CORV_TRY(project::write_take_timeline(path, timeline));
  return status;
}

std::expected<std::vector<project::ClickEvent>, std::string> take_click_events(const std::string& path) {
  CORV_TRY(project::check_take_on_disk(path));
  return project::load_take_click_events(path);
}

std::expected<std::vector<project::ClickEvent>, std::string> save_take_events(const std::string& path,
                                                                             const json::Value& events) {
  auto list = CORV_TRY(project::parse_click_events(events));
  CORV_TRY(project::check_take_on_disk(path));
  CORV_TRY(project::save_take_click_events(path, list));
  // The events are already stored when the motion document is refreshed, so a failure here answers
  // an error while the new events stay saved.
  CORV_TRY(refresh_take_motion_file(path, list));
  return list;
}

}  // namespace corv::desktop
