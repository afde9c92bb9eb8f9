#pragma once
// What the YouTube and X requests share: the check of an answer, and the one
// sentence every failed request turns into. (Percent-encoding, form bodies
// and Base64 live in corv-base.)

#include <expected>
#include <string>

#include "corv/net/http_client.hpp"

namespace corv::desktop {

// The body of a 2xx answer; for any other status "HTTP {status}: " and the
// first 300 characters of the trimmed body (a body that is not UTF-8 counts
// as empty).
[[nodiscard]] std::expected<std::string, std::string> response_body_or_error(const http::Response& response);

// A failed request: the same text for an answer of 400 or above, else the
// client's own description.
[[nodiscard]] std::string http_error_text(const http::Error& error);

}  // namespace corv::desktop
