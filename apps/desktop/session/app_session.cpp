/*
 * Implements the shell's session helpers. They read what capture is doing under the studio lock,
 * and they query and move the library folder through LibraryState and the desktop library checks.
 */
#include "corv/session/app_session.hpp"

#include "corv/base/try.hpp"
#include "corv/settings/storage_settings.hpp"

namespace corv::shell {

// The studio lock is held while the recording handle and project session are read, following the
// documented lock order. The take is checked first, so a take together with a project session
// reports Take.
CaptureActivity CaptureState::activity() {
  return studio.with([&](const desktop::StudioState& s) {
    if (s.recording || recording_handle.with([](const auto& slot) { return slot.has_value(); }))
      return CaptureActivity::Take;
    if (project_session.with([](const auto& running) { return running.has_value(); }))
      return CaptureActivity::ProjectSession;
    return CaptureActivity::Idle;
  });
}

// An unreadable-settings error stored in the library comes back unchanged. A known folder must
// also still be present.
std::expected<std::filesystem::path, std::string> session_library_folder(AppSession& session) {
  auto folder = CORV_TRY(session.library.folder());
  CORV_TRY(desktop::check_library_folder_present(session.paths.home, folder));
  return folder;
}

bool capture_busy(AppSession& session) { return session.capturing.busy(); }

bool stream_running(AppSession& session) { return session.live_stream.runs(); }

// Passes whether capture is busy, so the move can refuse. The session's folder changes only after
// the move succeeds.
std::expected<void, std::string> change_library_folder(AppSession& session, std::string_view folder) {
  auto stored = CORV_TRY(desktop::change_library_folder(session.paths.home, folder, capture_busy(session)));
  session.library.set_folder(std::move(stored));
  return {};
}

}  // namespace corv::shell
