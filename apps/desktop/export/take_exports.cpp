/*
 * Handles the page's export and edit requests for one take: rendering its clips into its export,
 * keeping clips as its edit, editing click zooms, and reading or refreshing its motion document.
 * Requests check that the take is on disk, then validate clips against the length from
 * `probe_media_duration` (0 when unknown). Renders go through `render_edit` with the take's
 * recorded click events, and sidecar changes are written under `lock_take_timeline`. Zoom edits
 * write the changed events first and then refresh an existing motion document, so that motion
 * follows the clicks.
 */
#include "corv/export/take_exports.hpp"
#include "corv/base/text.hpp"

#include "corv/base/try.hpp"
#include "corv/export/clip_export.hpp"
#include "corv/editor/editor_take.hpp"
#include "corv/media/media_probe.hpp"
#include "corv/export/take_edits.hpp"
#include "corv/project/catalog_service.hpp"
#include "corv/project/click_zooms.hpp"
#include "corv/project/clip_rules.hpp"
#include "corv/project/edit_actions.hpp"
#include "corv/project/motion_presets.hpp"
#include "corv/project/take_sidecars.hpp"

namespace corv::desktop {
namespace {

// Answered both when the take has no readable timeline and, for zoom edits, when its event list is
// empty.
constexpr std::string_view kNoClicks = "this take has no recorded clicks";

// Zero when the duration cannot be probed; callers pass it to `validate_clips` and
// `take_edit_timeline`.
std::uint64_t take_length_ms(const std::filesystem::path& take, const std::string& ffmpeg) {
  return probe_media_duration(take, ffmpeg).value_or(0);
}

// True only for an entry of a "tracks" array whose "kind" is the string "video" and whose "hidden"
// is boolean true. A missing array, missing fields or other types count as not hidden:
// [{"kind":"video","hidden":false},{"kind":"audio","hidden":true}] gives false.
bool has_hidden_video_track(const json::Value& view) {
  const auto* tracks = view["tracks"].as_array();
  if (!tracks) return false;
  for (const auto& track : *tracks) {
    const auto* kind = track["kind"].as_string();
    const auto* hidden = track["hidden"].as_bool();
    if (kind && *kind == "video" && hidden && *hidden) return true;
  }
  return false;
}

}  // namespace

std::filesystem::path take_export_path(const std::filesystem::path& take) {
  return project::take_sidecar_path(take, "-export.mp4");
}

std::expected<void, std::string> render_take_edit(const std::filesystem::path& take,
                                                  std::span<const project::TimelineClip> clips,
                                                  const std::filesystem::path& output, const std::string& ffmpeg) {
  // The events are read when the render starts, so it draws whatever the sidecar holds then.
  auto events = project::load_take_click_events(take);
  return render_edit(take, clips, events, output, ffmpeg);
}

std::expected<std::string, std::string> export_take(const std::string& path,
                                                    const std::vector<project::TimelineClip>& clips,
                                                    const std::string& ffmpeg) {
  CORV_TRY(project::check_take_on_disk(path));
  auto length = take_length_ms(path, ffmpeg);
  // Clips are validated before anything renders, so a bad list leaves the earlier export in place.
  CORV_TRY(project::validate_clips(clips, length));
  auto output = take_export_path(path);
  CORV_TRY(render_take_edit(path, clips, output, ffmpeg));
  // The export stands even when its clips cannot be kept as the take's edit.
  if (auto held = project::lock_take_timeline(path)) {
    auto timeline = project::take_edit_timeline(path, length);
    if (project::set_timeline_clips(timeline, clips)) (void)project::write_take_timeline(path, timeline);
  }
  return output.string();
}

std::expected<std::string, std::string> export_editor(const std::filesystem::path& library_folder,
                                                      const std::string& path, const std::string& ffmpeg) {
  CORV_TRY(project::check_take_on_disk(path));
  auto view = CORV_TRY(editor_take_view(library_folder, path, ffmpeg));
  // Checked before the length is probed or the cuts are read.
  if (has_hidden_video_track(view))
    return std::unexpected(std::string("The video track is hidden. Show it before export."));
  auto length = take_length_ms(path, ffmpeg);
  // Any note from `editor_export_cuts` refuses the export with that note as its text.
  if (auto note = project::editor_export_cuts(path, length)) return std::unexpected(std::move(*note));
  const json::Value* listed = view.get("clips");
  // A view without "clips" is parsed as an empty `json::Value`; a parse failure is answered with
  // its text.
  auto clips = json::from_value<std::vector<project::TimelineClip>>(listed ? *listed : json::Value());
  if (!clips) return std::unexpected(clips.error().text());
  CORV_TRY(project::validate_clips(*clips, length));
  auto output = take_export_path(path);
  CORV_TRY(render_edit(path, *clips, project::load_take_click_events(path), output, ffmpeg));
  return output.string();
}

std::expected<void, std::string> save_take_clips(const std::filesystem::path& library_folder, const std::string& path,
                                                 const std::vector<project::TimelineClip>& clips,
                                                 const std::string& ffmpeg) {
  CORV_TRY(project::check_take_on_disk(path));
  auto length = take_length_ms(path, ffmpeg);
  {
    // The block ends the lock's lifetime before the catalog is touched, so the recovery step never
    // runs under the take's lock.
    auto held = CORV_TRY(project::lock_take_timeline(path));
    auto timeline = project::take_edit_timeline(path, length);
    // Clips that are refused return here, before anything is written.
    CORV_TRY(project::set_timeline_clips(timeline, clips));
    CORV_TRY(project::write_take_timeline(path, timeline));
  }
  // The edit is saved; a recovery offer left open only shows again later.
  (void)project::finish_take_recovery(library_folder, path);
  return {};
}

std::expected<std::vector<project::ClickEvent>, std::string> edit_take_zoom(
    const std::string& path, std::string_view operation, const std::optional<std::string>& id,
    std::optional<std::uint64_t> time_ms, std::optional<float> magnitude, std::optional<std::uint64_t> duration_ms,
    const std::optional<std::string>& easing) {
  CORV_TRY(project::check_take_on_disk(path));
  // Held until return: the lock spans the read, the change, the write and the motion refresh.
  auto held = CORV_TRY(project::lock_take_timeline(path));
  auto timeline = project::read_take_timeline(path);
  if (!timeline || timeline->events.empty()) return std::unexpected(std::string(kNoClicks));
  if (operation == "apply") {
    CORV_TRY(project::apply_click_zoom(timeline->events, id, time_ms, magnitude, duration_ms, easing));
  } else if (operation == "remove") {
    CORV_TRY(project::remove_click_zoom(timeline->events, id, time_ms));
  } else {
    // An unknown operation is refused after the read and before anything is written.
    return std::unexpected("unknown zoom edit " + text::quoted_input(operation) + ". Use apply or remove.");
  }
  CORV_TRY(project::write_take_timeline(path, *timeline));
  CORV_TRY(refresh_take_motion_file(path, timeline->events));
  // Answers the events exactly as they were written to the sidecar.
  return std::move(timeline->events);
}

std::expected<std::vector<project::ClickEvent>, std::string> apply_take_zoom(
    const std::string& path, const std::optional<std::string>& id, std::optional<std::uint64_t> time_ms,
    std::optional<float> magnitude, std::optional<std::uint64_t> duration_ms, const std::optional<std::string>& easing) {
  return edit_take_zoom(path, "apply", id, time_ms, magnitude, duration_ms, easing);
}

std::expected<std::vector<project::ClickEvent>, std::string> remove_take_zoom(const std::string& path,
                                                                              const std::optional<std::string>& id,
                                                                              std::optional<std::uint64_t> time_ms) {
  // A removal passes no magnitude, duration or easing.
  return edit_take_zoom(path, "remove", id, time_ms, std::nullopt, std::nullopt, std::nullopt);
}

std::expected<void, std::string> refresh_take_motion_file(const std::filesystem::path& take,
                                                          std::span<const project::ClickEvent> events) {
  auto file = project::motion_file_path(take);
  // An error while testing counts as absent, so nothing is created and the call succeeds.
  if (std::error_code ec; !std::filesystem::exists(file, ec)) return {};
  // Only a failure matters here; the spec that is built is dropped.
  CORV_TRY(project::load_or_build_motion_spec(file, events));
  return {};
}

std::expected<project::MotionSpec, std::string> take_motion_spec_for(const std::filesystem::path& take,
                                                                     std::span<const project::ClickEvent> events) {
  auto file = project::motion_file_path(take);
  if (std::error_code ec; std::filesystem::exists(file, ec))
    return project::load_or_build_motion_spec(file, events);
  // Without a document, `export_motion_spec` derives the motion and writes nothing, so the take
  // still has no motion file.
  return export_motion_spec(take, events);
}

std::expected<project::MotionSpec, std::string> take_motion_spec(const std::string& path) {
  CORV_TRY(project::check_take_on_disk(path));
  auto timeline = project::read_take_timeline(path);
  // Only a missing or unreadable timeline is refused here; an empty event list is passed on.
  if (!timeline) return std::unexpected(std::string(kNoClicks));
  return take_motion_spec_for(path, timeline->events);
}

}  // namespace corv::desktop
