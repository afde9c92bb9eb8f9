/*
 * Small helpers over the AppSession's shared slots: reading the library folder, telling whether a
 * capture is busy or a stream runs, and moving the library folder, which is refused or allowed
 * according to that busy state.
 */
#include "corv/shell/app_session.hpp"

#include "corv/base/try.hpp"
#include "corv/desktop/storage_settings.hpp"

namespace corv::shell {

std::filesystem::path session_library_folder(AppSession& session) { return session.library_folder.copy(); }

bool capture_busy(AppSession& session) {
  // A studio that records counts as busy even when no project session is running.
  if (session.studio.with([](const desktop::StudioState& s) { return s.recording; })) return true;
  return session.project_session.with([](const auto& running) { return running.has_value(); });
}

bool stream_running(AppSession& session) { return session.live_stream.copy() != nullptr; }

std::expected<void, std::string> change_library_folder(AppSession& session, std::string_view folder) {
  // CORV_TRY returns the storage layer's error early, so the session's folder is set only once the
  // change is stored.
  auto stored = CORV_TRY(desktop::change_library_folder(session.paths.home, folder, capture_busy(session)));
  session.library_folder.set(std::move(stored));
  return {};
}

}  // namespace corv::shell
