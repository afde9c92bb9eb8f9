/*
 * Runs the desktop sign-in. begin_desktop_auth checks the service address, stores a random state
 * with its base in the session's pending sign-in and opens the sign-in page, which answers later
 * through a deep link. on_auth_deep_link checks every link of an event. read_sign_in_callback
 * accepts a callback only when its state matches the pending one, and clears that state. Each
 * accepted token is then exchanged with the service on a blocking task.
 */
#include "corv/publish/sign_in.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "corv/base/text.hpp"
#include "corv/net/http_client.hpp"
#include "corv/publish/share_session.hpp"
#include "corv/share/share_client.hpp"
#include "corv/ipc/task_runtime.hpp"

namespace corv::shell {
namespace {

// Compared case-sensitively and in full, the "?" included, so a path such as "authx?" does not
// match.
constexpr std::string_view kCallbackPrefix = "brightquarry://auth?";
constexpr std::string_view kOpener = "xdg-open";

std::expected<std::string, std::string> random_state() {
  // The 16 random bytes become 32 lowercase hex characters. getrandom may fill fewer bytes than
  // asked, so it is called until all are filled. An interrupted call is retried, and any other
  // failure ends the sign-in before anything is stored.
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(fmt::format("could not begin the sign-in: {}", os_error_text(errno)));
    filled += static_cast<std::size_t>(n);
  }
  std::string state;
  for (auto b : bytes) state += fmt::format("{:02x}", b);
  return state;
}

// A scheme, ":" and something after it, with no blank or control character.
bool is_link(std::string_view link) {
  auto colon = link.find(':');
  // At least one character must come before the first colon and one after it, and the scheme must
  // start with a letter.
  if (colon == 0 || colon == std::string_view::npos || colon + 1 == link.size()) return false;
  auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_alpha(link[0])) return false;
  for (char c : link.substr(0, colon))
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  // Spaces, control bytes and DEL anywhere refuse the link. Bytes from 0x80 up pass, because the
  // cast makes them large.
  for (char c : link)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

std::expected<void, std::string> begin_desktop_auth(AppSession& session, const std::optional<std::string>& base_url) {
  // A given base is trimmed and kept as given; without one, the configured share service is used.
  // Only the page address loses trailing slashes.
  std::string base = desktop::trim_optional_text(base_url).value_or(session.services.share);
  std::string address = share::trim_base_url(base) + "/auth/desktop-login?state=";
  // Checked before anything changes: the page the user signs in on must be
  // the service's own, reached over https.
  if (!desktop::http::secret_may_go_to(base) || !desktop::http::secret_may_go_to(address))
    return std::unexpected(std::string("The sign-in page needs an https address."));
  auto state = CORV_TRY(random_state());
  // This replaces any earlier pending sign-in, so only the newest state can match. It is stored
  // before the opener runs and stays pending even if the opener cannot start.
  session.sign_in.set(PendingSignIn{state, base});
  auto opened = process::spawn_detached({.program = std::string(kOpener), .args = {address + state}});
  if (!opened) {
    return std::unexpected(
        fmt::format("could not open the sign-in page: {}", process::start_cause(opened.error(), kOpener)));
  }
  return {};
}

std::optional<std::string> read_sign_in_callback(AppSession& session, std::string_view link) {
  if (!link.starts_with(kCallbackPrefix)) return std::nullopt;
  std::optional<std::string> token, state;
  std::string_view query = link.substr(kCallbackPrefix.size());
  while (true) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    auto eq = piece.find('=');
    // Pieces without "=" or with an empty value are skipped. The key ends at the first "=", so
    // "token=a=b" gives "a=b", and a later duplicate key overwrites an earlier one. Values are
    // kept as sent, with no percent-decoding.
    if (eq != std::string_view::npos && eq + 1 < piece.size()) {
      std::string_view key = piece.substr(0, eq);
      std::string value(piece.substr(eq + 1));
      if (key == "token") token = std::move(value);
      else if (key == "state") state = std::move(value);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  if (!token || !state) return std::nullopt;
  // The comparison and the clearing happen in one call on the shared sign-in state, so a matching
  // state is used once. A mismatch leaves it pending.
  bool matched = session.sign_in.with([&](PendingSignIn& pending) {
    if (!pending.state || *pending.state != *state) return false;
    pending.state.reset();
    return true;
  });
  if (!matched) return std::nullopt;
  return token;
}

void on_auth_deep_link(CommandContext& context, const json::Value& payload) {
  const auto* links = payload.as_array();
  if (!links) return;
  // A single entry that is not a string, or not a link, drops the whole event before any link is
  // read.
  for (const auto& l : *links)
    if (!l.as_string() || !is_link(*l.as_string())) return;
  for (const auto& l : *links) {
    auto token = read_sign_in_callback(context.session, *l.as_string());
    if (!token) continue;
    // The base outlives the clearing of the state. An empty base falls back to the configured
    // share service.
    std::string base = context.session.sign_in.copy().base;
    if (base.empty()) base = context.session.services.share;
    // The exchange waits on the network: off the thread that delivers events.
    context.tasks.spawn_blocking([&context, base = std::move(base), token = std::move(*token)] {
      // The token is emitted to the app only when the exchange succeeds; a failed exchange emits
      // nothing.
      auto done = desktop::complete_desktop_sign_in(desktop::http::sender({.ca_file = context.session.tools.ca_file}),
                                                    context.session.paths.data_folder, base, token);
      if (done) (void)context.app.emit("desktop-auth", json::Value(token));
    });
  }
}

void register_deep_link_handler(CommandContext& context, SetupHost& host) {
  // The context lives as long as the application, and with it the listener.
  host.listen("deep-link://new-url", [&context](const json::Value& payload) { on_auth_deep_link(context, payload); });
}

}  // namespace corv::shell
