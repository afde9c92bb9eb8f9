#pragma once
// Text rules shared by every library: white space, case mapping and counting
// by Unicode scalar values, all from utf8proc's Unicode tables.
//
// Input is UTF-8. A byte that does not start a valid sequence counts as one
// unit of its own and is copied through unchanged, so damaged text never
// crashes a caller and never loses bytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corv::text {

// The Unicode White_Space property: tab, line feed, vertical tab, form feed,
// carriage return, U+0085 and every space, line or paragraph separator.
bool is_whitespace(char32_t c);

// Without leading and/or trailing white space.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// Empty once trimmed.
bool is_blank(std::string_view s);

// The pieces between runs of white space; never an empty piece.
std::vector<std::string_view> split_whitespace(std::string_view s);

// Only A-Z / a-z change; every other byte stays as it is.
std::string ascii_lowercase(std::string_view s);
std::string ascii_uppercase(std::string_view s);
bool eq_ignore_ascii_case(std::string_view a, std::string_view b);

// Full Unicode case mappings: a character may become several ("ß" upper-cases
// to "SS", "İ" lower-cases to "i̇"), and a capital sigma that ends a word
// lower-cases to the final form "ς".
std::string to_lowercase(std::string_view s);
std::string to_uppercase(std::string_view s);

// Counting and cutting by Unicode scalar values, never inside a character.
std::size_t char_count(std::string_view s);
std::string_view take_chars(std::string_view s, std::size_t n);  // the first n (all when shorter)
std::string_view skip_chars(std::string_view s, std::size_t n);  // what follows the first n
bool is_valid_utf8(std::string_view s);
// The length of the valid UTF-8 sequence at the start of `s` (not empty), or
// minus the length of its longest valid beginning (at least one byte).
int utf8_sequence(std::string_view s);

// Without any number of leading copies of `prefix` ("rtmp://rtmp://a" less
// "rtmp://" is "a").
std::string_view strip_prefix_repeated(std::string_view s, std::string_view prefix);

// What a caller sent, as an error sentence quotes it: the first
// kQuotedInputChars characters, and "…" in place of the rest, so a hostile
// megabyte never comes back in the answer or the log.
inline constexpr std::size_t kQuotedInputChars = 200;
std::string quoted_input(std::string_view s);
// The bytes as valid UTF-8: each broken sequence (its longest valid beginning,
// or one stray byte) becomes U+FFFD, as file names are shown when they are not
// valid text.
std::string lossy_utf8(std::string_view s);

}  // namespace corv::text
