#include "corv/base/text.hpp"

#include <cstdint>
#include <cstring>

#include <utf8proc.h>

#include <array>

namespace corv::text {
namespace {

// One character read from UTF-8; a byte that starts no valid sequence is a
// unit of one byte with `valid` false.
struct Unit {
  char32_t c = 0;
  std::size_t size = 1;
  bool valid = false;
};

Unit read_unit(std::string_view s, std::size_t at) {
  utf8proc_int32_t c = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(s.data() + at);
  utf8proc_ssize_t n = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(s.size() - at), &c);
  if (n <= 0) return {};
  return {static_cast<char32_t>(c), static_cast<std::size_t>(n), true};
}

utf8proc_category_t category(char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)); }

char32_t simple_lower(char32_t c) {
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

char32_t simple_upper(char32_t c) {
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}

void append(std::string& out, char32_t c) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// The full case folding of one character (several characters for "ß", the
// ligatures and the Greek letters with iota subscript).
struct Folded {
  std::array<utf8proc_int32_t, 4> c{};
  std::size_t size = 0;
};

Folded case_fold(char32_t c) {
  Folded f;
  int boundclass = 0;
  utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), f.c.data(),
                                               static_cast<utf8proc_ssize_t>(f.c.size()), UTF8PROC_CASEFOLD,
                                               &boundclass);
  if (n <= 0 || static_cast<std::size_t>(n) > f.c.size()) {
    f.c[0] = static_cast<utf8proc_int32_t>(c);
    f.size = 1;
    return f;
  }
  f.size = static_cast<std::size_t>(n);
  return f;
}

// The Cased property: letters with a case, and the symbols and numbers that
// have a case partner (circled letters, Roman numerals).
bool is_cased(char32_t c) {
  switch (category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
      return true;
    default:
      return simple_lower(c) != c || simple_upper(c) != c;
  }
}

// The Case_Ignorable property: marks, format characters, modifiers, and the
// characters that may stand inside a word (apostrophes, periods, colons).
bool is_case_ignorable(char32_t c) {
  switch (category(c)) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_SK:
      return true;
    default:
      break;
  }
  // Word_Break MidLetter, MidNumLet and Single_Quote, which no general
  // category singles out.
  switch (c) {
    case U'\'': case U'.': case U':': case U'\u00B7': case U'\u0387': case U'\u055F': case U'\u05F4':
    case U'\u2018': case U'\u2019': case U'\u2024': case U'\u2027': case U'\uFE13': case U'\uFE52':
    case U'\uFE55': case U'\uFF07': case U'\uFF0E': case U'\uFF1A':
      return true;
    default:
      return false;
  }
}

// Whether, skipping case-ignorable characters from `at` on, the next
// character is cased.
bool cased_follows(std::string_view s, std::size_t at) {
  while (at < s.size()) {
    Unit u = read_unit(s, at);
    if (!u.valid) return false;
    if (!is_case_ignorable(u.c)) return is_cased(u.c);
    at += u.size;
  }
  return false;
}

constexpr char32_t capital_sigma = U'\u03A3';
constexpr char32_t capital_i_with_dot = U'\u0130';

}  // namespace

