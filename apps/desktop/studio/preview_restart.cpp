/*
 * Restarts the studio's live preview from the stored studio picture and answers questions about
 * the preview and its screen source. restart_preview_now first clears the picked-source override
 * and the held start. Unless a take records, it then takes in the studio file, syncs the default
 * layout and drops a closed window. It settles a display from the catalog, the cached source
 * choice and the back-end listing, saves the picture and asks the back end for a preview. The
 * studio state, the preview flags and the source cache live in the session and are read or changed
 * through with() and set().
 */
#include "corv/studio/preview_restart.hpp"

#include <algorithm>

#include "corv/capture/live_bubble.hpp"
#include "corv/studio/camera_bubbles.hpp"
#include "corv/studio/frame_grabs.hpp"
#include "corv/studio/source_listing.hpp"
#include "corv/studio/studio_request.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/studio/studio_state.hpp"

namespace corv::shell {
namespace {

using desktop::StudioState;

using desktop::id_counts;

// The displays the studio catalog lists, and the display that carries the camera bubble.
struct CatalogDisplays {
  std::vector<std::uint32_t> displays;
  std::optional<std::uint32_t> bubble_display;
};

CatalogDisplays catalog_displays(AppSession& session) {
  auto library = session_library_folder(session);
  // A missing library folder or an unreadable catalog gives no displays and no bubble display. A
  // test expects a damaged catalog to give none.
  if (!library) return {};
  auto catalog = project::load_studio_catalog(*library);
  if (!catalog) return {};
  return {catalog->settings.displays, catalog->settings.bubble_display};
}

}  // namespace

void mark_preview_stopped(AppSession& session) { session.preview.running.set(false); }

void clear_preview_held(AppSession& session) { session.preview.outside_start_requested.set(false); }

void clear_preview_source_override(AppSession& session) { session.preview.picked_source.set(PickedSource{}); }

std::expected<void, std::string> restart_preview_now(AppSession& session) {
  clear_preview_source_override(session);
  clear_preview_held(session);
  // While a take records, the preview is only marked stopped: nothing is listed, saved or started.
  if (session.capturing.studio.with([](const StudioState& s) { return s.recording; })) {
    mark_preview_stopped(session);
    return {};
  }
  // The studio is brought up to date before its display and window are read below.
  take_in_studio_file(session);
  sync_default_layout(session);
  (void)drop_closed_window_source(session);

  auto catalog = catalog_displays(session);
  auto [display, window] =
      session.capturing.studio.with([](const StudioState& s) { return std::pair{s.display_id, s.window_id}; });
  // The listing check uses the display and window as read on the line before, not the later
  // picture snapshot.
  auto listed = check_display_listed(*session.capture, display, window, catalog.bubble_display);
  auto picture = session.capturing.studio.with(
      [&](const StudioState& s) { return desktop::snapshot_studio_picture(s, catalog.bubble_display); });

  // A picture that cannot become a request, such as an unknown scene, returns here. That happens
  // before the preview is marked stopped and before anything is saved.
  auto request = CORV_TRY(desktop::recording_request_from_picture("preview.mp4", picture, std::nullopt));
  // With neither a window nor a display, one is chosen from the catalog's displays. A test with
  // catalog displays 0, 5 and 7 and no listing expects 5.
  if (!id_counts(request.window_id) && !id_counts(request.display_id))
    request.display_id = desktop::choose_display_id(std::nullopt, std::nullopt, std::nullopt, catalog.displays);
  // If there is still no display, the cached choice for the screen scene may name one.
  if (!id_counts(request.display_id))
    if (auto shown = screen_capture_choice(session, request.display_id, request.window_id); id_counts(shown.display_id))
      request.display_id = shown.display_id;
  // With a listing and no window, the display is settled among the listed ids, the bubble display
  // and the automatic display. A test with display 9 unlisted, displays 1 and 2 listed and bubble
  // display 2 expects 2.
  if (listed && !id_counts(request.window_id))
    request.display_id = capture::choose_device_id(request.display_id, catalog.bubble_display, catalog.displays,
                                                   listed->ids, listed->auto_display_id);
  // The catalog's displays are merged into the request. In the no-listing test the request carries
  // 5 and 7.
  desktop::merge_display_ids(request, catalog.displays);

  // The settled display is written back to the studio only when no window is captured.
  if (!id_counts(request.window_id))
    session.capturing.studio.with([&](StudioState& s) { s.display_id = request.display_id; });
  // The preview restarts even when the picture cannot be stored; the failure
  // is answered after.
  auto stored = save_live_studio_picture(session, catalog.bubble_display, [&](StudioState& p) {
    // A display id that does not count is stored as none.
    p.display_id = id_counts(request.display_id) ? request.display_id : std::nullopt;
  });

  load_session_face_pixels(session, request);
  (void)capture::finish_live_bubble(0);  // a preview restart drops the running bubble's segments
  // The preview is marked stopped before the back end is asked for it, and marked running only
  // after.
  mark_preview_stopped(session);
  // A test asking for a long edge of 10000 expects 8192 in the preview request.
  capture::with_preview_long_edge(*session.capture, request, session.preview.long_edge.load());
  session.preview.running.set(true);
  return stored;
}

std::expected<void, std::string> restart_preview_command(AppSession& session) {
  return restart_preview_now(session);
}

std::expected<desktop::StudioState, std::string> studio_picture(AppSession& session) {
  CORV_TRY(session_library_folder(session));
  take_in_studio_file(session);
  auto bubble_display = catalog_displays(session).bubble_display;
  return session.capturing.studio.with(
      [&](const StudioState& s) { return desktop::snapshot_studio_picture(s, bubble_display); });
}

PreviewGrab current_preview_frame(AppSession& session) {
  // The note is read while the running flag is held. A preview not marked running gives an empty
  // grab, and an empty back-end note reads as "Preview stopped."
  return session.preview.running.with([&](bool running) {
    if (!running) return PreviewGrab{};
    auto note = session.capture->live_preview_status();
    return PreviewGrab{note.empty() ? std::string("Preview stopped.") : std::move(note), std::nullopt};
  });
}

desktop::PreviewSourceChoice screen_capture_choice(AppSession& session, std::optional<std::uint32_t> display,
                                                   std::optional<std::uint32_t> window) {
  // Answers come from the session's source cache for the "screen" scene, without forcing a new
  // listing.
  return session.preview.sources.choose(*session.capture, "screen", display, window, false);
}

ScreenCaptureSource resolve_screen_capture_source(AppSession& session, std::optional<std::uint32_t> display,
                                                  std::optional<std::uint32_t> window,
                                                  const std::optional<std::filesystem::path>& project_folder) {
  auto choice = screen_capture_choice(session, display, window);
  // The bubble display is the given display, with 0 read as 1. Without one it is the choice's
  // display when that counts, else 1. For example, display 0 gives 1, and no display with a chosen
  // display 3 gives 3.
  std::uint32_t bubble_display = 1;
  if (display) bubble_display = *display == 0 ? 1 : *display;
  else if (id_counts(choice.display_id)) bubble_display = *choice.display_id;
  auto bubble = desktop::resolve_camera_bubble(session.paths.data_folder, project_folder, bubble_display);
  return {std::move(choice), std::move(bubble)};
}

std::optional<std::uint32_t> auto_display_id(capture::CaptureBackend& backend) {
  auto listing = backend.list_sources(true);
  // A failed listing gives no automatic display.
  if (!listing) return std::nullopt;
  return listing->auto_display_id;
}

bool drop_closed_window_source(AppSession& session) {
  auto window = session.capturing.studio.with([](const StudioState& s) { return s.window_id; });
  // No window, or a window id that does not count, leaves nothing to drop.
  if (!id_counts(window)) return false;
  auto listing = session.capture->list_sources(false);
  // A failed listing keeps the window rather than dropping it.
  if (!listing) return false;
  auto open = desktop::window_source_ids(listing->sources);
  if (std::find(open.begin(), open.end(), *window) != open.end()) return false;
  // The listing ran outside the studio lock, so the window is checked again before it is cleared.
  // The answer is true only when it was dropped.
  return session.capturing.studio.with([&](StudioState& s) {
    if (s.window_id != window) return false;  // another window was chosen meanwhile
    s.window_id.reset();
    return true;
  });
}

std::optional<ListedDisplays> check_display_listed(capture::CaptureBackend& backend,
                                                   std::optional<std::uint32_t> display,
                                                   std::optional<std::uint32_t> window,
                                                   std::optional<std::uint32_t> bubble_display) {
  // A captured window needs no display check, and neither does a studio with no counting display
  // and no bubble display.
  if (id_counts(window)) return std::nullopt;
  if (!id_counts(display) && !id_counts(bubble_display)) return std::nullopt;
  auto listing = backend.list_sources(true);
  if (!listing) return std::nullopt;
  ListedDisplays listed{desktop::display_ids_in_list(listing->sources), std::nullopt};
  auto automatic = listing->auto_display_id;
  // The automatic display is kept only when it is among the listed displays.
  if (id_counts(automatic) && std::find(listed.ids.begin(), listed.ids.end(), *automatic) != listed.ids.end())
    listed.auto_display_id = automatic;
  return listed;
}

void load_session_face_pixels(AppSession& session, capture::RecordingRequest& request) {
  auto folder = session.capturing.project_session.with([](const std::optional<capture::ProjectSession>& running) {
    return running ? std::optional(running->folder) : std::nullopt;
  });
  // Without a running project session or a readable face, the request is left as it was.
  if (!folder) return;
  auto face = desktop::session_face_pixels(*folder, session.tools.ffmpeg);
  if (!face) return;
  request.face_pixels = std::move(*face);
  request.face_width = desktop::kFaceSide;
  request.face_height = desktop::kFaceSide;
}

}  // namespace corv::shell
