/*
 * Reads JSON text into Values through TextReader, which keeps an index into the text and moves it
 * past each token. parse_value_into looks at the first non-blank byte. Scalars are read in place,
 * while arrays and objects gather their parts on the shared item_stack_ and member_stack_ and move
 * them into a container at the closing bracket, and each level erases what it pushed. Strings
 * without escapes come back as views into the text, and escaped ones are decoded into scratch_,
 * which the next parse_str clears. ignore_value skips a value with an explicit stack instead of
 * recursion, and read_shaped reuses the key order of the previous object at the same depth.
 */
#include <algorithm>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <tuple>
#include <locale.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "corv/base/json/reader.hpp"
#include "corv/base/try.hpp"

namespace corv::json {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// -1 marks a byte that is not a hex digit, and callers test for it.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes a code point as one to four UTF-8 bytes. Callers pass at most 0x10FFFF, the largest sum
// a surrogate pair gives. For example, 0xE9 is below 0x800 and becomes 0xC3 0xA9.
void push_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The length of the well-formed UTF-8 character at `p`, or 0 for none: no
// overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_length(const unsigned char* p, const unsigned char* end) {
  unsigned char c = *p;
  if (c < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, so two-byte leads begin at 0xC2.
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    // After 0xE0, a second byte below 0xA0 would be overlong. After 0xED, one above 0x9F would
    // encode a surrogate.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    // After 0xF0, a second byte below 0x90 is overlong, and after 0xF4, one above 0x8F goes past
    // U+10FFFF. Leads above 0xF4 fall to the else branch.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The lead and `need` more bytes must all lie before end, so with only 2 bytes left a three-byte
  // character is rejected.
  if (static_cast<std::size_t>(end - p) <= need) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  // Only the second byte has a narrowed range. The others must be plain continuation bytes from
  // 0x80 to 0xBF.
  for (std::size_t k = 2; k <= need; ++k)
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  return need + 1;
}

// How many bytes from `p` on, of the `n` there, are printable ASCII other
// than a quote and a backslash: the plain run of a string, which a reader
// skips sixteen bytes at a time.
[[gnu::always_inline]] inline std::size_t plain_run(const char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  // A signed compare: bytes above 0x7F read as negative, below the space too.
  const __m128i space = _mm_set1_epi8(0x20);
  // i never passes n, so n - i cannot wrap. Each block of 16 bytes is tested at once.
  for (; n - i >= 16; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // A lane stops the run if it is a quote or a backslash, or if it is below 0x20 as a signed
    // byte. The signed test catches control bytes and every byte of 0x80 and above.
    __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                _mm_cmplt_epi8(v, space));
    // The lowest set bit of the mask is the first stopping byte in text order, so mask 0b1000 adds
    // 3 to i.
    if (int mask = _mm_movemask_epi8(stop); mask != 0)
      return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
  }
#endif
  // The tail of fewer than 16 bytes, or the whole text without SSE2, gets the same test byte by
  // byte. 0x7F passes in both paths.
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(p[i]);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
  }
  return i;
}

// Skips JSON whitespace from `i` on and gives the byte there, or -1 at the
// end. The indentation of a pretty text comes in runs, which are skipped
// sixteen bytes at a time.
[[gnu::always_inline]] inline int skip_blanks(std::string_view text, std::size_t& i) {
  const std::size_t n = text.size();
  // Fast path: the cursor already sits on a token, as between most tokens of compact text.
  if (i < n && static_cast<unsigned char>(text[i]) > ' ') return static_cast<unsigned char>(text[i]);
  // The one space after a colon.
  if (n - i >= 2 && text[i] == ' ' && static_cast<unsigned char>(text[i + 1]) > ' ')
    return static_cast<unsigned char>(text[++i]);
#if defined(__SSE2__)
  // Each block of 16 is searched for any byte that is not one of the four JSON blanks.
  for (; n - i >= 16; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    __m128i spaces = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    __m128i others = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    __m128i blank = _mm_or_si128(spaces, others);
    // Inverting the movemask leaves one bit for each non-blank lane. The lowest of these is the
    // first token byte, and i moves exactly to it.
    if (auto other = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu; other != 0) {
      i += static_cast<std::size_t>(std::countr_zero(other));
      return static_cast<unsigned char>(text[i]);
    }
  }
#endif
  // A bit set of the four blank bytes, all at or below 0x20, read by shifting.
  constexpr std::uint64_t blank = (1ULL << ' ') | (1ULL << '\n') | (1ULL << '\t') | (1ULL << '\r');
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Testing c > ' ' first keeps the shift below 64. A control byte such as 0x01 has no bit set,
    // so it is returned as a token for the caller to reject.
    if (c > ' ' || ((blank >> c) & 1) == 0) return c;
  }
  return -1;
}

// After an opening quote at `i`: a string of plain ASCII without escapes,
// up to its closing quote, which `i` moves past; nothing, with `i` left
// alone, for any other string.
[[gnu::always_inline]] inline std::optional<std::string_view> plain_str(std::string_view text, std::size_t& i) {
  const std::size_t run = plain_run(text.data() + i, text.size() - i);
  // If the run reaches the end, or stops on a backslash, a control byte or a non-ASCII byte, i is
  // untouched and parse_str starts again from the same place.
  if (i + run == text.size() || text[i + run] != '"') return std::nullopt;
  std::string_view s = text.substr(i, run);
  i += run + 1;
  return s;
}