bool is_whitespace(char32_t c) {
  if ((c >= U'\t' && c <= U'\r') || c == U'\u0085') return true;
  switch (category(c)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

std::string_view trim_start(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size()) {
    Unit u = read_unit(s, at);
    if (!u.valid || !is_whitespace(u.c)) break;
    at += u.size;
  }
  return s.substr(at);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = 0;
  for (std::size_t at = 0; at < s.size();) {
    Unit u = read_unit(s, at);
    at += u.size;
    if (!u.valid || !is_whitespace(u.c)) end = at;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

bool is_blank(std::string_view s) { return trim_start(s).empty(); }

std::vector<std::string_view> split_whitespace(std::string_view s) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  bool in_piece = false;
  for (std::size_t at = 0; at < s.size();) {
    Unit u = read_unit(s, at);
    bool space = u.valid && is_whitespace(u.c);
    if (space && in_piece) pieces.push_back(s.substr(start, at - start));
    if (!space && !in_piece) start = at;
    in_piece = !space;
    at += u.size;
  }
  if (in_piece) pieces.push_back(s.substr(start));
  return pieces;
}

std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

std::string ascii_uppercase(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string to_lowercase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Whether the last character that is not case-ignorable was cased: the
  // first half of the final-sigma condition.
  bool cased_before = false;
  for (std::size_t at = 0; at < s.size();) {
    Unit u = read_unit(s, at);
    if (!u.valid) {
      out.push_back(s[at]);
      cased_before = false;
      at += 1;
      continue;
    }
    if (u.c == capital_sigma) {
      append(out, cased_before && !cased_follows(s, at + u.size) ? U'\u03C2' : U'\u03C3');
    } else if (u.c == capital_i_with_dot) {
      // The one character whose full lower-case mapping is longer than the
      // simple one: it keeps its dot as a combining mark.
      append(out, U'i');
      append(out, U'\u0307');
    } else {
      append(out, simple_lower(u.c));
    }
    if (!is_case_ignorable(u.c)) cased_before = is_cased(u.c);
    at += u.size;
  }
  return out;
}

std::string to_uppercase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t at = 0; at < s.size();) {
    Unit u = read_unit(s, at);
    if (!u.valid) {
      out.push_back(s[at]);
      at += 1;
      continue;
    }
    at += u.size;
    // A lower- or title-case letter that folds to several characters ("ß" to
    // "ss", "ﬁ" to "fi") upper-cases to those characters upper-cased; these
    // are exactly the expanding upper-case mappings.
    utf8proc_category_t cat = category(u.c);
    if (cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT) {
      Folded f = case_fold(u.c);
      if (f.size > 1) {
        for (std::size_t i = 0; i < f.size; ++i) append(out, simple_upper(static_cast<char32_t>(f.c[i])));
        continue;
      }
    }
    append(out, simple_upper(u.c));
  }
  return out;
}

std::size_t char_count(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < s.size(); at += read_unit(s, at).size) ++count;
  return count;
}

std::string_view take_chars(std::string_view s, std::size_t n) {
  std::size_t at = 0;
  for (; n > 0 && at < s.size(); --n) at += read_unit(s, at).size;
  return s.substr(0, at);
}

std::string_view skip_chars(std::string_view s, std::size_t n) { return s.substr(take_chars(s, n).size()); }

std::string_view strip_prefix_repeated(std::string_view s, std::string_view prefix) {
  while (s.starts_with(prefix)) s.remove_prefix(prefix.size());
  return s;
}

std::string quoted_input(std::string_view s) {
  auto kept = take_chars(s, kQuotedInputChars);
  if (kept.size() == s.size()) return std::string(s);
  return std::string(kept) + "\u2026";
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t at = 0; at < s.size();) {
    // ASCII needs no decoding, and whole documents are mostly ASCII: skip it
    // eight bytes at a time.
    if (at + 8 <= s.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, s.data() + at, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        at += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[at]) < 0x80) {
      ++at;
      continue;
    }
    Unit u = read_unit(s, at);
    if (!u.valid) return false;
    at += u.size;
  }
  return true;
}

int utf8_sequence(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  int need = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) need = 1;
  else if (lead == 0xE0) need = 2, low = 0xA0;
  else if (lead >= 0xE1 && lead <= 0xEC) need = 2;
  else if (lead == 0xED) need = 2, high = 0x9F;
  else if (lead >= 0xEE && lead <= 0xEF) need = 2;
  else if (lead == 0xF0) need = 3, low = 0x90;
  else if (lead >= 0xF1 && lead <= 0xF3) need = 3;
  else if (lead == 0xF4) need = 3, high = 0x8F;
  else return -1;
  for (int i = 1; i <= need; ++i) {
    auto at = static_cast<std::size_t>(i);
    if (at >= s.size()) return -i;
    unsigned char c = byte(at);
    if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return -i;
  }
  return need + 1;
}

std::string lossy_utf8(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  while (!s.empty()) {
    int n = utf8_sequence(s);
    if (n > 0) out.append(s.substr(0, static_cast<std::size_t>(n)));
    else out += "\xEF\xBF\xBD";
    s.remove_prefix(static_cast<std::size_t>(n > 0 ? n : -n));
  }
  return out;
}

}  // namespace corv::text
