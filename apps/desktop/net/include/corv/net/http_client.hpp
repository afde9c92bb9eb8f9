#pragma once
// The blocking HTTP client of the outside services (cloud storage,
// publishing, sharing), over libcurl.
//
// TLS certificates and host names are always verified, against the system's
// certificates or the file the client's setup names. Only http and https are
// spoken, connecting gives up after 30 seconds, and a transfer that moves
// less than a few bytes a second for the request's stall limit (30 seconds
// unless it asks otherwise) ends with "the connection stalled: ...". By
// default redirects are not followed and a request sets no overall time
// limit; a request may ask for both, for https alone, and for its body in
// chunks.
// Nothing of a request (address, headers, body) is logged. A peer that
// cannot be connected to fails with the kind Unreachable.

#include <expected>
#include <string>
#include <string_view>

#include "corv/base/http_types.hpp"

namespace corv::desktop::http {

using corv::http::BodySink;
using corv::http::Error;
using corv::http::FileBody;
using corv::http::Header;
using corv::http::Request;
using corv::http::Response;
using corv::http::Sender;

// Whether a secret may be sent to `url`: https with a host, or http to this
// computer ("localhost", 127.0.0.0/8, "::1"), as libcurl itself reads the
// address.
[[nodiscard]] bool secret_may_go_to(std::string_view url);

// What every request of a run shares, resolved once at start-up.
struct ClientSetup {
  // The file of trusted certificates instead of the system's, when not empty
  // (CORVANTA_CA_FILE at start-up: a test server's own certificate).
  std::string ca_file{};
};

// Sends one request and waits for the whole answer. A request marked
// `secret` whose address `secret_may_go_to` refuses is not sent.
[[nodiscard]] std::expected<Response, Error> send(const Request& request, const ClientSetup& setup);

// `send` with the setup held, for the code that takes a Sender.
[[nodiscard]] Sender sender(ClientSetup setup);

}  // namespace corv::desktop::http
