/*
 * Runs the studio's commands against the project folder that the session holds as open. Most
 * commands load the timeline, make one edit with the project library and save it before answering
 * with JSON. Click edits go through change_clicks, which also brings motion.json in line with the
 * clicks. Bubble edits go through change_bubbles, which first needs separate screen and camera
 * tracks (bubble_edit_error). Motion commands work on the stored motion document when it loads,
 * else on one built from the clicks. Poster, frame-size and mix commands run ffmpeg or a probe on
 * the screen track's file.
 */
#include "corv/studio/studio_project.hpp"
#include "corv/base/text.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "corv/base/base64.hpp"
#include "corv/base/fs.hpp"
#include "corv/base/try.hpp"
#include "corv/export/bubble_mix_render.hpp"
#include "corv/studio/camera_bubbles.hpp"
#include "corv/export/clip_export.hpp"
#include "corv/export/ffmpeg_runner.hpp"
#include "corv/media/media_probe.hpp"
#include "corv/project/bubbles.hpp"
#include "corv/project/click_zooms.hpp"
#include "corv/project/motion_presets.hpp"
#include "corv/project/project.hpp"
#include "corv/session/app_session.hpp"

namespace corv::shell {
namespace {

using project::Timeline;

// Name of the motion document inside the project folder, read by working_spec and written by
// refresh_project_motion and studio_motion_apply.
constexpr std::string_view kMotionFile = "motion.json";

// This message is what the commands report when nothing is open, and the tests compare it word for
// word.
std::expected<std::filesystem::path, std::string> open_project_folder(AppSession& session) {
  auto folder = session.capturing.open_project.copy();
  if (!folder) return std::unexpected(std::string("no project is open"));
  return std::move(*folder);
}

// Reads the open project, runs one change of its clicks and saves it with
// its motion document; a change that fails writes nothing.
template <class Change>
std::expected<json::Value, std::string> change_clicks(AppSession& session, Change&& change) {
  // Every edit works on this in-memory copy, so an early return from CORV_TRY leaves the files as
  // they were.
  auto open = CORV_TRY(open_project_access(session));
  CORV_TRY(change(open.timeline.events));
  // The timeline is written before the motion document is reconciled with the new clicks.
  return refresh_project_motion(open.folder, open.timeline);
}

// Reads the open project, checks that it can carry a bubble, runs one change
// of its segments and saves the timeline.
template <class Change>
std::expected<json::Value, std::string> change_bubbles(AppSession& session, Change&& change) {
  auto open = CORV_TRY(open_project_access(session));
  // Only the error of bubble_edit_error matters here; its pair of tracks is dropped.
  CORV_TRY(bubble_edit_error(open.timeline.tracks));
  CORV_TRY(change(open.timeline.bubbles));
  return save_project_timeline(open.folder, open.timeline);
}

// The display a screen track was recorded from: the number after the last
// "-" of its id ("screen-2"), else display 1.
std::uint32_t display_of(std::string_view track_id) {
  // The last dash is the one used, so "screen-2" gives "2"; an id with no dash is parsed whole.
  auto dash = track_id.rfind('-');
  std::string_view digits = dash == std::string_view::npos ? track_id : track_id.substr(dash + 1);
  // std::from_chars rejects a leading '+', so it is stripped first: "screen-+3" gives 3.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint32_t display = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), display);
  // An empty, non-numeric, out-of-range or partly numeric tail ("screen-2a") falls back to display
  // 1, while "screen-0" still gives 0.
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return 1;
  return display;
}

// Nothing is saved here, and a motion.json that fails to load (the test writes "not json") is
// replaced in memory by a spec built from the clicks.
project::MotionSpec working_spec(const OpenProject& open) {
  auto stored = project::load_motion_spec(open.folder / kMotionFile);
  return stored ? std::move(*stored) : project::motion_spec_from_clicks(open.timeline.events);
}

}  // namespace

// Load errors become text through format_project_error; a folder with no timeline gives a message
// starting "io: ".
std::expected<OpenProject, std::string> open_project_access(AppSession& session) {
  auto folder = CORV_TRY(open_project_folder(session));
  auto timeline = project::load_timeline(folder);
  if (!timeline) return std::unexpected(project::format_project_error(timeline.error()));
  return OpenProject{std::move(folder), std::move(*timeline)};
}

// Returns the first screen or display track and the first camera track. The error comes back when
// either is missing, as in a Quick take whose only track is "video".
std::expected<std::pair<project::TimelineTrack, project::TimelineTrack>, std::string> bubble_edit_error(
    std::span<const project::TimelineTrack> tracks) {
  auto screen = std::ranges::find_if(tracks, [](const auto& t) { return t.kind == "screen" || t.kind == "display"; });
  auto camera = std::ranges::find_if(tracks, [](const auto& t) { return t.kind == "camera"; });
  if (screen == tracks.end() || camera == tracks.end())
    return std::unexpected(std::string("Move the bubble when the screen and the camera are separate tracks. A Quick "
                                       "take already has the bubble in the picture."));
  return std::pair{*screen, *camera};
}

// The answer is built from the same segments that were just written, so the caller sees what is
// stored.
std::expected<json::Value, std::string> save_project_timeline(const std::filesystem::path& folder,
                                                              const Timeline& timeline) {
  if (auto saved = project::save_timeline(folder, timeline); !saved)
    return std::unexpected(project::format_project_error(saved.error()));
  return project::bubble_segments_json(timeline.bubbles);
}

// Returns without change or save when segments already exist, when the tracks are not separate, or
// when no segment can be seeded.
void seed_timeline_bubble(const std::filesystem::path& data_folder, const std::filesystem::path& folder,
                          Timeline& timeline) {
  if (!timeline.bubbles.empty()) return;
  auto tracks = bubble_edit_error(timeline.tracks);
  if (!tracks) return;
  // The screen track's id picks the display whose stored camera bubble is used, so "screen-2"
  // takes display 2's settings.
  auto bubble = desktop::resolve_camera_bubble(data_folder, folder, display_of(tracks->first.id));
  auto segment = project::seed_bubble_segment(bubble.shape, bubble.x, bubble.y, bubble.size, timeline.duration_ms);
  if (!segment) return;
  // seed_bubble_segment takes only shape, position, size and length, so border, mirror and hidden
  // are copied on afterwards.
  segment->border = bubble.border;
  segment->mirror = bubble.mirror;
  segment->hidden = bubble.hidden;
  timeline.bubbles = {std::move(*segment)};
}

// Saves first, then loads or rebuilds motion.json from the events; the tests show its instances
// follow which clicks zoom.
std::expected<json::Value, std::string> refresh_project_motion(const std::filesystem::path& folder,
                                                               const Timeline& timeline) {
  if (auto saved = project::save_timeline(folder, timeline); !saved)
    return std::unexpected(project::format_project_error(saved.error()));
  CORV_TRY(project::load_or_build_motion_spec(folder / kMotionFile, timeline.events));
  return project::click_events_json(timeline.events);
}

// ---------------------------------------------------------------- zooms

std::optional<Timeline> studio_timeline(AppSession& session) {
  // Unlike the other readers, this gives no reason: no open project and an unreadable timeline
  // both yield nullopt.
  auto folder = session.capturing.open_project.copy();
  if (!folder) return std::nullopt;
  auto timeline = project::load_timeline(*folder);
  if (!timeline) return std::nullopt;
  return std::move(*timeline);
}

std::expected<json::Value, std::string> studio_set_zoom(AppSession& session, const std::vector<std::string>& ids,
                                                        bool enabled) {
  // Ids are passed on unchecked; set_clicks_zoom rejects empty lists, unknown ids and key markers.
  return change_clicks(session, [&](auto& events) { return project::set_clicks_zoom(events, ids, enabled); });
}

std::expected<json::Value, std::string> studio_zoom_kind(AppSession& session, const std::string& kind) {
  return change_clicks(session, [&](auto& events) { return project::select_clicks(events, kind); });
}

std::expected<json::Value, std::string> studio_suggest_zooms(AppSession& session, const std::string& preset) {
  return change_clicks(session, [&](auto& events) { return project::zoom_preset_clicks(events, preset); });
}

std::expected<json::Value, std::string> studio_set_zoom_length(AppSession& session, const std::string& id,
                                                               std::uint64_t duration_ms, const std::string& easing) {
  return change_clicks(session,
                       [&](auto& events) { return project::set_click_zoom_length(events, id, duration_ms, easing); });
}

std::expected<json::Value, std::string> studio_set_selection_zoom_length(AppSession& session,
                                                                         const std::vector<std::string>& ids,
                                                                         std::uint64_t duration_ms,
                                                                         const std::string& easing) {
  return change_clicks(
      session, [&](auto& events) { return project::set_selection_zoom_length(events, ids, duration_ms, easing); });
}

// ---------------------------------------------------------------- bubbles and layout

std::expected<json::Value, std::string> studio_set_bubble(AppSession& session, const std::string& id, double x,
                                                          double y, double size, const std::string& shape) {
  return change_bubbles(session,
                        [&](auto& bubbles) { return project::set_bubble_segment(bubbles, id, x, y, size, shape); });
}

std::expected<json::Value, std::string> studio_apply_bubble(AppSession& session, const std::string& id) {
  return change_bubbles(session, [&](auto& bubbles) { return project::apply_bubble_to_all_segments(bubbles, id); });
}

std::expected<json::Value, std::string> studio_reset_bubble(AppSession& session, const std::string& id) {
  return change_bubbles(session, [&](auto& bubbles) { return project::reset_bubble_segment(bubbles, id); });
}

std::expected<json::Value, std::string> studio_split_bubble(AppSession& session, const std::string& id) {
  std::string created;
  // change_bubbles answers only with the segments, so the new segment's id leaves the lambda
  // through the captured string.
  auto split = [&](auto& segments) -> std::expected<void, std::string> {
    created = CORV_TRY(project::split_bubble_segment(segments, id));
    return {};
  };
  auto bubbles = CORV_TRY(change_bubbles(session, split));
  // Answer shape: {"bubbles": [...], "created": "bubble-2"}.
  return json::Value(json::Value::Object{{"bubbles", std::move(bubbles)}, {"created", json::Value(created)}});
}

std::expected<json::Value, std::string> studio_seed_bubble(AppSession& session) {
  auto open = CORV_TRY(open_project_access(session));
  // Checked here so the separate-tracks message reaches the caller; seed_timeline_bubble itself
  // returns silently.
  CORV_TRY(bubble_edit_error(open.timeline.tracks));
  seed_timeline_bubble(session.paths.data_folder, open.folder, open.timeline);
  // With separate tracks, still having no segment means seed_bubble_segment refused this timeline;
  // existing segments are saved unchanged.
  if (open.timeline.bubbles.empty()) return std::unexpected(std::string("could not place a bubble on this timeline"));
  return save_project_timeline(open.folder, open.timeline);
}

std::expected<std::string, std::string> studio_span_poster(AppSession& session, const std::string& id) {
  auto open = CORV_TRY(open_project_access(session));
  // The segment is looked up before the tracks are checked, so an unknown id is reported even on a
  // Quick take.
  auto segment = std::ranges::find(open.timeline.bubbles, id, &project::BubbleSegment::id);
  if (segment == open.timeline.bubbles.end()) return std::unexpected("unknown bubble segment " + text::quoted_input(id));
  auto [screen, camera] = CORV_TRY(bubble_edit_error(open.timeline.tracks));

  // slugify appends, so the name starts empty: "seg one/two" at 1500 ms becomes
  // posters/seg-one-two-1500.jpg.
  std::string name;
  slugify(segment->id, name);
  auto folder = open.folder / "posters";
  auto poster = folder / fmt::format("{}-{}.jpg", name, segment->start_ms);
  CORV_TRY(create_folders(folder));
  // -ss before -i seeks the input; 1500 ms is written "1.500". One frame at JPEG quality 3 is
  // taken, and -y overwrites an earlier poster.
  auto ran = CORV_TRY(desktop::run_ffmpeg_child(
      session.tools.ffmpeg,
      {"-y", "-hide_banner", "-loglevel", "error", "-ss",
       fmt::format("{:.3f}", static_cast<double>(segment->start_ms) / 1000.0), "-i",
       desktop::ffmpeg_input_arg(screen.path), "-frames:v", "1", "-q:v", "3", desktop::ffmpeg_input_arg(poster)}));
  // Both the exit status and the file are checked; the error_code form of is_regular_file does not
  // throw.
  std::error_code ec;
  if (!ran.success() || !std::filesystem::is_regular_file(poster, ec))
    return std::unexpected(desktop::ffmpeg_error_text(ran.err));
  auto bytes = CORV_TRY(read_file(poster));
  // The JPEG bytes go back as base64 text.
  return encode_base64(bytes);
}

std::expected<json::Value, std::string> studio_screen_frame(AppSession& session) {
  auto open = CORV_TRY(open_project_access(session));
  auto [screen, camera] = CORV_TRY(bubble_edit_error(open.timeline.tracks));
  // The screen recording's pixel size, answered as {"height":240,"width":320} for a 320 by 240
  // file.
  auto size = CORV_TRY(desktop::probe_video_size(screen.path));
  return json::Value(json::Value::Object{{"height", json::Value::from_u64(size.height)},
                                         {"width", json::Value::from_u64(size.width)}});
}

// Having no open project is not an error here and gives an empty optional; an unreadable
// project.json is.
std::expected<std::optional<ProjectLayoutAnswer>, std::string> open_project_layout(AppSession& session) {
  auto folder = session.capturing.open_project.copy();
  if (!folder) return std::optional<ProjectLayoutAnswer>{};
  auto project = project::load_project(*folder);
  if (!project) return std::unexpected(project::format_project_error(project.error()));
  return std::optional<ProjectLayoutAnswer>{ProjectLayoutAnswer{project->layout, project->regions}};
}

// ---------------------------------------------------------------- motion and mix

std::expected<project::MotionSpec, std::string> studio_motion_spec(AppSession& session) {
  auto open = CORV_TRY(open_project_access(session));
  // Unlike working_spec, this path goes through load_or_build_motion_spec, which the tests show
  // leaves the built spec saved.
  return project::load_or_build_motion_spec(open.folder / kMotionFile, open.timeline.events);
}

std::expected<json::Value, std::string> studio_motion_apply(AppSession& session, const std::string& preset,
                                                            const std::string& id) {
  auto open = CORV_TRY(open_project_access(session));
  // The preset edits both the events and the spec. If it fails, neither file is written, and a
  // damaged motion.json stays as it was.
  auto spec = working_spec(open);
  CORV_TRY(project::apply_motion_preset(open.timeline.events, spec, preset, id));
  // The timeline is saved before the motion document.
  if (auto saved = project::save_timeline(open.folder, open.timeline); !saved)
    return std::unexpected(project::format_project_error(saved.error()));
  CORV_TRY(project::save_motion_spec(open.folder / kMotionFile, spec));
  return project::click_events_json(open.timeline.events);
}

std::expected<std::vector<project::MotionFrame>, std::string> studio_motion_contact(AppSession& session,
                                                                                    const std::string& format,
                                                                                    std::uint32_t width,
                                                                                    std::uint32_t height) {
  auto open = CORV_TRY(open_project_access(session));
  auto spec = working_spec(open);
  // Width and height are raised to at least 2, so 0 by 1 is evaluated as 2 by 2.
  width = std::max(width, 2u);
  height = std::max(height, 2u);
  auto frames = CORV_TRY(project::build_motion_review_frames(open.timeline.events, spec, format, width, height));
  // Frames are built first, so a bad format writes no contact sheet.
  CORV_TRY(project::write_motion_contact_sheet(open.folder / "contact-sheet", frames, width, height));
  return frames;
}

std::expected<std::string, std::string> studio_export_mix(AppSession& session) {
  auto open = CORV_TRY(open_project_access(session));
  auto [screen, camera] = CORV_TRY(bubble_edit_error(open.timeline.tracks));
  // The mix needs at least one bubble segment to place the camera.
  if (open.timeline.bubbles.empty()) return std::unexpected(std::string("there is no bubble segment on this timeline"));
  std::vector<std::filesystem::path> microphones;
  // microphone_track_paths returns views into open.timeline.tracks, so they are turned into paths
  // while open is still alive.
  for (auto path : microphone_track_paths(open.timeline.tracks)) microphones.emplace_back(path);
  auto spec = working_spec(open);
  // The spec is synced only in memory, and the project's motion.json is left unwritten.
  project::sync_motion_with_clicks(spec, open.timeline.events);
  auto output = open.folder / "bubble-mix.mp4";
  CORV_TRY(desktop::render_bubble_mix(screen.path, camera.path, microphones, open.timeline.bubbles,
                                      open.timeline.events, spec, open.timeline.duration_ms, output,
                                      session.tools.ffmpeg));
  // The path of the rendered bubble-mix.mp4 in the project folder.
  return output.string();
}

namespace {

// A fixed ASCII test, so the result does not depend on the C locale as std::isalnum can.
bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Appends to out. Each character from take_chars, which may span several bytes, becomes exactly
// one output char: a single ASCII letter or digit is kept, anything else becomes '-'. So "café"
// gives "caf-", and nothing is trimmed.
void slugify(std::string_view text, std::string& out) {
  while (!text.empty()) {
    std::string_view ch = text::take_chars(text, 1);
    out += ch.size() == 1 && is_ascii_alnum(ch[0]) ? ch[0] : '-';
    text.remove_prefix(ch.size());
  }
}

// The kind must equal "microphone" exactly ("Microphone" is skipped), and empty paths are kept.
// The views borrow the tracks' strings and are valid only while those tracks live unchanged.
std::vector<std::string_view> microphone_track_paths(std::span<const project::TimelineTrack> tracks) {
  std::vector<std::string_view> out;
  for (const auto& track : tracks)
    if (track.kind == "microphone") out.emplace_back(track.path);
  return out;
}

}  // namespace corv::shell
