#pragma once
// A parsed JSON value. Objects keep their members in ascending byte order of
// their keys; a key given twice keeps its later value.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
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

class Value;
class TextReader;

// An object's members: ascending byte order of keys, each key once, with the
// lookups and inserts of a std::map. One flat vector instead of a tree node
// per member: a parsed object costs one allocation, and a read walks memory
// in order.
class Object {
 public:
  using key_type = std::string;
  using mapped_type = Value;
  using value_type = std::pair<std::string, Value>;
  using size_type = std::size_t;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  Object();
  // Of two members with one key the first is kept, as a map does.
  Object(std::initializer_list<value_type> members);
  Object(const Object& other);
  Object(Object&& other) noexcept;
  Object& operator=(const Object& other);
  Object& operator=(Object&& other) noexcept;
  ~Object();

  // Moves members out of `read`, which holds them in the order they were
  // read; of two with one key the later is kept.
  [[nodiscard]] static Object from_members(std::span<value_type> read);
  // Takes members already in ascending key order, each key once.
  [[nodiscard]] static Object from_sorted(std::vector<value_type>&& sorted);

  // Defined below, where a member's value is a complete type.
  [[nodiscard]] iterator begin();
  [[nodiscard]] iterator end();
  [[nodiscard]] const_iterator begin() const;
  [[nodiscard]] const_iterator end() const;
  [[nodiscard]] const_iterator cbegin() const { return begin(); }
  [[nodiscard]] const_iterator cend() const { return end(); }
  [[nodiscard]] size_type size() const;
  [[nodiscard]] bool empty() const;
  void clear();

  [[nodiscard]] iterator find(std::string_view key);
  [[nodiscard]] const_iterator find(std::string_view key) const;
  [[nodiscard]] bool contains(std::string_view key) const;
  [[nodiscard]] size_type count(std::string_view key) const { return contains(key) ? 1 : 0; }
  // Throws std::out_of_range for a missing key, as a map does.
  [[nodiscard]] Value& at(std::string_view key);
  [[nodiscard]] const Value& at(std::string_view key) const;
  // The member, added as null when missing.
  Value& operator[](std::string_view key);

  // Adds the member unless the key is there; the member and whether it was added.
  template <class... Args>
  std::pair<iterator, bool> emplace(std::string key, Args&&... args);
  template <class... Args>
  std::pair<iterator, bool> try_emplace(std::string key, Args&&... args);
  std::pair<iterator, bool> insert(value_type member);
  // Adds the member or replaces the value of the key.
  template <class V>
  std::pair<iterator, bool> insert_or_assign(std::string key, V&& value);

  size_type erase(std::string_view key);
  iterator erase(const_iterator at);

  friend bool operator==(const Object& a, const Object& b);

 private:
  // Where `key` is or would go.
  [[nodiscard]] iterator lower_bound(std::string_view key);
  [[nodiscard]] const_iterator lower_bound(std::string_view key) const;

  std::vector<value_type> items_;
};

class Value {
 public:
  using Array = std::vector<Value>;
  using Object = json::Object;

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
  // The reader builds values in place.
  friend class TextReader;
  Data data_;
};

inline Object::iterator Object::begin() { return items_.begin(); }
inline Object::iterator Object::end() { return items_.end(); }
inline Object::const_iterator Object::begin() const { return items_.begin(); }
inline Object::const_iterator Object::end() const { return items_.end(); }
inline Object::size_type Object::size() const { return items_.size(); }
inline bool Object::empty() const { return items_.empty(); }
inline void Object::clear() { items_.clear(); }
inline bool Object::contains(std::string_view key) const { return find(key) != end(); }

template <class... Args>
std::pair<Object::iterator, bool> Object::try_emplace(std::string key, Args&&... args) {
  return emplace(std::move(key), std::forward<Args>(args)...);
}

template <class... Args>
std::pair<Object::iterator, bool> Object::emplace(std::string key, Args&&... args) {
  auto at = lower_bound(key);
  if (at != items_.end() && at->first == key) return {at, false};
  return {items_.emplace(at, std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                         std::forward_as_tuple(std::forward<Args>(args)...)),
          true};
}

template <class V>
std::pair<Object::iterator, bool> Object::insert_or_assign(std::string key, V&& value) {
  auto at = lower_bound(key);
  if (at != items_.end() && at->first == key) {
    at->second = std::forward<V>(value);
    return {at, false};
  }
  return {items_.emplace(at, std::move(key), Value(std::forward<V>(value))), true};
}

}  // namespace corv::json
