#pragma once
// The desktop sign-in with the share service. `begin_desktop_auth` opens the
// service's sign-in page in the browser with a one-time state; the browser
// comes back through a "brightquarry://auth?token=...&state=..." link, which
// the deep-link handler checks against that state before it trades the
// desktop token for a session and tells the page ("desktop-auth").

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "corv/base/json.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/dispatcher.hpp"
#include "corv/ipc/setup_host.hpp"

namespace corv::shell {

// The share service's default address is used when `base_url` is absent or
// blank. Only an https address (or http on this computer) is opened; it is
// handed to "xdg-open" as its one argument, without waiting for it.
[[nodiscard]] std::expected<void, std::string> begin_desktop_auth(AppSession& session,
                                                                  const std::optional<std::string>& base_url);

// The desktop token of a callback link of the pending sign-in, which it then
// ends (a link cannot be used twice); nothing for any other link.
std::optional<std::string> read_sign_in_callback(AppSession& session, std::string_view link);

// One "deep-link://new-url" event: a JSON array of links. Each accepted link
// is signed in on the blocking-task pool; "desktop-auth" (the desktop token)
// follows only when the session was stored. Everything else is dropped
// without a word.
void on_auth_deep_link(CommandContext& context, const json::Value& payload);

// Listens to "deep-link://new-url" for the life of the application.
void register_deep_link_handler(CommandContext& context, SetupHost& host);

}  // namespace corv::shell
