/*
 * Percent-encodes bytes, keeping only the RFC 3986 unreserved set, and builds form bodies from
 * name-value pairs in their given order.
 */
#include "corv/base/url_encode.hpp"

namespace corv {

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
      continue;
    }
    out += '%';
    // The high nibble comes first, then the low one, in upper-case digits: byte 0xC3 gives "%C3".
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

std::string form_encode(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // The separator goes before every pair except the first; a space becomes %20, never +.
    if (!out.empty()) out += '&';
    out += percent_encode(name);
    out += '=';
    out += percent_encode(value);
  }
  return out;
}

}  // namespace corv