// Whether the text from `i` on holds `bytes` and then a quote: the key of a
// member, when `bytes` is a plain key (no quote, backslash or control
// character), or the comma and blanks before one. Both are short, so the
// bytes are compared in words rather than by a call.
[[gnu::always_inline]] inline bool before_quote(std::string_view text, std::size_t i, std::string_view bytes) {
  const std::size_t n = bytes.size();
  // The text must hold n bytes and then the quote, so text.size() - i must exceed n. This also
  // keeps the word reads below in bounds. i must not be past text.size(), or the unsigned
  // difference wraps.
  if (text.size() - i <= n || text[i + n] != '"') return false;
  const char* p = text.data() + i;
  const char* k = bytes.data();
  auto word = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  auto half = [](const char* at) {
    std::uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  // From 8 bytes on, whole words are compared, and the last word ends at n, overlapping the one
  // before. For n = 11, the words at offsets 0 and 3 cover all 11 bytes.
  if (n >= 8) {
    for (std::size_t at = 0; at + 8 < n; at += 8)
      if (word(p + at) != word(k + at)) return false;
    return word(p + n - 8) == word(k + n - 8);
  }
  // From 4 to 7 bytes, two 32-bit halves are compared, possibly overlapping. For 6 bytes these are
  // the halves at 0 and 2.
  if (n >= 4) return half(p) == half(k) && half(p + n - 4) == half(k + n - 4);
  for (std::size_t at = 0; at < n; ++at)
    if (p[at] != k[at]) return false;
  return true;
}

// A string or a number starting at `index`, read into `data` where it stands
// rather than by a call down to parse_value_into, whose frame is sized for
// arrays and objects: most values are one of these. False, with nothing read,
// for any other value.
[[gnu::always_inline]] inline std::expected<bool, Error> read_scalar(TextReader& reader, std::string_view text,
                                                                      std::size_t& index, Value::Data& data) {
  // -1 at the end matches neither branch, so false is returned and the caller reports the fault.
  const int c = index < text.size() ? static_cast<unsigned char>(text[index]) : -1;
  if (c == '"') {
    ++index;
    // index is past the opening quote. plain_str moves it only on success, so parse_str can start
    // over from the same place.
    if (auto plain = plain_str(text, index)) data.emplace<std::string>(*plain);
    else data.emplace<std::string>(CORV_TRY(reader.parse_str()));
    return true;
  }
  if (c >= '0' && c <= '9') {
    // true because no minus sign was eaten here. Values starting with '-' return false and go to
    // parse_value_into.
    data.emplace<Number>(CORV_TRY(reader.parse_number(true)));
    return true;
  }
  return false;
}

// Decimal text to double, independent of the process locale.
double parse_double(std::string_view text) {
  // Made once, on first use, and kept for the life of the process. strtod_l then reads '.' as the
  // decimal point whatever the global locale is.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // Copied to get a NUL-terminated buffer, because strtod_l reads up to a terminator and the view
  // is a slice of longer text.
  std::string buf(text);
  return strtod_l(buf.c_str(), nullptr, c_locale);
}

Unexpected unexpected_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::PosInt: return Unexpected::of_unsigned(n.u);
    case Number::Kind::NegInt: return Unexpected::of_signed(n.i);
    case Number::Kind::Float: return Unexpected::of_float(n.f);
  }
  // A kind the switch does not name is described by its float member.
  return Unexpected::of_float(n.f);
}

}  // namespace

int TextReader::parse_whitespace() { return skip_blanks(text_, index_); }

Error TextReader::error_at(ErrorCode code, std::size_t i) const {
  std::string_view before = text_.substr(0, i);
  auto last_nl = before.rfind('\n');
  std::size_t start_of_line = last_nl == std::string_view::npos ? 0 : last_nl + 1;
  std::size_t line = 1;
  for (std::size_t k = 0; k < start_of_line; ++k)
    if (text_[k] == '\n') ++line;
  return Error{std::string(error_code_text(code)), line, i - start_of_line};
}

Error TextReader::error(ErrorCode code) const { return error_at(code, index_); }

// min keeps the position at the end of the text when index_ is already there.
Error TextReader::peek_error(ErrorCode code) const { return error_at(code, std::min(text_.size(), index_ + 1)); }

// An error that already has a place keeps it. Otherwise it takes the place of index_ as the caller
// left it. The TrailingCharacters code only carries the position, and its message is dropped.
Error TextReader::fix_position(Error err) const {
  if (err.has_place()) return err;
  Error placed = error_at(ErrorCode::TrailingCharacters, index_);
  err.line = placed.line;
  err.column = placed.column;
  return err;
}

// Called after the first letter was eaten. rest holds the remaining letters, such as "ull" for
// null. index_ has already passed a wrong byte, so error's 0-based offset names that byte as a
// 1-based column.
Status TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (index_ >= text_.size()) return std::unexpected(error(ErrorCode::EofWhileParsingValue));
    char c = text_[index_++];
    if (c != expected) return std::unexpected(error(ErrorCode::ExpectedSomeIdent));
  }
  return {};
}

