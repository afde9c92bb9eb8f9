#pragma once
// The blocking HTTP client of the outside services (cloud storage,
// publishing, sharing), over libcurl.
//
// TLS certificates and host names are always verified. CORVANTA_CA_FILE, when
// set and not empty, names the file of trusted certificates instead of the
// system's (a test server's own certificate). Only http and https are
// spoken, connecting gives up after 30 seconds, and a transfer that moves
// less than a few bytes a second for the request's stall limit (30 seconds
// unless it asks otherwise) ends with "the connection stalled: ...". By
// default redirects are not followed and a request sets no overall time
// limit; a request may ask for both, for https alone, and for its body in
// chunks.
// Nothing of a request (address, headers, body) is logged.

#include <expected>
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

// Sends one request and waits for the whole answer. A request marked
// `secret` whose address `secret_may_go_to` refuses is not sent.
[[nodiscard]] std::expected<Response, Error> send(const Request& request);

}  // namespace corv::desktop::http
