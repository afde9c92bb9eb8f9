// Capture, source, studio picture and preview commands, and the permission
// and device commands whose answers are fixed on this platform.
#include "corv/studio/source_listing.hpp"
#include "corv/studio/source_names.hpp"
#include "corv/session/app_session.hpp"
#include "corv/studio/camera_selection.hpp"
#include "corv/studio/capture_permissions.hpp"
#include "corv/studio/capture_settings.hpp"
#include "corv/studio/preview_restart.hpp"
#include "corv/studio/result_records.hpp"
#include "corv/studio/studio_state.hpp"
#include "corv/studio/take_recording.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {
namespace {

using Ids = std::optional<std::vector<std::string>>;
using Flag = std::optional<bool>;
using Text = std::optional<std::string>;
using U32 = std::optional<std::uint32_t>;

// Source commands take the session's home folder, where source names and pins are kept.
void register_sources(CommandTable& d) {
  // The listing asks the X server's tools, and a thumbnail is grabbed by ffmpeg.
  d.async("list_sources",
         [](Flag include_private, AppSession& s) {
           // Private sources are left out unless includePrivate is true.
           return desktop::list_sources(*s.capture, s.paths.home, include_private.value_or(false));
         },
         OptArg<bool>{"includePrivate"}, State{});
  d.sync("set_window_name",
         [](std::uint32_t id, const std::string& name, AppSession& s) {
           return desktop::set_window_name(s.paths.home, id, name);
         },
         Arg<std::uint32_t>{"id"}, Arg<std::string>{"name"}, State{});
  d.sync("set_display_name",
         [](std::uint32_t id, const std::string& name, AppSession& s) {
           return desktop::set_display_name(s.paths.home, id, name);
         },
         Arg<std::uint32_t>{"id"}, Arg<std::string>{"name"}, State{});
  d.sync("set_source_pin",
         [](const std::string& kind, std::uint32_t id, bool on, AppSession& s) {
           return desktop::set_source_pin(s.paths.home, kind, id, on);
         },
         Arg<std::string>{"kind"}, Arg<std::uint32_t>{"id"}, Arg<bool>{"on"}, State{});
  // The back end knows which window it pictures; the id is read and checked only.
  d.async("window_thumbnail", [](std::uint32_t, AppSession& s) { return desktop::window_thumbnail(*s.capture); },
          Arg<std::uint32_t>{"id"}, State{});
}

void register_studio_picture(CommandTable& d) {
  d.sync("studio_picture", studio_picture, State{});
  d.sync("set_capture",
         [](AppSession& s, std::optional<capture::LayoutText> layout, Flag microphone, Ids microphone_ids,
            Flag system_audio, Flag show_cursor, Flag hide_self, Ids exclude_apps, Flag camera_overlay,
            std::optional<capture::CodecText> codec, Flag persist, Flag restart) {
           // The braces fill the settings struct by position, so this order must follow the
           // struct's field order. Swapping two Flag members would still compile.
           return set_capture(s, {std::move(layout), microphone, std::move(microphone_ids), system_audio, show_cursor,
                                  hide_self, std::move(exclude_apps), camera_overlay, std::move(codec), persist,
                                  restart});
         },
         State{}, OptArg<capture::LayoutText>{"layout"}, OptArg<bool>{"microphone"},
         OptArg<std::vector<std::string>>{"microphoneIds"}, OptArg<bool>{"systemAudio"}, OptArg<bool>{"showCursor"},
         OptArg<bool>{"hideSelf"}, OptArg<std::vector<std::string>>{"excludeApps"}, OptArg<bool>{"cameraOverlay"},
         OptArg<capture::CodecText>{"codec"}, OptArg<bool>{"persist"}, OptArg<bool>{"restart"});
  // State{} comes first because set_program takes the session first. Each descriptor list follows
  // its handler's parameter order, as the lambdas show with State{} last.
  d.sync("set_program", set_program, State{}, OptArg<capture::LayoutText>{"layout"},
         OptArg<std::int32_t>{"cameraBIndex"}, OptArg<std::int32_t>{"cameraIndex"},
         OptArg<std::vector<project::PlacedRegion>>{"regions"});
  d.sync("switch_scene", [](const capture::SceneText& scene, AppSession& s) { return switch_scene(s, scene); },
         Arg<capture::SceneText>{"scene"}, State{});
  d.sync("set_source", [](const std::string& kind, std::uint32_t id, AppSession& s) { return set_source(s, kind, id); },
         Arg<std::string>{"kind"}, Arg<std::uint32_t>{"id"}, State{});
  d.sync("set_output_settings",
         [](U32 long_edge, U32 fps, Flag high_quality, AppSession& s) {
           return set_output_settings_and_save(s, long_edge, fps, high_quality);
         },
         OptArg<std::uint32_t>{"longEdge"}, OptArg<std::uint32_t>{"fps"}, OptArg<bool>{"highQuality"}, State{});
  d.sync("remember_capture_display",
         [](std::uint32_t display, AppSession& s) -> std::expected<void, std::string> {
           // A session with no library folder fails here with that error, and nothing is
           // remembered.
           return remember_capture_display(CORV_TRY(session_library_folder(s)), display);
         },
         Arg<std::uint32_t>{"displayId"}, State{});
  // displayId is optional, and the tests show 0 and a missing id answer the same.
  d.sync("sync_saved_studio", sync_saved_studio, State{}, OptArg<std::uint32_t>{"displayId"});
  d.sync("restart_preview_now", restart_preview_command, State{});
}

// A start waits up to 20 s for the back end, a stop until the take is
// registered: both run on the pool, in the capture queue, so a stop never
// overtakes the start before it. "quick" is read and not used.
void register_takes(CommandTable& d) {
  d.async("start_recording",
          [](Flag, const Text& layout, U32 long_edge, U32 fps, Flag high_quality, AppSession& s) {
            return start_recording(s, layout, long_edge, fps, high_quality);
          },
          OptArg<bool>{"quick"}, OptArg<std::string>{"layout"}, OptArg<std::uint32_t>{"longEdge"},
          OptArg<std::uint32_t>{"fps"}, OptArg<bool>{"highQuality"}, State{})
      .queue(kCaptureQueue);
  d.async("stop_recording", stop_recording, State{}).queue(kCaptureQueue);
}

void register_cameras(CommandTable& d) {
  // A missing or null index clears the chosen camera, so the index is optional here.
  d.sync("set_camera", [](U32 index, AppSession& s) { return set_camera(s, index); }, OptArg<std::uint32_t>{"index"},
         State{});
  d.sync("selected_camera", selected_camera, State{});
  // pin_camera requires an unsigned index, and a value such as -1 is refused before the call.
  d.sync("pin_camera", [](std::uint32_t index, AppSession& s) { return pin_camera(s, index); },
         Arg<std::uint32_t>{"index"}, State{});
  d.sync("set_camera_enabled", [](bool enabled, AppSession& s) { return set_camera_enabled(s, enabled); },
         Arg<bool>{"enabled"}, State{});
}

}  // namespace

