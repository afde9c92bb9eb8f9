/*
 * Reads a Response's headers by name, ignoring ASCII case, and gives its body as text only when
 * valid UTF-8.
 */
#include "corv/base/http_types.hpp"

#include "corv/base/text.hpp"

namespace corv::http {

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& h : headers)
    if (text::eq_ignore_ascii_case(h.name, name)) return h.value;
  return std::nullopt;
}

std::string Response::body_text() const { return text::is_valid_utf8(body) ? body : std::string(); }

}  // namespace corv::http