std::expected<std::uint16_t, Error> TextReader::decode_hex_escape() {
  // With fewer than four bytes left, index_ jumps to the end so that the EOF error points there.
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    return std::unexpected(error(ErrorCode::EofWhileParsingString));
  }
  int value = 0;
  bool ok = true;
  // All four bytes are read and consumed even if one is bad, so the error is placed after the
  // whole escape. A bad digit counts as 0.
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(text_[index_ + static_cast<std::size_t>(k)]);
    if (h < 0) ok = false;
    value = value * 16 + (h < 0 ? 0 : h);
  }
  index_ += 4;
  if (!ok) return std::unexpected(error(ErrorCode::InvalidEscape));
  return static_cast<std::uint16_t>(value);
}

Status TextReader::parse_unicode_escape() {
  auto first = CORV_TRY(decode_hex_escape());
  std::uint32_t n = first;
  // A trailing surrogate here has no leading half before it.
  if (n >= 0xDC00 && n <= 0xDFFF) return std::unexpected(error(ErrorCode::LoneLeadingSurrogateInHexEscape));
  // Values outside D800 to DBFF are ordinary characters of the basic plane.
  if (n < 0xD800 || n > 0xDBFF) {
    push_utf8(scratch_, n);
    return {};
  }
  // A leading surrogate: its trailing half must follow as another escape.
  for (char expected : {'\\', 'u'}) {
    if (index_ >= text_.size()) return std::unexpected(error(ErrorCode::EofWhileParsingString));
    char c = text_[index_++];
    if (c != expected) return std::unexpected(error(ErrorCode::UnexpectedEndOfHexEscape));
  }
  auto second = CORV_TRY(decode_hex_escape());
  std::uint32_t n2 = second;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return std::unexpected(error(ErrorCode::LoneLeadingSurrogateInHexEscape));
  // For example, leading 0xD83D and trailing 0xDE00 give ((0x3D << 10) | 0x200) + 0x10000 =
  // 0x1F600.
  push_utf8(scratch_, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return {};
}

// Called with index_ just past the backslash. It appends the decoded character to scratch_.
Status TextReader::parse_escape() {
  if (index_ >= text_.size()) return std::unexpected(error(ErrorCode::EofWhileParsingString));
  char c = text_[index_++];
  switch (c) {
    case '"': scratch_ += '"'; return {};
    case '\\': scratch_ += '\\'; return {};
    case '/': scratch_ += '/'; return {};
    case 'b': scratch_ += '\b'; return {};
    case 'f': scratch_ += '\f'; return {};
    case 'n': scratch_ += '\n'; return {};
    case 'r': scratch_ += '\r'; return {};
    case 't': scratch_ += '\t'; return {};
    case 'u': return parse_unicode_escape();
    default: return std::unexpected(error(ErrorCode::InvalidEscape));
  }
}

std::expected<std::string_view, Error> TextReader::parse_str() {
  scratch_.clear();
  // copied becomes true at the first escape. From then on the result is built in scratch_, and
  // before that it is a view into the text.
  bool copied = false;
  // Text of plain ASCII and escapes is valid UTF-8 by construction; only raw
  // bytes above 0x7F need checking, each character where it stands (its
  // bytes never include a quote or a backslash). A bad one is told at the
  // closing quote, after any other fault of the string.
  bool invalid = false;
  // start marks the first byte not yet copied into scratch_.
  std::size_t start = index_;
  const std::size_t size = text_.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  while (true) {
    while (true) {
      // Plain ASCII runs alternate with multibyte characters. The loop stops at the end or at a
      // byte below 0x80 that ended a run: a quote, a backslash or a control byte.
      index_ += plain_run(text_.data() + index_, size - index_);
      if (index_ == size || bytes[index_] < 0x80) break;
      std::size_t length = utf8_length(bytes + index_, bytes + size);
      if (length == 0) {
        invalid = true;
        // An ill-formed byte is stepped over alone, so scanning goes on and still finds the
        // string's end.
        length = 1;
      }
      index_ += length;
    }
    if (index_ == size) return std::unexpected(error(ErrorCode::EofWhileParsingString));
    char c = text_[index_];
    if (c == '"') {
      std::string_view result;
      if (copied) {
        scratch_.append(text_.substr(start, index_ - start));
        result = scratch_;
      } else {
        result = text_.substr(start, index_ - start);
      }
      // index_ moves past the closing quote before the UTF-8 verdict, so that error is placed
      // after the string.
      ++index_;
      if (invalid) return std::unexpected(error(ErrorCode::InvalidUnicodeCodePoint));
      return result;
    }
    if (c == '\\') {
      // The bytes since start go into scratch_ before the escape appends its decoded character,
      // which keeps scratch_ in text order.
      scratch_.append(text_.substr(start, index_ - start));
      copied = true;
      ++index_;
      CORV_TRY(parse_escape());
      start = index_;
      continue;
    }
    ++index_;
    // A raw byte below 0x20. index_ moves past it so that the error names it.
    return std::unexpected(error(ErrorCode::ControlCharacterWhileParsingString));
  }
}

std::expected<Number, Error> TextReader::parse_number(bool positive) {
  const std::size_t size = text_.size();
  // For a negative number the caller ate the '-', so the text starts one byte back. parse_double
  // needs that sign.
  const std::size_t number_start = positive ? index_ : index_ - 1;
  if (index_ >= size) return std::unexpected(error(ErrorCode::EofWhileParsingValue));
  char c = text_[index_++];
  std::uint64_t significand = 0;
  bool is_float = false;
  if (c == '0') {
    // A leading zero may not be followed by another digit, as in "01".
    if (is_digit(peek())) return std::unexpected(peek_error(ErrorCode::InvalidNumber));
  } else if (c >= '1' && c <= '9') {
    significand = static_cast<std::uint64_t>(c - '0');
    // Nineteen digits always fit; only a longer run needs the overflow check.
    for (const std::size_t unchecked = std::min(size, index_ + 18);
         index_ < unchecked && is_digit(static_cast<unsigned char>(text_[index_])); ++index_)
      significand = significand * 10 + static_cast<std::uint64_t>(text_[index_] - '0');
    // Each later digit is checked against the 64-bit maximum. With "18446744073709551616", the
    // last digit finds 1844674407370955161 > (max - 6) / 10 = 1844674407370955160, so is_float is
    // set. The remaining digits are only skipped, and parse_double reads the full text.
    while (is_digit(peek())) {
      auto digit = static_cast<std::uint64_t>(text_[index_] - '0');
      if (!is_float && significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) is_float = true;
      if (!is_float) significand = significand * 10 + digit;
      ++index_;
    }
  } else {
    return std::unexpected(error(ErrorCode::InvalidNumber));
  }

  if (peek() == '.') {
    ++index_;
    bool any = false;
    while (is_digit(peek())) {
      ++index_;
      any = true;
    }
    // A '.' needs at least one digit after it. "1." at the end is EOF, and "1.x" is an invalid
    // number.
    if (!any) {
      return std::unexpected(
          peek_error(index_ < size ? ErrorCode::InvalidNumber : ErrorCode::EofWhileParsingValue));
    }
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++index_;
    if (peek() == '+' || peek() == '-') ++index_;
    // The exponent needs a digit after its optional sign, so "1e" or "1e+" at the end is EOF.
    if (index_ >= size) return std::unexpected(error(ErrorCode::EofWhileParsingValue));
    if (!is_digit(static_cast<unsigned char>(text_[index_++]))) return std::unexpected(error(ErrorCode::InvalidNumber));
    while (is_digit(peek())) ++index_;
    is_float = true;
  }

  if (!is_float) {
    if (positive) return Number::pos(significand);
    // "-0" and integers below the signed range read as decimals.
    constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
    // Magnitudes up to 2^63 fit. 2^63 itself maps straight to INT64_MIN, because negating it as
    // int64 would overflow.
    if (significand != 0 && significand <= min_magnitude)
      return Number::neg(significand == min_magnitude ? std::numeric_limits<std::int64_t>::min()
                                                      : -static_cast<std::int64_t>(significand));
  }
  // Floats, -0 and oversized integers are read from the exact source text, sign included, so the
  // significand loses nothing to the loop above.
  double value = parse_double(text_.substr(number_start, index_ - number_start));
  // A finite decimal that rounds to infinity, such as 1e400, is out of range. Underflow toward 0
  // is accepted.
  if (std::isinf(value)) return std::unexpected(error(ErrorCode::NumberOutOfRange));
  return Number::flt(value);
}

// Reads the value at the cursor only to name it in a type-mismatch error. A syntax fault in that
// value takes precedence and is returned as it is. Arrays and objects are named without being
// consumed.
Error TextReader::peek_invalid_type(std::string_view expected) {
  Error err;
  switch (peek()) {
    case 'n': {
      eat();
      if (auto s = parse_ident("ull"); !s) return std::move(s).error();
      err = invalid_type(Unexpected::null(), expected);
      break;
    }
    case 't': {
      eat();
      if (auto s = parse_ident("rue"); !s) return std::move(s).error();
      err = invalid_type(Unexpected::of_bool(true), expected);
      break;
    }
    case 'f': {
      eat();
      if (auto s = parse_ident("alse"); !s) return std::move(s).error();
      err = invalid_type(Unexpected::of_bool(false), expected);
      break;
    }
    case '-': {
      eat();
      auto n = parse_number(false);
      if (!n) return std::move(n).error();
      err = invalid_type(unexpected_number(*n), expected);
      break;
    }
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      auto n = parse_number(true);
      if (!n) return std::move(n).error();
      err = invalid_type(unexpected_number(*n), expected);
      break;
    }
    case '"': {
      eat();
      auto s = parse_str();
      if (!s) return std::move(s).error();
      err = invalid_type(Unexpected::of_str(*s), expected);
      break;
    }
    case '[': err = invalid_type(Unexpected::seq(), expected); break;
    case '{': err = invalid_type(Unexpected::map(), expected); break;
    default: return peek_error(ErrorCode::ExpectedSomeValue);
  }
  return fix_position(std::move(err));
}

