#pragma once
// Reading errors of the record codec: one description and, where the error
// belongs to a place in the text, that place.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace corv::json {

enum class ErrorCode : std::uint8_t {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedSomeIdent,
  ExpectedSomeValue,
  ExpectedDoubleQuote,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
};

std::string_view error_code_text(ErrorCode code);

struct Error {
  std::string message;
  // Line 0 means the error has no place yet (record rule errors get the
  // place at which reading of the record stopped; value readings keep none).
  std::size_t line = 0;
  std::size_t column = 0;

  // "message" or "message at line L column C".
  [[nodiscard]] std::string text() const;
  [[nodiscard]] bool has_place() const { return line != 0; }
};

using Status = std::expected<void, Error>;

// What was found where another kind was expected, worded for the error texts.
struct Unexpected {
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, Str, Seq, Map };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string_view str;

  static Unexpected null() { return {}; }
  static Unexpected of_bool(bool b) { Unexpected u; u.kind = Kind::Bool; u.boolean = b; return u; }
  static Unexpected of_unsigned(std::uint64_t v) { Unexpected u; u.kind = Kind::Unsigned; u.unsigned_value = v; return u; }
  static Unexpected of_signed(std::int64_t v) { Unexpected u; u.kind = Kind::Signed; u.signed_value = v; return u; }
  static Unexpected of_float(double v) { Unexpected u; u.kind = Kind::Float; u.float_value = v; return u; }
  static Unexpected of_str(std::string_view s) { Unexpected u; u.kind = Kind::Str; u.str = s; return u; }
  static Unexpected seq() { Unexpected u; u.kind = Kind::Seq; return u; }
  static Unexpected map() { Unexpected u; u.kind = Kind::Map; return u; }

  [[nodiscard]] std::string describe() const;
};

Error invalid_type(const Unexpected& found, std::string_view expected);
Error invalid_value(const Unexpected& found, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected);
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);

}  // namespace corv::json
