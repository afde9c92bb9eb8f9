/*
 * Carries out the studio page's capture commands: capture options, program layout and cameras,
 * scene, source and output size. Most commands refuse first while a take or project session keeps
 * capture busy, then edit the shared StudioState inside `capturing.studio.with`, then store the
 * live studio picture, and last restart the preview. A check that fails partway through an edit
 * returns at once, so values applied before it stay in the live state but are not stored in the
 * studio file. Writes to the settings file are best effort and never fail a command. set_program
 * differs: it stores no picture and skips the restart while a project session runs.
 */
#include "corv/studio/capture_settings.hpp"
#include "corv/base/text.hpp"

#include <algorithm>

#include "corv/capture/layout.hpp"
#include "corv/capture/live_bubble.hpp"
#include "corv/capture/request.hpp"
#include "corv/settings/capture_options.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/studio/preview_restart.hpp"
#include "corv/studio/studio_state.hpp"

namespace corv::shell {
namespace {

using desktop::StudioState;

// set_program skips the preview restart while a project session is set.
bool project_session_runs(AppSession& session) {
  return session.capturing.project_session.with([](const auto& running) { return running.has_value(); });
}

// The refusal of the first busy-sensitive value that was given.
std::optional<std::string> busy_refusal(const CaptureChange& c) {
  // The order of these checks decides which message wins, whatever order the caller's keys came
  // in. For example, {"showCursor":false,"microphone":true} gets the microphone message. A
  // microphone list counts even when it is empty.
  if (c.microphone || c.microphone_ids) return "Stop the recording before changing microphones.";
  if (c.show_cursor) return "Stop the recording before changing the cursor.";
  if (c.layout) return "Stop the take to change layout.";
  if (c.system_audio) return "Stop the recording before changing system audio.";
  if (c.exclude_apps) return "Stop the recording before hiding apps.";
  return std::nullopt;
}

std::uint32_t output_long_edge(std::uint32_t edge) {
  // Only the offered long edges pass. Any other value snaps to 1920, so 2000 becomes 1920.
  return edge == 1280 || edge == 1920 || edge == 2560 || edge == 3840 ? edge : 1920;
}

}  // namespace

std::expected<void, std::string> set_capture(AppSession& session, const CaptureChange& c) {
  const auto& home = session.paths.home;
  take_in_studio_file(session);
  // Only the busy-sensitive values are refused during a take. Values such as hide_self, codec and
  // camera_overlay still apply.
  if (session.capturing.busy())
    if (auto refusal = busy_refusal(c)) return std::unexpected(*refusal);
  // A live stream blocks only hiding apps, and it does so whether or not a take is running.
  if (c.exclude_apps && live_stream_runs(session))
    return std::unexpected(std::string("Stop the live stream before hiding apps."));

  // The layout is checked first and the codec last. An unknown layout therefore changes nothing,
  // while an unknown codec leaves every value before it in the live state, unsaved.
  CORV_TRY(session.capturing.studio.with([&](StudioState& s) -> std::expected<void, std::string> {
    if (c.layout) {
      // A layout counts as known when its text yields a kind. The text is kept as the caller wrote
      // it, so "Picture-In-Picture" is stored verbatim.
      if (!c.layout->kind()) return std::unexpected("unknown layout: " + text::quoted_input(c.layout->text()));
      s.layout = *c.layout;
      // The settings are a convenience: a failed write is not shown.
      if (c.persist.value_or(true)) (void)desktop::store_default_layout(home, c.layout->text());
    }
    if (c.microphone) s.microphone = *c.microphone;
    // This comes after the microphone switch, so an empty list turns the microphone off even when
    // the same call also said microphone:true.
    if (c.microphone_ids) {
      s.microphone_ids = *c.microphone_ids;
      s.microphone = !c.microphone_ids->empty();
    }
    if (c.system_audio) s.system_audio = *c.system_audio;
    if (c.show_cursor) s.show_cursor = *c.show_cursor;
    if (c.hide_self) s.hide_self = *c.hide_self;
    // As the tests show, [" OBS ","obs","","Zoom"] is stored as ["OBS","Zoom"].
    if (c.exclude_apps) s.exclude_apps = desktop::unique_nonempty_strings(*c.exclude_apps);
    if (c.camera_overlay) {
      s.camera_overlay = *c.camera_overlay;
      (void)desktop::store_camera_overlay(home, *c.camera_overlay);  // as above
    }
    if (c.codec) {
      // Only the codec's own name is taken here; a stored file may hold other cases.
      if (!c.codec->is_canonical()) return std::unexpected("unknown codec: " + text::quoted_input(c.codec->text()));
      s.codec = *c.codec;
    }
    return {};
  }));

  // The layout is marked seen even when persist is false, and only after the whole edit succeeded.
  if (c.layout) mark_default_layout_seen(session);
  // The picture is saved only after every value was accepted, which is why a refused codec leaves
  // the studio file untouched.
  CORV_TRY(save_live_studio_picture(session));
  // With restart false the command ends after saving. Left unset, restart counts as true.
  if (!c.restart.value_or(true)) return {};
  return restart_preview_now(session);
}

std::expected<void, std::string> set_program(AppSession& session, const std::optional<capture::LayoutText>& layout,
                                             std::optional<std::int32_t> camera_b_index,
                                             std::optional<std::int32_t> camera_index,
                                             const std::optional<std::vector<project::PlacedRegion>>& regions) {
  take_in_studio_file(session);
  // The lambda returns an optional of an optional camera. The outer value is empty when the camera
  // did not change. A present outer value holding no camera means the camera was changed to none.
  auto remembered = CORV_TRY(session.capturing.studio.with(
      [&](StudioState& s) -> std::expected<std::optional<std::optional<std::uint32_t>>, std::string> {
        if (layout) {
          if (!layout->kind()) return std::unexpected("unknown layout: " + text::quoted_input(layout->text()));
          s.layout = *layout;
          // The scene follows the new layout and camera. In the tests, "full" gives "screen" and
          // "grid" gives "screen_and_camera".
          s.scene = desktop::scene_for_program(s.scene, *layout, camera_index);
        }
        if (camera_b_index) {
          // A negative index clears the second camera, so -1 becomes no second camera.
          s.camera_b_index = *camera_b_index >= 0 ? std::optional(static_cast<std::uint32_t>(*camera_b_index))
                                                  : std::nullopt;
        }
        // This runs even when no camera index was given. The tests show that an index of -1 keeps
        // the current camera.
        auto chosen = capture::choose_camera_index(s.camera_index, camera_index);
        std::optional<std::optional<std::uint32_t>> changed;
        // Only a real change is remembered, so repeating the current camera leaves the settings
        // file unwritten.
        if (chosen != s.camera_index) changed = chosen;
        s.camera_index = chosen;
        if (regions) {
          s.regions.clear();
          // The placed regions replace the old ones entirely, copied field by field into the
          // studio's rectangles.
          for (const auto& r : *regions) s.regions.push_back({r.x, r.y, r.width, r.height});
        }
        return changed;
      }));
  if (remembered) (void)desktop::remember_camera_index(session.paths.home, *remembered);  // a convenience
  // While a project session runs, changes stay in memory only: no picture is saved and the preview
  // is not restarted.
  if (project_session_runs(session)) return {};
  return restart_preview_now(session);
}

std::expected<std::string, std::string> switch_scene(AppSession& session, const capture::SceneText& scene) {
  // The busy check comes before take_in_studio_file, so a refusal reads and writes nothing.
  if (capture_busy(session)) return std::unexpected(std::string("Stop the recording before changing the scene."));
  take_in_studio_file(session);
  auto now = CORV_TRY(session.capturing.studio.with([&](StudioState& s) -> std::expected<std::string, std::string> {
    if (auto set = desktop::set_picture_scene(s, scene); !set) return std::unexpected(set.error());
    return s.scene.text();
  }));
  CORV_TRY(save_live_studio_picture(session));
  (void)restart_preview_now(session);  // the scene is set; the preview follows when it can
  // The scene text now held is returned, and the command's answer shows it as a JSON string such
  // as "camera".
  return now;
}

std::expected<void, std::string> set_source(AppSession& session, const std::string& kind, std::uint32_t id) {
  if (capture_busy(session)) return std::unexpected(std::string("Stop the recording before changing the source."));
  take_in_studio_file(session);
  // A display must be one of the setup's displays. An empty setup, or a catalog that cannot be
  // loaded, lets any id through. With a setup of {0, 2, 3}, display 4 is refused.
  if (kind == "display") {
    if (auto catalog = project::load_studio_catalog(CORV_TRY(session_library_folder(session)))) {
      auto setup = capture::unique_device_ids(catalog->settings.displays);
      if (!setup.empty() && std::find(setup.begin(), setup.end(), id) == setup.end())
        return std::unexpected(std::string("That screen is turned off for this setup."));
    }
  }
  CORV_TRY(session.capturing.studio.with([&](StudioState& s) -> std::expected<void, std::string> {
    // Kinds are matched exactly, so "Display" is refused. Choosing either a window or a display
    // clears the other.
    if (kind == "any") {
      s.display_id.reset();
      s.window_id.reset();
    } else if (kind == "window") {
      s.window_id = id;
      s.display_id.reset();
    } else if (kind == "display") {
      s.display_id = id;
      s.window_id.reset();
    } else {
      return std::unexpected("unknown source kind: " + text::quoted_input(kind));
    }
    return {};
  }));
  // The live bubble follows a newly chosen display. Any other kind ends it.
  if (kind == "display") capture::move_live_bubble_to_display(id);
  else (void)capture::finish_live_bubble(0);  // the take's segments end with the bubble; none are kept here
  CORV_TRY(save_live_studio_picture(session));
  return restart_preview_now(session);
}

void set_output_settings(AppSession& session, std::optional<std::uint32_t> long_edge, std::optional<std::uint32_t> fps,
                         std::optional<bool> high_quality) {
  // When no value is given, the studio is not touched at all.
  if (!long_edge && !fps && !high_quality) return;
  session.capturing.studio.with([&](StudioState& s) {
    if (long_edge) s.output_long_edge = output_long_edge(*long_edge);
    // Frame rates snap to 30 below 45 and to 60 otherwise: 44 becomes 30, 45 becomes 60 and 120
    // becomes 60.
    if (fps) s.fps = *fps < 45 ? 30 : 60;
    if (high_quality) s.high_quality = *high_quality;
  });
}

std::expected<void, std::string> set_output_settings_and_save(AppSession& session,
                                                              std::optional<std::uint32_t> long_edge,
                                                              std::optional<std::uint32_t> fps,
                                                              std::optional<bool> high_quality) {
  // The picture is saved even when every value was absent, so the page's command always writes the
  // studio file.
  take_in_studio_file(session);
  set_output_settings(session, long_edge, fps, high_quality);
  return save_live_studio_picture(session);
}

}  // namespace corv::shell
