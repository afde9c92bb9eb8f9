#pragma once
// What one HTTP exchange is made of, for every library that talks to an
// outside service. The desktop library sends them with libcurl; libraries
// below it take the sender as a function, so that their tests can answer in
// place of the network.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corv/base/cancel.hpp"
#include "corv/base/error.hpp"

namespace corv::http {

struct Header {
  std::string name;
  std::string value;

  bool operator==(const Header&) const = default;
};

// A body streamed from an open file (owned by the caller) of a known size.
struct FileBody {
  int fd = -1;
  std::uint64_t size = 0;
};

// Receives the answer's body as it arrives: `total` is the announced length
// when the answer gave one. Returning false ends the transfer with an error.
using BodySink = std::function<bool(std::string_view chunk, std::optional<std::uint64_t> total)>;

struct Request {
  std::string method;
  std::string url;
  // Sent in this order, as given.
  std::vector<Header> headers{};
  std::variant<std::monostate, std::string, FileBody> body{};
  // The request carries a secret (a token, a cookie, a signed address): it
  // goes only to an https address, or to http on this computer.
  bool secret = false;
  // Redirects followed (0: an answer 3xx is the answer).
  int max_redirects = 0;
  // Only https, for the first address and for every redirect.
  bool https_only = false;
  // The whole exchange, connecting included, ends after this long.
  std::optional<std::chrono::milliseconds> timeout{};
  // Ends a transfer that moves almost nothing (a few bytes a second) for this
  // long, so a stalled peer cannot hold a command without end.
  std::chrono::seconds stall_limit{30};
  // How much of the body Response::body keeps.
  std::size_t max_body = 1 << 20;
  // Receives the body as it arrives instead of Response::body.
  BodySink sink{};
  // When it stops, the transfer ends with kJobCancelled. Without one, the
  // token of the job this thread runs.
  CancelToken cancel{};
};

struct Response {
  long status = 0;
  std::vector<Header> headers{};
  // The first bytes of the body (Request::max_body at most).
  std::string body{};
  // The body was longer than Request::max_body.
  bool body_cut = false;
  // The address that answered, after any redirects.
  std::string url{};

  // The first header of that name, compared without regard to case.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
  // The body when it is valid UTF-8, else the empty text.
  [[nodiscard]] std::string body_text() const;
};

struct Error {
  // Why nothing came back (address, connection, TLS, sending the body), or
  // "HTTP status N" when the answer carries a status of 400 or above.
  std::string description;
  // The answer itself when there was one.
  std::optional<Response> response;
  // What callers tell apart (Unreachable: no connection was made); the
  // description is the sentence either way.
  ErrorKind kind = ErrorKind::Failed;
};

// Sends one request and waits for the whole answer.
using Sender = std::function<std::expected<Response, Error>(const Request&)>;

}  // namespace corv::http
