/*
 * Camera commands for the studio. set_camera and set_camera_enabled refuse while a capture is
 * busy; otherwise they change the shared StudioState under its lock, save the live studio picture
 * and end the live bubble unless the scene is screen_and_camera. They then restart the preview for
 * a camera scene, or start it only if it is stopped. pin_camera and selected_camera never check
 * for a capture: one fills the camera index only when none is set, and the other reads it. Any
 * failure to store the index in the storage settings is ignored.
 */
#include "corv/studio/camera_selection.hpp"

#include "corv/capture/live_bubble.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/settings/studio_picture.hpp"
#include "corv/studio/preview_restart.hpp"
#include "corv/studio/studio_state.hpp"

namespace corv::shell {
namespace {

constexpr std::string_view kBusy = "Stop the recording before changing the camera.";

using capture::SceneKind;
using capture::SceneText;

// A running preview is left alone; a stopped one is started.
std::expected<std::string, std::string> start_preview_unless_running(AppSession& session, const SceneText& scene) {
  // running.copy() reads the shared flag once, so a running preview is never restarted by this
  // helper.
  if (session.preview.running.copy()) return scene.text();
  CORV_TRY(restart_preview_now(session));
  return scene.text();
}

}  // namespace

std::expected<std::string, std::string> set_camera(AppSession& session, std::optional<std::uint32_t> index) {
  // The busy check comes before any write, so during a take the studio file, the settings and the
  // preview all stay untouched.
  if (capture_busy(session)) return std::unexpected(std::string(kBusy));
  take_in_studio_file(session);
  // set_picture_cameras gives back the resulting scene. As the tests show, from "screen" even a
  // null index answers screen_and_camera and clears the stored index.
  auto scene =
      session.capturing.studio.with([&](desktop::StudioState& s) { return desktop::set_picture_cameras(s, index); });
  (void)desktop::remember_camera_index(session.paths.home, index);  // the settings are a convenience
  CORV_TRY(save_live_studio_picture(session));
  // Only screen_and_camera keeps a live bubble. Every other scene ends it, including a scene text
  // the builder does not know.
  if (!scene.is(SceneKind::screen_and_camera)) {
    (void)capture::finish_live_bubble(0);  // no bubble over a scene without the screen and camera
    // The camera scene restarts the preview even when it is running, so the newly chosen camera
    // takes effect at once.
    if (scene.is(SceneKind::camera)) {
      CORV_TRY(restart_preview_now(session));
      return scene.text();
    }
  }
  // Reached for screen_and_camera and for any scene that is neither that nor camera: a stopped
  // preview is started and a running one is kept.
  return start_preview_unless_running(session, scene);
}

std::uint32_t pin_camera(AppSession& session, std::uint32_t index) {
  take_in_studio_file(session);
  // The lambda answers the index already chosen, or nullopt when this call set it. Only in the
  // second case is the index written to the settings. For example, pin 3 then pin 5 answers 3 both
  // times and writes once.
  auto chosen = session.capturing.studio.with([&](desktop::StudioState& s) -> std::optional<std::uint32_t> {
    if (s.camera_index) return s.camera_index;
    s.camera_index = index;
    return std::nullopt;
  });
  if (chosen) return *chosen;
  (void)desktop::remember_camera_index(session.paths.home, index);  // as above
  return index;
}

std::optional<std::uint32_t> selected_camera(AppSession& session) {
  take_in_studio_file(session);
  return session.capturing.studio.with([](const desktop::StudioState& s) { return s.camera_index; });
}

// The toggle moves only between screen and screen_and_camera. A camera scene or an unknown scene
// text is returned unchanged, and the chosen camera index is kept.
std::expected<std::string, std::string> set_camera_enabled(AppSession& session, bool enabled) {
  if (capture_busy(session)) return std::unexpected(std::string(kBusy));
  take_in_studio_file(session);
  auto scene = session.capturing.studio.with([&](desktop::StudioState& s) {
    if (enabled && s.scene.is(SceneKind::screen)) s.scene = SceneText(SceneKind::screen_and_camera);
    else if (!enabled && s.scene.is(SceneKind::screen_and_camera)) s.scene = SceneText(SceneKind::screen);
    return s.scene;
  });
  CORV_TRY(save_live_studio_picture(session));
  if (!scene.is(SceneKind::screen_and_camera)) (void)capture::finish_live_bubble(0);  // as in set_camera
  // A running preview is never restarted here. A stopped one is started only when enabling, so
  // disabling leaves it stopped.
  if (session.preview.running.copy()) return scene.text();
  if (enabled) CORV_TRY(restart_preview_now(session));
  return scene.text();
}

}  // namespace corv::shell
