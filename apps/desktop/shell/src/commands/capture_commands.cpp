// Capture, permission, device and preview commands whose answers are fixed on
// this platform: there is no capture back end and no live preview.
#include "corv/shell/app_session.hpp"
#include "corv/shell/capture_permissions.hpp"
#include "corv/shell/result_records.hpp"
#include "families.hpp"

namespace corv::shell {

void register_capture_commands(Dispatcher& d) {
  d.sync("capture_support", [] { return CaptureSupport{true, true, false, false}; });
  d.sync("screen_capture_access", [] { return screen_capture_access(); });
  d.sync("request_screen_capture_access", [] { return request_screen_capture_access(); });
  d.sync("permission_status", [] { return permission_status(); });
  d.async("permission_request", [](const std::string& id) { return request_permission(id); }, Arg<std::string>{"id"});
  d.add("open_screen_recording_settings", [](Invocation&& inv, CommandContext&) {
    inv.respond(detail::to_reply(open_screen_recording_settings()));
  });

  d.sync("list_cameras", [] { return std::vector<CameraDevice>{}; });
  d.sync("list_microphones", [] { return std::vector<MicrophoneDevice>{}; });
  d.add("preview_frame", [](Invocation&& inv, CommandContext& c) {
    inv.respond(detail::call_with_args(
        inv, c,
        [](std::uint64_t, AppSession&) {
          return PreviewFrame{0, "", true, std::nullopt, false, false, std::nullopt, std::nullopt};
        },
        Arg<std::uint64_t>{"seen"}, State{}));
  });
  // The back end draws no bubble picture, so there is never a new frame.
  d.sync("camera_bubble_frame", [](std::uint64_t, AppSession&) { return std::optional<PreviewFrame>{}; },
         Arg<std::uint64_t>{"seen"}, State{});
}

}  // namespace corv::shell
