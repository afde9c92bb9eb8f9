/*
 * Turns HTTP results into text. A 2xx answer yields its body untouched; anything else yields "HTTP
 * <status>: " plus the trimmed body cut to 300 characters.
 */
#include "corv/publish/publish_requests.hpp"

#include <fmt/format.h>

#include "corv/base/text.hpp"

namespace corv::desktop {
namespace {

std::string status_text(const http::Response& response) {
  return fmt::format("HTTP {}: {}", response.status, text::take_chars(text::trim(response.body_text()), 300));
}

}  // namespace

std::expected<std::string, std::string> response_body_or_error(const http::Response& response) {
  if (response.status >= 200 && response.status <= 299) return response.body_text();
  return std::unexpected(status_text(response));
}

// A transport failure without an answer keeps its own description.
std::string http_error_text(const http::Error& error) {
  if (error.response) return status_text(*error.response);
  return error.description;
}

}  // namespace corv::desktop
