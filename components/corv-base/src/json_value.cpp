#include <cmath>
#include <limits>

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
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Number::Kind::PosInt: return a.u == b.u;
    case Number::Kind::NegInt: return a.i == b.i;
    case Number::Kind::Float: return a.f == b.f;
  }
  return false;
}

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
          return Unexpected::of_float(d.f);
        } else if constexpr (std::is_same_v<D, std::string>) return Unexpected::of_str(d);
        else if constexpr (std::is_same_v<D, Value::Array>) return Unexpected::seq();
        else return Unexpected::map();
      },
      v.data());
}

}  // namespace corv::json
