/*
 * Shares a recorded take as a link through the share service. share_last trims and checks the
 * base, desktop token and email, in that order, before any request. It then shares the given path,
 * or the newest take from the library. share_take reuses a cached session token, or exchanges the
 * desktop token and saves the session before uploading. The new session therefore stays saved even
 * when the upload later fails.
 */
#include "corv/publish/sharing.hpp"

#include "corv/base/text.hpp"
#include "corv/library/library_listing.hpp"
#include "corv/publish/share_session.hpp"
#include "corv/share/share_client.hpp"

namespace corv::desktop {
namespace {

// Used both for a missing email and for one that fails check_share_recipient, so the caller sees
// one message.
constexpr std::string_view kRecipientRefused = "Enter an email address. Corvanta will not send the share to a placeholder.";

}  // namespace

std::string_view placeholder_recipient() { return "you@corvanta.invalid"; }

// Only a loose shape check: after trimming, the address must be non-empty and contain an '@' that
// is neither first nor last. It must also not be the placeholder in any letter case. " a b@c@d "
// passes as "a b@c@d".
std::expected<std::string, std::string> check_share_recipient(std::string_view email) {
  auto address = text::trim(email);
  if (address.empty() || address.find('@') == std::string_view::npos || address.starts_with('@') ||
      address.ends_with('@') || text::eq_ignore_ascii_case(address, placeholder_recipient()))
    return std::unexpected(std::string(kRecipientRefused));
  return std::string(address);
}

std::expected<std::string, std::string> share_take(const http::Sender& send, const std::filesystem::path& data_folder,
                                                   const std::filesystem::path& take, std::string_view base,
                                                   std::string_view desktop_token, std::string_view email) {
  // The recipient is checked before any token lookup or request.
  auto recipient = CORV_TRY(check_share_recipient(email));
  const std::string trimmed_base = share::trim_base_url(base);
  auto token = cached_share_token(data_folder, trimmed_base, desktop_token);
  // Remembers whether the token came from disk. A 401 is reworded only in that case, since a token
  // exchanged moments ago is not an expired login.
  const bool saved = token.has_value();
  if (!saved) {
    auto exchanged = share::exchange_desktop_token(send, trimmed_base, desktop_token);
    if (!exchanged) return std::unexpected(exchanged.error().text());
    // The session is saved before the upload, so a failed save stops the share before anything is
    // uploaded.
    CORV_TRY(save_share_session(data_folder, base, desktop_token, *exchanged));
    token = std::move(*exchanged);
  }
  auto link = share::upload_and_share(send, trimmed_base, *token, take, "Corvanta", recipient);
  if (link) return std::move(*link);
  // A saved session the service no longer knows: a new sign-in mends it.
  if (saved && link.error().kind == share::ShareError::Kind::Http && link.error().status == 401)
    return std::unexpected(std::string("The saved login expired. Sign in again before sharing."));
  // Other failures, including a 401 right after a fresh exchange, pass through as the share
  // client's text.
  return std::unexpected(link.error().text());
}

std::expected<std::string, std::string> share_latest_take(const http::Sender& send,
                                                          const std::filesystem::path& data_folder,
                                                          const std::filesystem::path& library, std::string_view base,
                                                          std::string_view desktop_token, std::string_view email) {
  auto takes = CORV_TRY(list_library_takes(library));
  if (takes.empty()) return std::unexpected(std::string("library is empty"));
  // The tests show front() is the take with the largest created_unix_ms.
  return share_take(send, data_folder, takes.front().path, base, desktop_token, email);
}

using LibraryFolder = std::expected<std::filesystem::path, std::string>;

// The library_folder callback runs only when no path is given, and only after the base, token and
// email all pass.
std::expected<std::string, std::string> share_last(const http::Sender& send, const std::filesystem::path& data_folder,
                                                   const std::function<LibraryFolder()>& library_folder,
                                                   const std::optional<std::string>& base_url,
                                                   const std::optional<std::string>& token,
                                                   const std::optional<std::string>& email,
                                                   const std::optional<std::string>& path) {
  auto base = trim_optional_text(base_url);
  if (!base) return std::unexpected(std::string("a Corvanta base URL is required"));
  auto desktop_token = trim_optional_text(token);
  if (!desktop_token) {
    // Without a token argument, falls back to the desktop token stored for this same base; another
    // base has none.
    auto stored = stored_share_tokens(data_folder, *base);
    if (!stored) return std::unexpected(std::string("a desktop token is required"));
    desktop_token = std::move(stored->desktop_token);
  }
  auto recipient = trim_optional_text(email);
  // A missing email gets the same message as an invalid one.
  if (!recipient) return std::unexpected(std::string(kRecipientRefused));
  auto address = CORV_TRY(check_share_recipient(*recipient));
  if (auto take = trim_optional_text(path))
    return share_take(send, data_folder, *take, *base, *desktop_token, address);
  return share_latest_take(send, data_folder, CORV_TRY(library_folder()), *base, *desktop_token, address);
}

}  // namespace corv::desktop
