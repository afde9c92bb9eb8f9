/*
 * Starts and stops a project session, which records several sources as separate tracks into a
 * "session-{unix ms}" folder of the library, and serves the open session's people, layout changes
 * and face still. A start holds the session gate and, under the live-stream lock, refuses while a
 * stream, a take or another session runs. It then marks the preview stopped, lays a live camera
 * bubble when asked, starts the tracks and saves the project; open_project and project_session are
 * set only at the end. A stop empties project_session, writes the manifest, builds and saves the
 * timeline, and restarts the preview whether it succeeds or fails. The other commands read and
 * rewrite the project file of the open project.
 */
#include "corv/studio/project_sessions.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "corv/base/base64.hpp"
#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/capture/layout.hpp"
#include "corv/capture/live_bubble.hpp"
#include "corv/capture/project_session.hpp"
#include "corv/studio/camera_bubbles.hpp"
#include "corv/studio/session_folder.hpp"
#include "corv/publish/share_session.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/project/brand_kit.hpp"
#include "corv/project/camera_region.hpp"
#include "corv/project/project.hpp"
#include "corv/project/timeline_builders.hpp"
#include "corv/project/transcription.hpp"
#include "corv/studio/preview_restart.hpp"
#include "corv/studio/studio_state.hpp"

namespace corv::shell {
namespace {

namespace fs = std::filesystem;
using desktop::StudioState;

// Used as the timeline length when no track's duration can be read.
constexpr std::uint64_t kUnknownTakeLength = 15000;

std::expected<std::uint64_t, std::string> unix_ms_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock before 1970 is answered as an error instead of being cast to an unsigned value.
  if (since.count() < 0) return std::unexpected(std::string("the system clock is set before 1970"));
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::optional<fs::path> open_project_folder(AppSession& session) { return session.capturing.open_project.copy(); }

// A source is a camera by kind or by having a camera index, and a screen by a display id or a
// "screen" or "display" kind, so one source may be both.
bool is_camera(const ChosenSource& s) { return s.kind == "camera" || s.camera_index.has_value(); }
bool is_screen(const ChosenSource& s) { return s.display_id.has_value() || s.kind == "screen" || s.kind == "display"; }

// The session's live bubble, when the sources lay a camera over a screen.
void setup_session_bubble(AppSession& session, const std::vector<ChosenSource>& sources, const fs::path& output) {
  // A bubble needs at least one camera and one screen among the sources; otherwise any running
  // bubble is finished.
  if (std::ranges::none_of(sources, is_camera) || std::ranges::none_of(sources, is_screen)) {
    (void)capture::finish_live_bubble(0);
    return;
  }
  std::optional<std::uint32_t> source_display;
  // The first source with a nonzero display id names the display; a zero or missing id is passed
  // over.
  for (const auto& s : sources)
    if (s.display_id.value_or(0) != 0) {
      source_display = s.display_id;
      break;
    }
  auto display = capture::pick_bubble_display(source_display, auto_display_id(*session.capture));
  // The look is resolved for the session folder, which is the output's parent, and for the picked
  // display, or display 1 when none was picked.
  auto look = desktop::resolve_camera_bubble(session.paths.data_folder, output.parent_path(), display.value_or(1));
  capture::LiveBubbleStart start;
  start.shape = look.shape;
  start.take_file = output;
  start.cutout_quality = look.cutout_quality;
  start.bubble_file = desktop::camera_bubbles_path(session.paths.data_folder);
  start.display = display;
  start.x = look.x;
  start.y = look.y;
  start.size = look.size;
  start.mirror = look.mirror;
  start.border = look.border;
  start.hidden = look.hidden;
  // Asks the bubble to show its notice, whose result is dropped below.
  start.notice = true;
  (void)capture::start_live_bubble(start);  // the notice is not shown here
}

std::vector<capture::IsoSource> iso_sources_from_chosen(const std::vector<ChosenSource>& chosen) {
  std::vector<capture::IsoSource> out;
  // The sources go through chosen_source_rows so each track gets that row's id, kind, label,
  // camera index and display id.
  for (const auto& row : chosen_source_rows(chosen))
    out.push_back(capture::IsoSource{row.id, row.kind, row.label, row.camera_index, row.display_id});
  return out;
}

// What a start that got past its checks does when it fails: it no longer
// holds the live-stream slot (the preview restart may take it) but still
// holds the session gate.
std::expected<void, std::string> abort_session_start(AppSession& session, std::string error) {
  (void)capture::finish_live_bubble(0);
  (void)restart_preview_now(session);
  // The error comes back only after the bubble is finished and the preview restarted; the
  // restart's own result is dropped.
  return std::unexpected(std::move(error));
}

std::string format(const project::ProjectError& error) { return project::format_project_error(error); }

void write_transcript(const fs::path& folder, const project::TranscriptStatus& transcript) {
  (void)write_file_atomic(folder / "transcript.json", json::to_pretty(transcript));  // a companion file
}

std::vector<PersonRow> people_rows(const fs::path& folder, const std::vector<project::Person>& people) {
  // Faces are read relative to the session folder. An unreadable face becomes an empty face text
  // in session_people_rows.
  return session_people_rows(people, [&](const std::string& face_path) {
    return desktop::read_face_picture(folder, face_path);
  });
}

}  // namespace

std::string session_project_name(std::string_view purpose) {
  // Only an empty purpose gives the name "Session".
  if (purpose.empty()) return "Session";
  // Only the first line is used, without a trailing carriage return: "Demo\r\nnotes" gives "Demo".
  // A first line of spaces alone gives an empty name.
  std::string_view line = purpose.substr(0, purpose.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(text::trim(line));
}

std::expected<void, std::string> start_iso_session(AppSession& session, const SessionStartRequest& request) {
  auto category = desktop::trim_optional_text(request.category_id);
  // These refusals come before the gate is taken and change no state.
  if (!category) return std::unexpected(std::string("choose a category before recording a project"));
  if (request.sources.empty()) return std::unexpected(std::string("choose at least one source"));
  // The studio file is taken in before the gate is held.
  take_in_studio_file(session);

  // The gate comes first: a failed start cleans up holding the gate alone,
  // and its preview restart may take the live-stream slot.
  std::unique_lock gate(session.capturing.session_gate);
  std::optional<std::string> failed;  // set once the preview was marked stopped
  // The checks and the whole start run while the live-stream slot is held.
  auto checked = session.live_stream.with([&](const std::shared_ptr<StreamHandle>& stream)
                                              -> std::expected<void, std::string> {
    if (stream) return std::unexpected(std::string("Stop the live stream before recording a project."));
    // A running take and a running project session each refuse a new start with their own text.
    auto activity = session.capturing.activity();
    if (activity == CaptureActivity::Take)
      return std::unexpected(std::string("Stop Quick capture before recording a project."));
    if (activity == CaptureActivity::ProjectSession)
      return std::unexpected(std::string("A project recording is already running."));
    (void)desktop::ensure_default_recording_folder(session.paths.home);
    // The default recording folder is created if it can be, but the library folder must then exist
    // and pass the recording-folder check.
    auto library = CORV_TRY(session_library_folder(session));
    CORV_TRY(desktop::check_recording_folder(library));
    capture::LayoutText layout(request.layout.value_or(project::default_layout_name()));
    // The layout defaults to the project's default name and must be one capture knows. An unknown
    // layout is refused before the preview is touched.
    if (!layout.kind()) return std::unexpected("unknown layout: " + text::quoted_input(layout.text()));

    // From here on, a failure does not return an error from the lambda. fail stores it, and the
    // cleanup runs after the live-stream slot is released, because abort_session_start restarts
    // the preview, which may take that slot.
    mark_preview_stopped(session);
    auto fail = [&](std::string error) -> std::expected<void, std::string> {
      failed = std::move(error);
      return {};
    };
    bool overlay = session.capturing.studio.with([](const StudioState& s) { return s.camera_overlay; });
    auto started = unix_ms_now();
    if (!started) return fail(started.error());
    // The folder is named from the start time: a start at 42 ms gives "session-42".
    fs::path folder = library / ("session-" + std::to_string(*started));
    // With the studio's camera overlay on, the session may get a live bubble over "session.mp4";
    // with it off, any running bubble is finished.
    if (overlay) setup_session_bubble(session, request.sources, folder / "session.mp4");
    else (void)capture::finish_live_bubble(0);

    auto [exclude_apps, long_edge] = session.capturing.studio.with(
        [](const StudioState& s) { return std::pair{s.exclude_apps, s.output_long_edge}; });
    // Each chosen source becomes a track, recorded with the studio's excluded apps and output long
    // edge.
    auto running = capture::capture_iso_tracks(*session.capture, folder, iso_sources_from_chosen(request.sources),
                                               exclude_apps, long_edge);
    if (!running) return fail(capture::format_capture_error(running.error()));

    project::Project document;
    // The project id is the folder name, and its single person is the host with no face yet.
    document.id = folder.filename().string();
    document.name = session_project_name(request.purpose);
    document.purpose = request.purpose;
    document.brand_kit = project::default_brand_kit();
    document.people = {project::Person{"host", request.host, request.role, ""}};
    document.category_id = *category;
    document.layout = layout.text();
    document.layout_changes = {project::LayoutChange{0, layout.text()}};
    // A fresh clock read is the start stamp, or the folder's stamp when that read fails. Layout
    // change times are measured from it.
    document.started_unix_ms = unix_ms_now().value_or(*started);
    document.regions = request.regions.value_or(std::vector<project::PlacedRegion>{});
    // The studio takes the session's layout, second camera and regions, so the preview shows what
    // the session records.
    session.capturing.studio.with([&](StudioState& s) {
      s.layout = std::move(layout);
      s.camera_b_index = request.camera_b_index;
      s.regions.clear();
      for (const auto& r : document.regions) s.regions.push_back(capture::NormRect{r.x, r.y, r.width, r.height});
    });
    // If the project cannot be saved, the session is not registered and the start goes through the
    // failure path.
    if (auto saved = project::save_project(folder, document); !saved) return fail(format(saved.error()));

    // The open project and the running session are set last, so they only ever name a fully
    // started session.
    session.capturing.open_project.set(folder);
    session.capturing.project_session.set(std::move(*running));
    return {};
  });
  // A refusal is answered as it is, without cleanup. A failure that happened after the preview was
  // stopped goes through abort_session_start.
  if (!checked) return checked;
  if (failed) return abort_session_start(session, std::move(*failed));
  return {};
}

std::expected<project::Timeline, std::string> stop_iso_session(AppSession& session) {
  std::lock_guard gate(session.capturing.session_gate);
  // The running session is moved out under its lock, so a second stop finds the slot empty and
  // answers "no session is recording" without restarting the preview.
  auto running = session.capturing.project_session.with([](std::optional<capture::ProjectSession>& slot) {
    auto taken = std::move(slot);
    slot.reset();
    return taken;
  });
  if (!running) return std::unexpected(std::string("no session is recording"));
  // Writing the manifest stops the tracks; if it fails, the bubble is finished and the preview
  // restarted before the error is answered.
  auto stopped = capture::write_session_manifest(std::move(*running));
  if (!stopped) {
    (void)capture::finish_live_bubble(0);
    (void)restart_preview_now(session);
    return std::unexpected(capture::format_capture_error(stopped.error()));
  }
  // Each later failure restarts the preview before answering.
  auto restart_and = [&](std::string error) -> std::expected<project::Timeline, std::string> {
    (void)restart_preview_now(session);
    return std::unexpected(std::move(error));
  };
  auto folder = open_project_folder(session);
  // The session's folder comes from the open project, which the start set.
  if (!folder) return restart_and("session directory is missing");
  auto loaded = project::load_project(*folder);
  if (!loaded) return restart_and(format(loaded.error()));
  project::Project document = std::move(*loaded);

  auto tracks = timeline_tracks_from_session(stopped->tracks);
  // The length is the longest track's duration, or kUnknownTakeLength when none can be read.
  std::uint64_t length = desktop::longest_track_duration(tracks, session.tools.ffmpeg).value_or(kUnknownTakeLength);
  project::Timeline timeline = project::session_timeline(document.purpose, tracks, document.people, length);
  timeline.layout = document.layout;
  timeline.layout_changes = document.layout_changes;
  timeline.events = std::move(stopped->events);
  // The transcript status records that the transcriber, found on the search path or not, gave no
  // words.
  auto whisper = desktop::find_whisper_on_path(session.tools.transcribers.search_path);
  timeline.transcript =
      project::transcriber_gave_no_words(whisper ? std::optional<std::string_view>(*whisper) : std::nullopt);
  // Bubble segments come from finishing the live bubble at the session's length. Without any, a
  // camera track region is set on the timeline instead.
  if (auto segments = capture::finish_live_bubble(length); !segments.empty())
    timeline.bubbles = std::move(segments);
  else
    desktop::camera_track_region(session.paths.data_folder, *folder, timeline);
  // A face still is grabbed from the tracks into the people before both files are saved.
  desktop::grab_face_still(*folder, document.people, timeline.tracks, session.tools.ffmpeg);

  // Only the timeline save must succeed. The camera region, project and transcript writes may fail
  // without changing the answer.
  if (auto saved = project::save_timeline(*folder, timeline); !saved) return restart_and(format(saved.error()));
  if (auto region = project::camera_region_from_last_segment(timeline.bubbles))
    (void)project::save_camera_region(*folder, *region);  // the next take starts from it when it could be kept
  (void)project::save_project(*folder, document);         // the face still is a convenience
  write_transcript(*folder, timeline.transcript);
  (void)restart_preview_now(session);
  // The preview is restarted before the timeline is answered.
  return timeline;
}

std::expected<std::vector<PersonRow>, std::string> session_people(AppSession& session) {
  auto folder = open_project_folder(session);
  // With no open project the answer is an empty list, not an error.
  if (!folder) return std::vector<PersonRow>{};
  auto document = project::load_project(*folder);
  if (!document) return std::unexpected(format(document.error()));
  return people_rows(*folder, document->people);
}

std::expected<void, std::string> set_session_layout(AppSession& session, const capture::LayoutText& layout) {
  // The layout is checked before any file is read.
  if (!layout.kind()) return std::unexpected("unknown layout: " + text::quoted_input(layout.text()));
  auto folder = open_project_folder(session);
  if (!folder) return std::unexpected(std::string("no project session is open"));
  auto document = project::load_project(*folder);
  if (!document) return std::unexpected(format(document.error()));
  auto now = CORV_TRY(unix_ms_now());
  // The change time counts from the session's start and is clamped at 0: a start at 1000 and a now
  // of 4500 give 3500, and a clock behind the start gives 0.
  std::uint64_t at = now > document->started_unix_ms ? now - document->started_unix_ms : 0;
  document->layout = layout.text();
  // Changes are appended, so the project keeps every switch along with the current layout.
  document->layout_changes.push_back(project::LayoutChange{at, layout.text()});
  if (auto saved = project::save_project(*folder, *document); !saved) return std::unexpected(format(saved.error()));
  return {};
}

std::expected<std::vector<PersonRow>, std::string> refresh_session_face(AppSession& session) {
  auto folder = open_project_folder(session);
  if (!folder) return std::unexpected(std::string("no project session is open"));
  auto document = project::load_project(*folder);
  if (!document) return std::unexpected(format(document.error()));
  auto timeline = project::load_timeline(*folder);
  if (!timeline) return std::unexpected(format(timeline.error()));
  // The face still is grabbed again from the saved timeline's tracks, and the people are rewritten
  // with it.
  desktop::grab_face_still(*folder, document->people, timeline->tracks, session.tools.ffmpeg);
  if (auto saved = project::save_project(*folder, *document); !saved) return std::unexpected(format(saved.error()));
  return people_rows(*folder, document->people);
}

std::vector<PersonRow> session_people_rows(std::span<const project::Person> people, const FaceReader& read_face) {
  std::vector<PersonRow> out;
  out.reserve(people.size());
  for (const auto& person : people) {
    // Each face's bytes become base64 text, and a face that cannot be read becomes an empty text.
    auto bytes = read_face(person.face_path);
    out.push_back(PersonRow{person.id, person.name, person.role, person.face_path,
                            bytes ? encode_base64(*bytes) : std::string()});
  }
  return out;
}

SessionSource session_source_row(std::string kind, std::string label, std::optional<std::uint32_t> display_id,
                                 std::optional<std::uint32_t> camera_index) {
  // The number in the id is the camera index, else the display id, else 0: camera 2 gives
  // "camera-2", and a display 3 with no camera gives "display-3" for kind "display".
  const std::uint32_t n = camera_index.value_or(display_id.value_or(0));
  std::string id = fmt::format("{}-{}", kind, n);
  return SessionSource{std::move(id), std::move(kind), std::move(label), camera_index, display_id};
}

}  // namespace corv::shell
