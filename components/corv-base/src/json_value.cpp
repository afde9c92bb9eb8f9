/*
 * Implements the JSON value model. Number keeps non-negative integers, negative integers and
 * floats as separate kinds, and Object holds its members in a vector sorted by key so that lookups
 * are binary searches. Value wraps a variant over null, bool, Number, string, Array and Object.
 * from_members turns members in read order into that sorted vector and keeps the last of any
 * repeated key. The accessors convert numbers only where the value fits, and unexpected_of maps a
 * Value's kind to the matching Unexpected.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "corv/base/json/codec.hpp"
#include "corv/base/json/value.hpp"

namespace corv::json {

double Number::as_f64() const {
  switch (kind) {
    case Kind::PosInt: return static_cast<double>(u);
    case Kind::NegInt: return static_cast<double>(i);
    case Kind::Float: return f;
  }
  return 0;
}

bool operator==(const Number& a, const Number& b) {
  // Kinds must match first, so an integer 1 and a float 1.0 compare unequal.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Number::Kind::PosInt: return a.u == b.u;
    case Number::Kind::NegInt: return a.i == b.i;
    case Number::Kind::Float: return a.f == b.f;
  }
  return false;
}

Object::Object() = default;
Object::Object(const Object& other) = default;
Object::Object(Object&& other) noexcept = default;
Object& Object::operator=(const Object& other) = default;
Object& Object::operator=(Object&& other) noexcept = default;
Object::~Object() = default;

Object::Object(std::initializer_list<value_type> members) {
  items_.reserve(members.size());
  for (const auto& m : members) emplace(m.first, m.second);
}

namespace {

// Byte order of keys, which mostly differ at their first byte already.
[[gnu::always_inline]] inline bool key_less(const std::string& a, const std::string& b) {
  // The first bytes are compared as unsigned char, the same order std::string's < gives, so the
  // shortcut agrees with the full comparison and with the string_view comparison that lower_bound
  // uses.
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  return a < b;
}

}  // namespace

Object Object::from_members(std::span<value_type> read) {
  Object o;
  o.items_.reserve(read.size());
  // Written objects mostly come in key order already: one pass finds that out.
  bool ordered = true;
  // The test is strict, so a repeated key also leaves ordered false and sends the input to the
  // sort below, where duplicates are dropped.
  for (std::size_t i = 1; i < read.size() && ordered; ++i) ordered = key_less(read[i - 1].first, read[i].first);
  if (ordered) {
    for (auto& m : read) o.items_.push_back(std::move(m));
    return o;
  }
  // Otherwise an order of indices, so that each member moves once.
  std::array<std::uint32_t, 64> few{};
  std::vector<std::uint32_t> many;
  // Indices live in the stack array for up to 64 members; beyond that the span is pointed at the
  // heap vector instead.
  std::span<std::uint32_t> order(few.data(), read.size());
  if (read.size() > few.size()) {
    many.resize(read.size());
    order = many;
  }
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  auto less = [&](std::uint32_t a, std::uint32_t b) { return key_less(read[a].first, read[b].first); };
  if (order.size() <= few.size()) {
    // An insertion sort, stable, suits the few members of an object.
    for (std::size_t i = 1; i < order.size(); ++i) {
      std::uint32_t at = order[i];
      std::size_t j = i;
      // Larger indices shift right only while the held key is strictly less, so equal keys keep
      // their read order.
      for (; j > 0 && less(at, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = at;
    }
  } else {
    // stable_sort likewise keeps equal keys in read order, which the pass below depends on.
    std::stable_sort(order.begin(), order.end(), less);
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Of a run of equal keys the last read wins; sorted, a key equals the
    // next unless it is less.
    if (i + 1 < order.size() && !less(order[i], order[i + 1])) continue;
    o.items_.push_back(std::move(read[order[i]]));
  }
  return o;
}

// Takes the vector as it is, with no check of order or duplicates, so the caller must supply keys
// already sorted and unique, as lower_bound and find need.
Object Object::from_sorted(std::vector<value_type>&& sorted) {
  Object o;
  o.items_ = std::move(sorted);
  return o;
}

Object::iterator Object::lower_bound(std::string_view key) {
  // Binary search over the sorted members for the first key not less than the one asked for.
  return std::lower_bound(items_.begin(), items_.end(), key,
                          [](const value_type& m, std::string_view k) { return std::string_view(m.first) < k; });
}

Object::const_iterator Object::lower_bound(std::string_view key) const {
  return std::lower_bound(items_.begin(), items_.end(), key,
                          [](const value_type& m, std::string_view k) { return std::string_view(m.first) < k; });
}

Object::iterator Object::find(std::string_view key) {
  auto at = lower_bound(key);
  // lower_bound only gives the insertion point, so the key must still match exactly.
  return at != items_.end() && at->first == key ? at : items_.end();
}

Object::const_iterator Object::find(std::string_view key) const {
  auto at = lower_bound(key);
  return at != items_.end() && at->first == key ? at : items_.end();
}

Value& Object::at(std::string_view key) {
  auto it = find(key);
  // A missing key throws here instead of being added, unlike operator[].
  if (it == end()) throw std::out_of_range("no such member");
  return it->second;
}

const Value& Object::at(std::string_view key) const {
  auto it = find(key);
  if (it == end()) throw std::out_of_range("no such member");
  return it->second;
}

// Returns the value at the iterator that emplace gives back for the key alone.
Value& Object::operator[](std::string_view key) { return emplace(std::string(key)).first->second; }

std::pair<Object::iterator, bool> Object::insert(value_type member) {
  return emplace(std::move(member.first), std::move(member.second));
}

Object::size_type Object::erase(std::string_view key) {
  auto it = find(key);
  if (it == end()) return 0;
  items_.erase(it);
  return 1;
}

Object::iterator Object::erase(const_iterator at) { return items_.erase(at); }

// Members are kept sorted, so comparing the vectors compares objects whatever order their members
// were read in.
bool operator==(const Object& a, const Object& b) { return a.items_ == b.items_; }

Value::Value() = default;
Value::Value(std::nullptr_t) {}
Value::Value(bool b) : data_(b) {}
Value::Value(Number n) : data_(n) {}
Value::Value(std::string s) : data_(std::move(s)) {}
Value::Value(std::string_view s) : data_(std::string(s)) {}
Value::Value(const char* s) : data_(std::string(s)) {}
Value::Value(Array a) : data_(std::move(a)) {}
Value::Value(Object o) : data_(std::move(o)) {}
Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

Value Value::from_f64(double v) {
  // JSON has no infinities or NaN, so those become null.
  if (!std::isfinite(v)) return Value();
  return Value(Number::flt(v));
}

std::optional<std::uint64_t> Value::as_u64() const {
  const auto* n = as_number();
  if (!n || n->kind != Number::Kind::PosInt) return std::nullopt;
  return n->u;
}

std::optional<std::int64_t> Value::as_i64() const {
  const auto* n = as_number();
  if (!n) return std::nullopt;
  if (n->kind == Number::Kind::NegInt) return n->i;
  // A non-negative integer converts only up to INT64_MAX; for example 2^63 gives nullopt, as does
  // any float.
  if (n->kind == Number::Kind::PosInt && n->u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(n->u);
  return std::nullopt;
}

std::optional<double> Value::as_f64() const {
  const auto* n = as_number();
  if (!n) return std::nullopt;
  return n->as_f64();
}

const Value* Value::get(std::string_view key) const {
  const auto* o = as_object();
  if (!o) return nullptr;
  auto it = o->find(key);
  return it == o->end() ? nullptr : &it->second;
}

const Value& Value::operator[](std::string_view key) const {
  // A missing key or a non-object yields this shared null, so chained lookups such as v["a"]["b"]
  // never throw.
  static const Value null_value;
  const auto* v = get(key);
  return v ? *v : null_value;
}

Unexpected unexpected_of(const Value& v) {
  return std::visit(
      [](const auto& d) -> Unexpected {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, std::nullptr_t>) return Unexpected::null();
        else if constexpr (std::is_same_v<D, bool>) return Unexpected::of_bool(d);
        else if constexpr (std::is_same_v<D, Number>) {
          switch (d.kind) {
            case Number::Kind::PosInt: return Unexpected::of_unsigned(d.u);
            case Number::Kind::NegInt: return Unexpected::of_signed(d.i);
            case Number::Kind::Float: return Unexpected::of_float(d.f);
          }
          // Reached only for a kind outside the enum.
          return Unexpected::of_float(d.f);
        } else if constexpr (std::is_same_v<D, std::string>) return Unexpected::of_str(d);
        else if constexpr (std::is_same_v<D, Value::Array>) return Unexpected::seq();
        else return Unexpected::map();
      },
      v.data());
}

}  // namespace corv::json
