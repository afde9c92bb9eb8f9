/*
 * Turns parse faults and type mismatches into readable messages. Each ErrorCode maps to a fixed
 * phrase, and Error::text adds a line and column when the error has a place. invalid_type and
 * invalid_value name the found value through Unexpected::describe, which escapes strings with
 * quote_found. A result then reads like "invalid type: string \"x\", expected u32". These builders
 * make errors with no place, and the reader's fix_position later adds one.
 */
#include <fmt/format.h>
#include <string>

#include "corv/base/float_text.hpp"
#include "corv/base/json/error.hpp"
#include "corv/base/text.hpp"

namespace corv::json {

std::string_view error_code_text(ErrorCode code) {
  switch (code) {
    case ErrorCode::EofWhileParsingList: return "EOF while parsing a list";
    case ErrorCode::EofWhileParsingObject: return "EOF while parsing an object";
    case ErrorCode::EofWhileParsingString: return "EOF while parsing a string";
    case ErrorCode::EofWhileParsingValue: return "EOF while parsing a value";
    case ErrorCode::ExpectedColon: return "expected `:`";
    case ErrorCode::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case ErrorCode::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case ErrorCode::ExpectedSomeIdent: return "expected ident";
    case ErrorCode::ExpectedSomeValue: return "expected value";
    case ErrorCode::ExpectedDoubleQuote: return "expected `\"`";
    case ErrorCode::InvalidEscape: return "invalid escape";
    case ErrorCode::InvalidNumber: return "invalid number";
    case ErrorCode::NumberOutOfRange: return "number out of range";
    case ErrorCode::InvalidUnicodeCodePoint: return "invalid unicode code point";
    case ErrorCode::ControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case ErrorCode::KeyMustBeAString: return "key must be a string";
    case ErrorCode::LoneLeadingSurrogateInHexEscape: return "lone leading surrogate in hex escape";
    case ErrorCode::TrailingComma: return "trailing comma";
    case ErrorCode::TrailingCharacters: return "trailing characters";
    case ErrorCode::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case ErrorCode::RecursionLimitExceeded: return "recursion limit exceeded";
  }
  // Any code the switch does not name gets this general text.
  return "invalid JSON";
}

std::string Error::text() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

namespace {

// A found text quoted as a debugging form: quotes, backslashes and control
// characters escaped, everything else as it is; a long one cut short.
std::string quote_found(std::string_view found) {
  // The input goes through text::quoted_input first, and the loop then escapes the result byte by
  // byte inside double quotes.
  std::string s = text::quoted_input(found);
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string Unexpected::describe() const {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return fmt::format("boolean `{}`", boolean);
    case Kind::Unsigned: return fmt::format("integer `{}`", unsigned_value);
    case Kind::Signed: return fmt::format("integer `{}`", signed_value);
    case Kind::Float: return fmt::format("floating point `{}`", shortest_text(float_value));
    // Escaping keeps quotes and control characters in the input from breaking up the message.
    case Kind::Str: return "string " + quote_found(str);
    case Kind::Seq: return "sequence";
    case Kind::Map: return "map";
  }
  return "value";
}

// The message has no place. The reader's fix_position adds the position of its cursor.
Error invalid_type(const Unexpected& found, std::string_view expected) {
  return Error{fmt::format("invalid type: {}, expected {}", found.describe(), expected)};
}
Error invalid_value(const Unexpected& found, std::string_view expected) {
  return Error{fmt::format("invalid value: {}, expected {}", found.describe(), expected)};
}
Error invalid_length(std::size_t length, std::string_view expected) {
  return Error{fmt::format("invalid length {}, expected {}", length, expected)};
}
Error missing_field(std::string_view key) { return Error{fmt::format("missing field `{}`", key)}; }
Error duplicate_field(std::string_view key) { return Error{fmt::format("duplicate field `{}`", key)}; }

}  // namespace corv::json
