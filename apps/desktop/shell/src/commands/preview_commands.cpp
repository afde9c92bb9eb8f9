// The preview and media commands: playing library takes through the loopback
// media server.
#include "corv/desktop/media_server.hpp"
#include "corv/shell/app_session.hpp"
#include "families.hpp"

namespace corv::shell {

void register_preview_commands(Dispatcher& d) {
  d.sync(
      "take_media_url",
      [](AppSession& s, const std::string& path) { return desktop::take_media_url(session_library_folder(s), path); },
      State{}, Arg<std::string>{"path"});
}

}  // namespace corv::shell