Status TextReader::ignore_escape() {
  if (index_ >= text_.size()) return std::unexpected(error(ErrorCode::EofWhileParsingString));
  char c = text_[index_++];
  switch (c) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return {};
    case 'u': {
      CORV_TRY(decode_hex_escape());
      return {};
    }
    default: return std::unexpected(error(ErrorCode::InvalidEscape));
  }
}

Status TextReader::ignore_str() {
  const std::size_t size = text_.size();
  while (true) {
    // Plain ASCII sixteen bytes at a time, then byte by byte past other bytes.
    index_ += plain_run(text_.data() + index_, size - index_);
    // Bytes of 0x80 and above are passed over here one by one, without the UTF-8 check parse_str
    // makes.
    while (index_ < size) {
      auto c = static_cast<unsigned char>(text_[index_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++index_;
    }
    if (index_ == size) return std::unexpected(error(ErrorCode::EofWhileParsingString));
    char c = text_[index_];
    if (c == '"') {
      ++index_;
      return {};
    }
    if (c == '\\') {
      ++index_;
      CORV_TRY(ignore_escape());
      continue;
    }
    return std::unexpected(error(ErrorCode::ControlCharacterWhileParsingString));
  }
}

Status TextReader::ignore_exponent() {
  ++index_;
  if (peek() == '+' || peek() == '-') ++index_;
  // At the end, 0 stands in for a byte that is not a digit, so a cut-off exponent is reported as
  // InvalidNumber.
  int c = index_ < text_.size() ? static_cast<unsigned char>(text_[index_++]) : 0;
  if (!is_digit(c)) return std::unexpected(error(ErrorCode::InvalidNumber));
  while (is_digit(peek())) ++index_;
  return {};
}

Status TextReader::ignore_decimal() {
  ++index_;
  bool any = false;
  while (is_digit(peek())) {
    ++index_;
    any = true;
  }
  if (!any) return std::unexpected(peek_error(ErrorCode::InvalidNumber));
  if (peek() == 'e' || peek() == 'E') return ignore_exponent();
  return {};
}

Status TextReader::ignore_integer() {
  // As in ignore_exponent, the end reads as 0 and gives InvalidNumber.
  int c = index_ < text_.size() ? static_cast<unsigned char>(text_[index_++]) : 0;
  if (c == '0') {
    if (is_digit(peek())) return std::unexpected(peek_error(ErrorCode::InvalidNumber));
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek())) ++index_;
  } else {
    return std::unexpected(error(ErrorCode::InvalidNumber));
  }
  if (peek() == '.') return ignore_decimal();
  if (peek() == 'e' || peek() == 'E') return ignore_exponent();
  return {};
}

