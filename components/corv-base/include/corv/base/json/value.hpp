#pragma once
// A parsed JSON value. Objects keep their members in ascending byte order of
// their keys; a key given twice keeps its later value.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corv::json {

// A JSON number as it was read: a non-negative integer, a negative integer,
// or anything with a fraction, an exponent or beyond the integer ranges.
struct Number {
  enum class Kind : std::uint8_t { PosInt, NegInt, Float };
  Kind kind = Kind::PosInt;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;

  static Number pos(std::uint64_t v) { Number n; n.kind = Kind::PosInt; n.u = v; return n; }
  static Number neg(std::int64_t v) { Number n; n.kind = Kind::NegInt; n.i = v; return n; }
  static Number flt(double v) { Number n; n.kind = Kind::Float; n.f = v; return n; }
  static Number of(std::int64_t v) { return v < 0 ? neg(v) : pos(static_cast<std::uint64_t>(v)); }

  [[nodiscard]] double as_f64() const;
  friend bool operator==(const Number& a, const Number& b);
};

class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::map<std::string, Value, std::less<>>;

  // Defined in the library: building, copying and comparing the variant
  // inline would instantiate its visitors in every source that holds a value.
  Value();
  Value(std::nullptr_t);
  Value(bool b);
  Value(Number n);
  Value(std::string s);
  Value(std::string_view s);
  Value(const char* s);
  Value(Array a);
  Value(Object o);
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  static Value from_u64(std::uint64_t v) { return Value(Number::pos(v)); }
  static Value from_i64(std::int64_t v) { return Value(Number::of(v)); }
  // A value that is not finite has no JSON number form and becomes null.
  static Value from_f64(double v);

  [[nodiscard]] bool is_null() const { return std::holds_alternative<std::nullptr_t>(data_); }
  [[nodiscard]] const bool* as_bool() const { return std::get_if<bool>(&data_); }
  [[nodiscard]] const Number* as_number() const { return std::get_if<Number>(&data_); }
  [[nodiscard]] const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  [[nodiscard]] const Array* as_array() const { return std::get_if<Array>(&data_); }
  [[nodiscard]] const Object* as_object() const { return std::get_if<Object>(&data_); }
  Array* as_array() { return std::get_if<Array>(&data_); }
  Object* as_object() { return std::get_if<Object>(&data_); }

  // Integer readings that succeed only for a JSON integer within the range.
  [[nodiscard]] std::optional<std::uint64_t> as_u64() const;
  [[nodiscard]] std::optional<std::int64_t> as_i64() const;
  // Any JSON number, as a double.
  [[nodiscard]] std::optional<double> as_f64() const;

  // The member named `key` of an object, or null when this is no object or
  // has no such member.
  [[nodiscard]] const Value* get(std::string_view key) const;
  [[nodiscard]] const Value& operator[](std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b);

  using Data = std::variant<std::nullptr_t, bool, Number, std::string, Array, Object>;
  [[nodiscard]] const Data& data() const { return data_; }

 private:
  Data data_;
};

}  // namespace corv::json