void register_capture_commands(CommandTable& d) {
  register_sources(d);
  register_studio_picture(d);
  register_takes(d);
  register_cameras(d);

  d.sync("capture_support", [] { return CaptureSupport{true, true, false, false}; });
  d.sync("screen_capture_access", [] { return screen_capture_access(); });
  d.sync("request_screen_capture_access", [] { return request_screen_capture_access(); });
  d.sync("permission_status", [] { return permission_status(); });
  d.async("permission_request", [](const std::string& id) { return request_permission(id); }, Arg<std::string>{"id"});
  d.sync("open_screen_recording_settings", [] { return open_screen_recording_settings(); });

  // Both device lists are always empty here.
  d.sync("list_cameras", [] { return std::vector<CameraDevice>{}; });
  d.sync("list_microphones", [] { return std::vector<MicrophoneDevice>{}; });
  d.sync(
      "preview_frame",
      [](std::uint64_t, AppSession&) {
        // The seen counter is read and ignored, and every call answers this same fixed frame.
        return PreviewFrame{0, "", true, std::nullopt, false, false, std::nullopt, std::nullopt};
      },
      Arg<std::uint64_t>{"seen"}, State{});
  // The back end draws no bubble picture, so there is never a new frame.
  d.sync("camera_bubble_frame", [](std::uint64_t, AppSession&) { return std::optional<PreviewFrame>{}; },
         Arg<std::uint64_t>{"seen"}, State{});
}

}  // namespace corv::shell