Status TextReader::ignore_value() {
  // Frames of the arrays and objects still open, innermost last.
  std::string frames;
  // enclosing is the container whose items are being skipped, held apart from frames so that one
  // level of nesting never touches the string. frames holds the outer containers as '[' or '{'
  // bytes.
  int enclosing = 0;
  while (true) {
    int peek_byte = parse_whitespace();
    if (peek_byte < 0) return std::unexpected(peek_error(ErrorCode::EofWhileParsingValue));
    int frame = 0;
    switch (peek_byte) {
      case 'n': eat(); CORV_TRY(parse_ident("ull")); break;
      case 't': eat(); CORV_TRY(parse_ident("rue")); break;
      case 'f': eat(); CORV_TRY(parse_ident("alse")); break;
      case '-': eat(); CORV_TRY(ignore_integer()); break;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': CORV_TRY(ignore_integer()); break;
      case '"': eat(); CORV_TRY(ignore_str()); break;
      case '[':
      case '{':
        // Opening a container pushes the current one, if any, and the new bracket becomes the
        // frame to go on with.
        if (enclosing != 0) frames += static_cast<char>(enclosing);
        enclosing = 0;
        eat();
        frame = peek_byte;
        break;
      default: return std::unexpected(peek_error(ErrorCode::ExpectedSomeValue));
    }

    // After a just-opened container, its first item or its close comes next, so no comma is
    // accepted yet. After a scalar, skipping goes on in the enclosing container.
    bool accept_comma = true;
    if (frame != 0) {
      accept_comma = false;
    } else if (enclosing != 0) {
      frame = enclosing;
      enclosing = 0;
    } else if (!frames.empty()) {
      frame = frames.back();
      frames.pop_back();
    } else {
      // A scalar at top level ends the whole value.
      return {};
    }

    // Closes as many containers as the text closes in a row, so "]]}" pops three frames. A comma
    // ends the loop so that the next item can be read.
    while (true) {
      int c = parse_whitespace();
      if (c == ',' && accept_comma) {
        eat();
        break;
      }
      const bool closes = (c == ']' && frame == '[') || (c == '}' && frame == '{');
      if (c < 0) {
        return std::unexpected(
            peek_error(frame == '[' ? ErrorCode::EofWhileParsingList : ErrorCode::EofWhileParsingObject));
      }
      if (!closes) {
        if (accept_comma) {
          return std::unexpected(
              peek_error(frame == '[' ? ErrorCode::ExpectedListCommaOrEnd : ErrorCode::ExpectedObjectCommaOrEnd));
        }
        // In a just-opened container this byte starts its first item, which the next round reads.
        break;
      }
      eat();
      // Closing the outermost container ends the skip.
      if (frames.empty()) return {};
      frame = frames.back();
      frames.pop_back();
      accept_comma = true;
    }

    // Inside an object each item comes after a key and a colon.
    if (frame == '{') {
      int c = parse_whitespace();
      if (c < 0) return std::unexpected(peek_error(ErrorCode::EofWhileParsingObject));
      if (c != '"') return std::unexpected(peek_error(ErrorCode::KeyMustBeAString));
      eat();
      CORV_TRY(ignore_str());
      c = parse_whitespace();
      if (c < 0) return std::unexpected(peek_error(ErrorCode::EofWhileParsingObject));
      if (c != ':') return std::unexpected(peek_error(ErrorCode::ExpectedColon));
      eat();
    }
    // The frame becomes enclosing for the next value.
    enclosing = frame;
  }
}

