#pragma once
// The blocking HTTP client of the outside services (cloud storage, and later
// publishing and sharing), over libcurl.
//
// TLS certificates and host names are always verified. CORVANTA_CA_FILE, when
// set and not empty, names the file of trusted certificates instead of the
// system's (a test server's own certificate). Only http and https are
// spoken, and connecting gives up after 30 seconds. By default redirects are
// not followed and a request sets no time limit of its own beyond that; a
// request may ask for both, for https alone, and for its body in chunks.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corv::desktop::http {

struct Header {
  std::string name;
  std::string value;
};

// A body streamed from an open file (owned by the caller) of a known size.
struct FileBody {
  int fd = -1;
  std::uint64_t size = 0;
};

// Receives the answer's body as it arrives (instead of Response::body):
// `total` is the announced length when the answer gave one. Returning false
// ends the transfer with an error.
using BodySink = std::function<bool(std::string_view chunk, std::optional<std::uint64_t> total)>;

struct Request {
  std::string method;
  std::string url;
  // Sent in this order, as given.
  std::vector<Header> headers{};
  std::variant<std::monostate, std::string, FileBody> body{};
  // Redirects followed (0: an answer 3xx is the answer).
  int max_redirects = 0;
  // Only https, for the first address and for every redirect.
  bool https_only = false;
  // The whole request, from connecting to the end of the body (0: none).
  std::chrono::milliseconds time_limit{0};
  // Ends a transfer that moves less than one byte a second for this long (0: never).
  std::chrono::seconds stall_limit{0};
  // How much of the body Response::body keeps.
  std::size_t max_body = 1 << 20;
  BodySink sink{};
};

struct Response {
  long status = 0;
  std::vector<Header> headers;
  // The first bytes of the body (Request::max_body at most).
  std::string body;
  // The body was longer than Request::max_body.
  bool body_cut = false;
  // The address that answered, after any redirects.
  std::string url;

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
};

// Sends one request and waits for the whole answer.
[[nodiscard]] std::expected<Response, Error> send(const Request& request);

}  // namespace corv::desktop::http
