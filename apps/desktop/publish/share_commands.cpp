// Sharing a take as a link through the web share service, and the desktop
// sign-in that sharing needs.
#include "corv/net/http_client.hpp"
#include "corv/publish/sharing.hpp"
#include "corv/session/app_session.hpp"
#include "corv/publish/sign_in.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {

void register_share_commands(CommandTable& d) {
  using Text = std::optional<std::string>;
  d.async(
      "share_last",
      [](AppSession& s, const Text& base_url, const Text& token, const Text& email, const Text& path) {
        return desktop::share_last(desktop::http::sender({.ca_file = s.tools.ca_file}), s.paths.data_folder,
                                   [&s] { return session_library_folder(s); }, base_url, token, email, path);
      },
      State{}, OptArg<std::string>{"baseUrl"}, OptArg<std::string>{"token"}, OptArg<std::string>{"email"},
      OptArg<std::string>{"path"})
      .cancellable();
  d.sync("begin_desktop_auth", begin_desktop_auth, State{}, OptArg<std::string>{"baseUrl"});
}

}  // namespace corv::shell
