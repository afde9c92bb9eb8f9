#pragma once
// The blocking HTTP client of the outside services (cloud storage, and later
// publishing and sharing), over libcurl.
//
// TLS certificates and host names are always verified. CORVANTA_CA_FILE, when
// set and not empty, names the file of trusted certificates instead of the
// system's (a test server's own certificate). Only http and https are
// spoken, redirects are not followed, and connecting gives up after 30
// seconds; a request sets no time limit beyond that unless it asks for one.

#include <chrono>
#include <cstdint>
#include <expected>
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

struct Request {
  std::string method;
  std::string url;
  // Sent in this order, as given.
  std::vector<Header> headers{};
  std::variant<std::monostate, std::string, FileBody> body{};
  // The whole exchange gives up after this long, when set.
  std::optional<std::chrono::seconds> time_limit{};
};

struct Response {
  long status = 0;
  std::vector<Header> headers;
  // The first bytes of the body (1 MiB at most).
  std::string body;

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