// Counts an array's items by skipping them from its first item, then rewinds. The result is
// nullopt on any fault or on anything but ']' after an item, and the fault itself is dropped. From
// "1, [2, 3], 4]" it gives 3. An empty array gives nullopt, because ']' is not a value.
std::optional<std::size_t> TextReader::count_items_ahead() {
  const std::size_t start = index_;
  std::optional<std::size_t> count;
  for (std::size_t seen = 1; ignore_value(); ++seen) {
    int c = skip_blanks(text_, index_);
    if (c == ',') {
      eat();
      continue;
    }
    if (c == ']') count = seen;
    break;
  }
  index_ = start;
  return count;
}

Status TextReader::enter() {
  // remaining_depth_ goes down by one for each container opened, and nesting stops when it reaches
  // 0. parse_value_into calls leave after each body to pair with this.
  if (--remaining_depth_ == 0) return std::unexpected(peek_error(ErrorCode::RecursionLimitExceeded));
  return {};
}

// The slow path for array items. It decides whether another item follows and names the exact fault
// otherwise. first is true before the first item, and the call that finds that item clears it. A
// comma before the first item is left for the value reader, which rejects it.
std::expected<bool, Error> TextReader::next_element(bool& first) {
  int c = parse_whitespace();
  if (c < 0) return std::unexpected(peek_error(ErrorCode::EofWhileParsingList));
  if (c == ']') return false;
  if (c == ',' && !first) {
    eat();
    c = parse_whitespace();
  } else if (first) {
    first = false;
  } else {
    return std::unexpected(peek_error(ErrorCode::ExpectedListCommaOrEnd));
  }
  if (c < 0) return std::unexpected(peek_error(ErrorCode::EofWhileParsingValue));
  // A comma followed directly by ']', as in "[1,]".
  if (c == ']') return std::unexpected(peek_error(ErrorCode::TrailingComma));
  return true;
}

// Like next_element, but for object members. It also requires a quoted key and returns the key's
// text from parse_str.
std::expected<std::optional<std::string_view>, Error> TextReader::next_key(bool& first) {
  int c = parse_whitespace();
  if (c < 0) return std::unexpected(peek_error(ErrorCode::EofWhileParsingObject));
  if (c == '}') return std::optional<std::string_view>{};
  if (c == ',' && !first) {
    eat();
    c = parse_whitespace();
  } else if (first) {
    first = false;
  } else {
    return std::unexpected(peek_error(ErrorCode::ExpectedObjectCommaOrEnd));
  }
  if (c < 0) return std::unexpected(peek_error(ErrorCode::EofWhileParsingValue));
  if (c == '}') return std::unexpected(peek_error(ErrorCode::TrailingComma));
  // Any other byte where a key should start, such as an unquoted name.
  if (c != '"') return std::unexpected(peek_error(ErrorCode::KeyMustBeAString));
  eat();
  auto key = CORV_TRY(parse_str());
  return std::optional<std::string_view>{key};
}

Status TextReader::parse_object_colon() {
  int c = parse_whitespace();
  if (c < 0) return std::unexpected(peek_error(ErrorCode::EofWhileParsingObject));
  if (c != ':') return std::unexpected(peek_error(ErrorCode::ExpectedColon));
  eat();
  return {};
}

Status TextReader::end_seq() {
  int c = parse_whitespace();
  if (c == ']') {
    eat();
    return {};
  }
  if (c == ',') {
    eat();
    if (parse_whitespace() == ']') return std::unexpected(peek_error(ErrorCode::TrailingComma));
    return std::unexpected(peek_error(ErrorCode::TrailingCharacters));
  }
  if (c < 0) return std::unexpected(peek_error(ErrorCode::EofWhileParsingList));
  return std::unexpected(peek_error(ErrorCode::TrailingCharacters));
}

Status TextReader::end_map() {
  int c = parse_whitespace();
  if (c == '}') {
    eat();
    return {};
  }
  if (c == ',') return std::unexpected(peek_error(ErrorCode::TrailingComma));
  if (c < 0) return std::unexpected(peek_error(ErrorCode::EofWhileParsingObject));
  return std::unexpected(peek_error(ErrorCode::TrailingCharacters));
}

Status TextReader::end() {
  // Only blanks may follow the top-level value.
  if (parse_whitespace() >= 0) return std::unexpected(peek_error(ErrorCode::TrailingCharacters));
  return {};
}

