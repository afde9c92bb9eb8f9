// The preview and media commands: sharing the live preview with outside
// controllers, the preview tools of a Linux desktop, and playing library
// takes through the loopback media server.
#include "corv/desktop/media_server.hpp"
#include "corv/desktop/preview_control.hpp"
#include "corv/desktop/preview_tools.hpp"
#include "corv/shell/app_session.hpp"
#include "families.hpp"

namespace corv::shell {

void register_preview_commands(Dispatcher& d) {
  d.sync("preview_gst_check", [] { return desktop::probe_gstreamer_elements(); });
  d.sync("preview_tools_check", [] { return desktop::check_preview_tools(); });
  d.sync(
      "take_over_preview", [](AppSession& s) { return desktop::set_preview_holder(s.paths, "studio"); }, State{});
  d.sync(
      "set_preview_match",
      [](bool matches, const std::string& sentence, AppSession& s) {
        (void)desktop::write_preview_match(s.paths, matches, sentence);  // the controllers read it when they can
      },
      Arg<bool>{"matches"}, Arg<std::string>{"sentence"}, State{});
  d.sync(
      "take_media_url",
      [](AppSession& s, const std::string& path) { return desktop::take_media_url(session_library_folder(s), path); },
      State{}, Arg<std::string>{"path"});
}

}  // namespace corv::shell
