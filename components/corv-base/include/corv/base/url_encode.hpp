#pragma once
// Percent-encoding as OAuth 1.0a and form bodies need it: only the
// unreserved characters of RFC 3986 (A-Z, a-z, 0-9, "-", ".", "_", "~") stay
// as they are; every other byte becomes "%" and two upper-case hex digits,
// so a blank is "%20", never "+".

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corv {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

std::string percent_encode(std::string_view text);

// "name=value" pairs, both sides percent-encoded, joined by "&" in the given
// order: a form body or a query string.
std::string form_encode(const FormPairs& pairs);

}  // namespace corv