// Reads an object whose keys come in the same order as the previous object at this depth. Each key
// is compared in place, and its member goes to the slot that key held in that object. When all
// keys match and '}' follows, it gives the Object. Otherwise it stops before the first mismatch,
// pushes what it read onto member_stack_ in text order, and returns nullopt.
std::expected<std::optional<Object>, Error> TextReader::read_shaped(std::size_t depth, bool& first) {
  const Shape& shape = shapes_[depth];
  const std::size_t n = shape.keys.size();
  std::vector<Object::value_type> members(n);
  std::size_t read = 0;
  // The comma and blanks between the first two members: in a laid-out text
  // the others repeat them byte for byte.
  std::string_view separator;
  for (; read < n; ++read) {
    const std::size_t before = index_;
    int next = '"';
    // From the third member on, the separator seen between the first two is tried byte for byte,
    // and the key's opening quote must follow it.
    if (read > 1 && before_quote(text_, index_, separator)) {
      index_ += separator.size();
    } else {
      next = skip_blanks(text_, index_);
      if (read > 0) {
        if (next != ',') {
          // With no comma, the cursor rewinds so that the general loop sees this place fresh, such
          // as the '}' of an object with fewer keys.
          index_ = before;
          break;
        }
        eat();
        next = skip_blanks(text_, index_);
        // Recorded at the second member, for example a comma, a newline and four spaces for
        // indented text.
        separator = text_.substr(before, index_ - before);
      }
    }
    const std::string& key = shape.keys[read];
    // index_ + 1 skips the opening quote, and the key must end at its closing quote, so "id" does
    // not match a key "idx".
    if (next != '"' || !before_quote(text_, index_ + 1, key)) {
      index_ = before;
      break;
    }
    // Past the key and both of its quotes.
    index_ += key.size() + 2;
    auto& member = members[shape.slots[read]];
    member.first.assign(key);
    // The colon and the one space of a laid-out text, or any blanks.
    if (text_.size() - index_ > 2 && text_[index_] == ':' && text_[index_ + 1] == ' ' &&
        static_cast<unsigned char>(text_[index_ + 2]) > ' ') {
      index_ += 2;
    } else {
      // Otherwise blanks around the colon are skipped, and parse_object_colon reports a missing
      // colon.
      if (skip_blanks(text_, index_) == ':') eat();
      else CORV_TRY(parse_object_colon());
      skip_blanks(text_, index_);
    }
    // Strings and numbers are read in place, and anything else goes through parse_value_into.
    if (!CORV_TRY(read_scalar(*this, text_, index_, member.second.data_))) CORV_TRY(parse_value_into(member.second));
  }
  // All keys matched, so the object must close here. Otherwise another member follows, and the
  // general loop takes over.
  if (read == n) {
    const std::size_t before = index_;
    if (skip_blanks(text_, index_) == '}') return Object::from_sorted(std::move(members));
    index_ = before;
  }
  // Another object: what was read goes on the stack, in the order read.
  first = read == 0;
  // slots map text order to places in members, so pushing members[slots[i]] restores the order of
  // the text.
  for (std::size_t i = 0; i < read; ++i) member_stack_.push_back(std::move(members[shape.slots[i]]));
  return std::optional<Object>{};
}

std::expected<Value, Error> TextReader::parse_value() {
  Value out;
  CORV_TRY(parse_value_into(out));
  return out;
}

