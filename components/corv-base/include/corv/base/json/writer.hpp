#pragma once
// Writes JSON in the pretty layout (two-space indent, "{}" and "[]" when
// empty, LF line ends, no final line feed) or the compact layout.

#include <cstdint>
#include <string>
#include <string_view>

#include "corv/base/json/value.hpp"

namespace corv::json {

enum class Layout : std::uint8_t { Pretty, Compact };

class Writer {
 public:
  explicit Writer(Layout layout) : layout_(layout) {}
  // Writes into the buffer of `buffer`, whose text is dropped.
  Writer(Layout layout, std::string buffer) : out_(std::move(buffer)), layout_(layout) { out_.clear(); }

  void null() { out_ += "null"; }
  void boolean(bool b) { out_ += b ? "true" : "false"; }
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  // Shortest round-trip text, ".0" on whole values, null when not finite.
  void f64(double v);
  void f32(float v);
  void string(std::string_view s);
  void number(const Number& n);
  void value(const Value& v);

  void begin_object();
  void key(std::string_view k);
  void end_object();
  void begin_array();
  // Before each element of an array.
  void item();
  void end_array();

  [[nodiscard]] std::string take() { return std::move(out_); }
  void reserve(std::size_t n) { out_.reserve(n); }

 private:
  void separator();

  std::string out_;
  Layout layout_;
  int depth_ = 0;
  bool first_ = true;
};

// Appends `s` as a JSON string with the codec's escaping rules.
void append_quoted(std::string& out, std::string_view s);

}  // namespace corv::json
