/*
 * Builds the RecordingRequest for a take from the live studio state. It syncs the default layout
 * and drops a closed window source, then reads the catalog's displays and bubble display. It
 * snapshots the picture and overlay flag under the studio lock, builds the request, and settles
 * its display and camera mirror. The bubble must be placed before start_capture_bubble runs,
 * because the start reads the regions and the cutout size the placement left. Last, the live
 * picture is saved with the display and camera the take used.
 */
#include "corv/studio/capture_request.hpp"

#include "corv/base/try.hpp"
#include "corv/studio/capture_bubble.hpp"
#include "corv/settings/studio_picture.hpp"
#include "corv/studio/studio_request.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/studio/preview_restart.hpp"
#include "corv/studio/studio_state.hpp"

namespace corv::shell {
namespace {

using capture::SceneKind;

using desktop::id_counts;

}  // namespace

std::expected<capture::RecordingRequest, std::string> build_capture_request(AppSession& session,
                                                                            const std::filesystem::path& output,
                                                                            std::optional<std::string_view> layout) {
  // Whether a closed window source was dropped is not needed, so that result is ignored.
  sync_default_layout(session);
  (void)drop_closed_window_source(session);

  auto library = CORV_TRY(session_library_folder(session));
  std::vector<std::uint32_t> displays;
  std::optional<std::uint32_t> bubble_display;
  // Without a catalog the display list stays empty and no bubble display is chosen.
  if (auto catalog = project::load_studio_catalog(library)) {
    displays = catalog->settings.displays;
    bubble_display = catalog->settings.bubble_display;
  }

  auto [display, window] =
      session.capturing.studio.with([](const desktop::StudioState& s) { return std::pair{s.display_id, s.window_id}; });
  auto listed = check_display_listed(*session.capture, display, window, bubble_display);
  auto [picture, overlay] = session.capturing.studio.with([&](const desktop::StudioState& s) {
    return std::pair{desktop::snapshot_studio_picture(s, bubble_display), s.camera_overlay};
  });

  auto request = CORV_TRY(desktop::recording_request_from_picture(output, picture, layout));
  // When neither a window nor a display id counts, the first choice comes from the catalog's
  // displays, then from the back end's automatic display.
  if (!id_counts(request.window_id) && !id_counts(request.display_id)) {
    request.display_id = desktop::choose_display_id(std::nullopt, std::nullopt, std::nullopt, displays);
    if (!request.display_id) request.display_id = auto_display_id(*session.capture);
  }
  // Window captures keep their display id, and only display captures are checked against the
  // listed ids.
  if (listed && !id_counts(request.window_id))
    request.display_id = capture::choose_device_id(request.display_id, bubble_display, displays, listed->ids,
                                                   listed->auto_display_id);

  auto project_folder = session.capturing.open_project.copy();
  // A screen-only scene has no camera, so it skips resolving the source for the mirror.
  if (request.scene != SceneKind::screen) {
    auto source = resolve_screen_capture_source(session, request.display_id, request.window_id, project_folder);
    request.mirror_camera = source.bubble.mirror;
  }
  desktop::apply_project_setup(request, library, true);
  // Only a pip picture without regions of its own gets the bubble laid in as
  // a region, so the back end composes it where the user put it.
  const bool place = request.regions.empty() && request.scene == SceneKind::screen_and_camera &&
                     request.layout == capture::Layout::pip;
  desktop::merge_display_ids(request, displays);

  desktop::CutoutPlacement placement;
  // An unknown screen size is passed as 0 by 0.
  if (place) {
    auto screen = resolve_screen_capture_source(session, request.display_id, request.window_id, project_folder);
    double scale = screen.bubble.shape == "cutout"
                       ? desktop::read_cutout_look_value(session.paths.data_folder, screen.bubble.display_id)
                       : 1.0;
    placement = desktop::place_capture_bubble(request, screen.bubble, screen.choice.width.value_or(0),
                                              screen.choice.height.value_or(0), scale);
  }
  load_session_face_pixels(session, request);
  // A failure to start the live bubble aborts the build, so no request is returned and the picture
  // is not saved.
  CORV_TRY(desktop::start_capture_bubble(request, overlay, session.paths.data_folder, placement));

  // The file remembers the display and camera the take used; the live set-up
  // keeps its own choice.
  CORV_TRY(save_live_studio_picture(session, bubble_display, [&](desktop::StudioState& p) {
    // A display id that does not count is saved as none. A camera already chosen is kept, and only
    // an empty choice takes the request's camera.
    p.display_id = id_counts(request.display_id) ? request.display_id : std::nullopt;
    if (!p.camera_index) p.camera_index = request.camera_index;
  }));
  return request;
}

}  // namespace corv::shell
