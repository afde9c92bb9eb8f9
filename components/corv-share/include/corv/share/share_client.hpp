#pragma once
// The client of the web share service: an HTTP JSON API under one base
// address that knows a signed-in user by a session cookie. It carries one
// video into the service and shares it with one e-mail address, and it
// trades the desktop token of a finished sign-in for a session token.
//
// It keeps nothing between calls and retries nothing. Requests go through the
// sender it is given (libcurl in the program); every one of them carries a
// secret (the cookie, the desktop token, a signed upload address), so the
// sender sends it only over https or to this computer.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "corv/base/http_types.hpp"

namespace corv::share {

struct ShareError {
  enum class Kind : std::uint8_t { Http, Transport, Json, Io };
  Kind kind = Kind::Transport;
  std::uint16_t status = 0;  // Http only
  std::string detail;        // the reply body (Http), else the cause

  static ShareError http(std::uint16_t status, std::string body) { return {Kind::Http, status, std::move(body)}; }
  static ShareError transport(std::string text) { return {Kind::Transport, 0, std::move(text)}; }
  static ShareError json(std::string text) { return {Kind::Json, 0, std::move(text)}; }
  static ShareError io(std::string text) { return {Kind::Io, 0, std::move(text)}; }

  // "http 403: {body}", "transport: ...", "json: ...", "io: ...".
  [[nodiscard]] std::string text() const;
  bool operator==(const ShareError&) const = default;
};

// Without any trailing "/" (blanks are left alone).
std::string trim_base_url(std::string_view base);

// "__Secure-better-auth.session_token=" and the token for an https base
// (scheme in any case, blanks around the base ignored), else
// "better-auth.session_token=" and the token.
std::string session_cookie_header(std::string_view base, std::string_view session_token);

// From the extension in any letter case: mp4, mov, webm or mkv.
[[nodiscard]] std::expected<std::string, ShareError> share_content_type(const std::filesystem::path& path);

// Uploads the file to the service, records it as a video and shares it with
// `email`; answers the share link. What was started before a failure is
// cleaned up once, best effort (the upload aborted, or the video record
// deleted). `base` is already trimmed.
[[nodiscard]] std::expected<std::string, ShareError> upload_and_share(const http::Sender& send, std::string_view base,
                                                        std::string_view session_token,
                                                        const std::filesystem::path& path, std::string_view title,
                                                        std::string_view email);

// The session token the service gives for a desktop token (an empty one too).
[[nodiscard]] std::expected<std::string, ShareError> exchange_desktop_token(const http::Sender& send, std::string_view base,
                                                              std::string_view desktop_token);

}  // namespace corv::share
