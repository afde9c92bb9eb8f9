#pragma once
// The text side of the codec: a recursive-descent reader over one JSON text
// that keeps the place of every error. Codecs of records and members drive it;
// positions follow one rule throughout: an error at the byte being looked at
// is placed on that byte, an error after consuming a token on its last byte.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json/error.hpp"
#include "corv/base/json/value.hpp"

namespace corv::json {

inline constexpr int kMaxDepth = 128;

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  // Skips JSON whitespace (space, tab, line feed, carriage return) and gives
  // the next byte, or -1 at the end of the text.
  int parse_whitespace();
  [[nodiscard]] int peek() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1; }
  void eat() { ++index_; }
  [[nodiscard]] std::size_t index() const { return index_; }

  // Errors placed after what was consumed, or on the byte being looked at.
  [[nodiscard]] Error error(ErrorCode code) const;
  [[nodiscard]] Error peek_error(ErrorCode code) const;
  // Gives a rule error without a place the place where reading stands now.
  [[nodiscard]] Error fix_position(Error err) const;

  // After the first byte of a literal was eaten: the rest must follow.
  [[nodiscard]] Status parse_ident(std::string_view rest);
  // After the opening quote: the decoded text (valid UTF-8). The view lives
  // until the next string is read.
  [[nodiscard]] std::expected<std::string_view, Error> parse_str();
  // A number starting at the current byte; a leading '-' already eaten when
  // `positive` is false.
  [[nodiscard]] std::expected<Number, Error> parse_number(bool positive);

  // The error for a value of the wrong kind at the current byte: the value is
  // read far enough to describe it, or its own syntax error is given.
  [[nodiscard]] Error peek_invalid_type(std::string_view expected);

  // Reads and drops one well-formed value, without the depth limit.
  [[nodiscard]] Status ignore_value();

  // Inside an array, at the start of one of its items: how many items it
  // holds from that one to its end, or none when the text there is not well
  // formed (the reading then meets the fault in its own place). The place is
  // left where it was.
  [[nodiscard]] std::optional<std::size_t> count_items_ahead();

  // Nesting: entering an array or object counts one level.
  [[nodiscard]] Status enter();
  void leave() { ++remaining_depth_; }

  // Arrays and objects element by element. `next_element` gives false at the
  // closing bracket (not consumed); `next_key` gives no key at the closing
  // brace (not consumed).
  [[nodiscard]] std::expected<bool, Error> next_element(bool& first);
  [[nodiscard]] std::expected<std::optional<std::string_view>, Error> next_key(bool& first);
  [[nodiscard]] Status parse_object_colon();
  [[nodiscard]] Status end_seq();
  [[nodiscard]] Status end_map();

  // After the document: only whitespace may follow.
  [[nodiscard]] Status end();

  // A whole generic value at the current place.
  [[nodiscard]] std::expected<Value, Error> parse_value();

 private:
  // A whole generic value at the current place, built in `out`; an object
  // that is an item of an array may follow the shape of the one before.
  [[nodiscard]] Status parse_value_into(Value& out, bool item_of_array = false);
  // The members of an object read in the order of the last one at `depth`:
  // the object when it closes after them, or nothing, with the members read
  // so far on the member stack and `first` false after any.
  [[nodiscard]] std::expected<std::optional<Object>, Error> read_shaped(std::size_t depth, bool& first);
  [[nodiscard]] Status parse_escape();
  [[nodiscard]] Status parse_unicode_escape();
  [[nodiscard]] std::expected<std::uint16_t, Error> decode_hex_escape();
  [[nodiscard]] Status ignore_str();
  [[nodiscard]] Status ignore_escape();
  [[nodiscard]] Status ignore_integer();
  [[nodiscard]] Status ignore_decimal();
  [[nodiscard]] Status ignore_exponent();
  [[nodiscard]] Error error_at(ErrorCode code, std::size_t index) const;

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = kMaxDepth;
  std::string scratch_;
  // The items and members of the arrays and objects being read, innermost last.
  std::vector<Value> item_stack_;
  std::vector<Object::value_type> member_stack_;
  // The keys of the last object read at each depth, in the order they came,
  // and where each goes in key order. The objects of one array mostly repeat
  // them, and then are built in place without sorting.
  struct Shape {
    std::vector<std::string> keys;
    std::vector<std::uint32_t> slots;
  };
  std::vector<Shape> shapes_;
  static constexpr std::size_t kMaxShapeKeys = 64;
};

}  // namespace corv::json
