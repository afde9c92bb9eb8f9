#include "corv/shell/app_session.hpp"

namespace corv::shell {

std::filesystem::path session_library_folder(AppSession& session) { return session.library_folder.copy(); }

bool capture_busy(AppSession& session) {
  if (session.studio.with([](const desktop::StudioState& s) { return s.recording; })) return true;
  return session.project_session.with([](const auto& running) { return running.has_value(); });
}

}  // namespace corv::shell
