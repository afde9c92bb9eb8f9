#pragma once
// The studio's one live preview: restarted whenever the studio picture
// changes, at start-up and on request, from the same kind of capture request
// a take uses. This platform's back end starts nothing and only reports its
// note, but the preview's state, its source and the saved picture are kept
// as for a back end that shows one.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corv/capture/request.hpp"
#include "corv/studio/preview_source.hpp"
#include "corv/settings/studio_picture.hpp"
#include "corv/project/bubbles.hpp"
#include "corv/session/app_session.hpp"

namespace corv::shell {

// Settles the preview's source against the listing and the catalog's
// displays, stores the picture and hands the request to the back end. While
// a take records it only marks the preview stopped. The error is the request
// builder's (an unknown scene).
[[nodiscard]] std::expected<void, std::string> restart_preview_now(AppSession& session);

// The page's command: the preview is wanted from now on, then restarted.
[[nodiscard]] std::expected<void, std::string> restart_preview_command(AppSession& session);

void mark_preview_stopped(AppSession& session);
void clear_preview_held(AppSession& session);
void clear_preview_source_override(AppSession& session);

// The live picture with the catalog's remembered bubble display, taken in
// from the library folder's picture; why the folder is unknown otherwise.
[[nodiscard]] std::expected<desktop::StudioState, std::string> studio_picture(AppSession& session);

// The preview's current picture: a note while one runs (its status), an
// absent picture while none runs.
struct PreviewGrab {
  std::optional<std::string> note;
  std::optional<std::vector<std::uint8_t>> jpeg;

  bool operator==(const PreviewGrab&) const = default;
};
PreviewGrab current_preview_frame(AppSession& session);

// The screen source of the chosen display or window as the preview labels it.
desktop::PreviewSourceChoice screen_capture_choice(AppSession& session, std::optional<std::uint32_t> display,
                                                   std::optional<std::uint32_t> window);

// The screen source of a take or stream and the camera bubble of its display
// (the given display, 0 read as 1; else the source's display; else 1), with
// the project's camera region laid over it when a project folder is given.
struct ScreenCaptureSource {
  desktop::PreviewSourceChoice choice;
  project::CameraBubble bubble;
};
ScreenCaptureSource resolve_screen_capture_source(AppSession& session, std::optional<std::uint32_t> display,
                                                  std::optional<std::uint32_t> window,
                                                  const std::optional<std::filesystem::path>& project_folder);

// The listing's automatic display, or none (also when listing fails).
std::optional<std::uint32_t> auto_display_id(capture::CaptureBackend& backend);

// Clears a chosen window that is no longer listed; true when it did.
bool drop_closed_window_source(AppSession& session);

struct ListedDisplays {
  std::vector<std::uint32_t> ids;
  std::optional<std::uint32_t> auto_display_id;  // when it is among the ids

  bool operator==(const ListedDisplays&) const = default;
};
// The listed displays, when no window is chosen and a display or bubble
// display is; none otherwise or when listing fails.
std::optional<ListedDisplays> check_display_listed(capture::CaptureBackend& backend,
                                                   std::optional<std::uint32_t> display,
                                                   std::optional<std::uint32_t> window,
                                                   std::optional<std::uint32_t> bubble_display);

// Puts the face of the running project session's first person into the
// request when it can be decoded; leaves it unchanged otherwise.
void load_session_face_pixels(AppSession& session, capture::RecordingRequest& request);

}  // namespace corv::shell