// Reads one value at the cursor into out. item_of_array is true only for container items of an
// array, and only those objects use and teach shapes.
Status TextReader::parse_value_into(Value& out, bool item_of_array) {
  int c = skip_blanks(text_, index_);
  if (c < 0) return std::unexpected(peek_error(ErrorCode::EofWhileParsingValue));
  switch (c) {
    case 'n': eat(); CORV_TRY(parse_ident("ull")); out.data_.emplace<std::nullptr_t>(); return {};
    case 't': eat(); CORV_TRY(parse_ident("rue")); out.data_.emplace<bool>(true); return {};
    case 'f': eat(); CORV_TRY(parse_ident("alse")); out.data_.emplace<bool>(false); return {};
    case '-': {
      eat();
      out.data_.emplace<Number>(CORV_TRY(parse_number(false)));
      return {};
    }
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      out.data_.emplace<Number>(CORV_TRY(parse_number(true)));
      return {};
    }
    case '"': {
      eat();
      // A string without escapes is taken straight from the text. Any other string is parsed again
      // from the same place.
      if (auto plain = plain_str(text_, index_)) {
        out.data_.emplace<std::string>(*plain);
        return {};
      }
      auto s = CORV_TRY(parse_str());
      out.data_.emplace<std::string>(s);
      return {};
    }
    case '[': {
      CORV_TRY(enter());
      eat();
      // Items gather on the reader's stack, where nested containers pile up
      // above them, and move into a vector of the exact size at the end.
      const std::size_t mark = item_stack_.size();
      // The body runs in a lambda so that leave, end_seq and the stack cleanup below run on every
      // path, including errors.
      Status body = [&]() -> Status {
        bool first = true;
        while (true) {
          // Fast path: a plain comma and then the next item. Anything else rewinds to before and
          // lets next_element pick the exact case or error.
          const std::size_t before = index_;
          const bool was_first = first;
          int next = skip_blanks(text_, index_);
          if (!first && next == ',') {
            eat();
            next = skip_blanks(text_, index_);
          } else if (!first) {
            // No comma after an item: -1 forces the rewind so that next_element reports it.
            next = -1;
          }
          if (next < 0 || next == ']') {
            index_ = before;
            first = was_first;
            auto has = CORV_TRY(next_element(first));
            if (!has) return {};
            // next_element leaves index_ on the item's first byte.
            next = peek();
          }
          first = false;
          // A plain value is built in its place on the stack; a container
          // apart, as its own items move the stack.
          if (next != '[' && next != '{') {
            CORV_TRY(parse_value_into(item_stack_.emplace_back()));
            continue;
          }
          Value item;
          CORV_TRY(parse_value_into(item, true));
          item_stack_.push_back(std::move(item));
        }
      }();
      leave();
      // A clean body stops at ']', which end_seq eats. When the body failed, its error is returned
      // first below.
      Status end = end_seq();
      auto first_item = item_stack_.begin() + static_cast<std::ptrdiff_t>(mark);
      // Items from mark up belong to this array, since deeper arrays have already erased theirs.
      // They move into the Array only on success, and they are erased either way, so the stack
      // returns to mark.
      if (body && end)
        out.data_.emplace<Value::Array>(std::make_move_iterator(first_item),
                                        std::make_move_iterator(item_stack_.end()));
      item_stack_.erase(first_item, item_stack_.end());
      CORV_TRY(std::move(body));
      CORV_TRY(std::move(end));
      return {};
    }
    case '{': {
      CORV_TRY(enter());
      eat();
      const std::size_t mark = member_stack_.size();
      // Only the items of arrays are likely to repeat a shape.
      const auto depth = static_cast<std::size_t>(kMaxDepth - remaining_depth_);
      if (item_of_array) {
        // Reserved once, so that a shape stays where it is while deeper
        // objects add theirs.
        if (shapes_.capacity() == 0) shapes_.reserve(kMaxDepth);
        // New entries have no keys, so the first object at a depth always takes the general path.
        if (shapes_.size() <= depth) shapes_.resize(depth + 1);
      }
      bool first = true;
      if (item_of_array && !shapes_[depth].keys.empty()) {
        auto shaped = read_shaped(depth, first);
        // A failure or a complete object ends this object here. nullopt means the general loop
        // reads the rest, and it finishes the members read_shaped pushed.
        if (!shaped || *shaped) {
          leave();
          if (!shaped) return std::unexpected(std::move(shaped).error());
          // read_shaped stops on the '}' without eating it, so end_map consumes it.
          CORV_TRY(end_map());
          out.data_.emplace<Object>(std::move(**shaped));
          return {};
        }
      }
      Status body = [&]() -> Status {
        while (true) {
          const std::size_t before = index_;
          const bool was_first = first;
          int next = skip_blanks(text_, index_);
          if (!first && next == ',') {
            eat();
            next = skip_blanks(text_, index_);
          } else if (!first) {
            next = -1;
          }
          std::optional<std::string_view> key;
          if (next == '"') {
            eat();
            // A key without escapes is a view into the text. Otherwise the cursor rewinds and
            // next_key parses the key into scratch_.
            key = plain_str(text_, index_);
          }
          if (!key) {
            index_ = before;
            first = was_first;
            key = CORV_TRY(next_key(first));
            if (!key) return {};
          }
          first = false;
          auto& member = member_stack_.emplace_back(std::piecewise_construct, std::forward_as_tuple(*key),
                                                    std::forward_as_tuple());
          if (skip_blanks(text_, index_) == ':') eat();
          else CORV_TRY(parse_object_colon());
          // Containers are parsed into a local Value, because their own members push onto
          // member_stack_ and can move `member`.
          if (int value_start = skip_blanks(text_, index_); value_start != '[' && value_start != '{') {
            CORV_TRY(parse_value_into(member.second));
            continue;
          }
          Value item;
          CORV_TRY(parse_value_into(item));
          // back() finds this member again once the nested object has erased its own entries,
          // whereas the old reference may no longer be valid.
          member_stack_.back().second = std::move(item);
        }
      }();
      leave();
      Status end = end_map();
      auto first_member = member_stack_.begin() + static_cast<std::ptrdiff_t>(mark);
      // Objects outside arrays are built directly. Array items also set the shape for the next
      // object at this depth.
      if (body && end && !item_of_array) {
        out.data_.emplace<Object>(Object::from_members({first_member, member_stack_.end()}));
      } else if (body && end) {
        std::span<Object::value_type> read(first_member, member_stack_.end());
        // The next object at this depth may follow the same keys in the same
        // order, when each came once.
        Shape& shape = shapes_[depth];
        // An object with more than kMaxShapeKeys members leaves no keys, so it leaves no shape.
        shape.keys.resize(read.size() <= kMaxShapeKeys ? read.size() : 0);
        for (std::size_t i = 0; i < shape.keys.size(); ++i) shape.keys[i].assign(read[i].first);
        Object object = Object::from_members(read);
        auto plain = [](const std::string& key) {
          return std::ranges::none_of(key, [](char ch) { return ch == '"' || ch == '\\' || (ch >= 0 && ch < 0x20); });
        };
        // An Object with fewer members than were read, or a key with a quote, backslash or control
        // byte that before_quote cannot match, clears the shape. The ch >= 0 test lets bytes of
        // 0x80 and above through when char is signed.
        if (object.size() != shape.keys.size() || !std::ranges::all_of(shape.keys, plain)) shape.keys.clear();
        shape.slots.resize(shape.keys.size());
        for (std::size_t i = 0; i < shape.keys.size(); ++i)
          shape.slots[i] = static_cast<std::uint32_t>(object.find(shape.keys[i]) - object.begin());
        out.data_.emplace<Object>(std::move(object));
      }
      // Members from mark up are removed whether or not the object was built, so the stack returns
      // to how the caller had it.
      member_stack_.erase(first_member, member_stack_.end());
      CORV_TRY(std::move(body));
      CORV_TRY(std::move(end));
      return {};
    }
    default: return std::unexpected(peek_error(ErrorCode::ExpectedSomeValue));
  }
}

}  // namespace corv::json
