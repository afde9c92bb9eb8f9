#pragma once
// The record codec. A record is a plain struct with one description: its
// name and its fields in declaration order, each marked required or not.
// Everything else (object and array forms, defaults, error texts, pretty and
// compact layouts, generic values) follows from that one description.
//
//   struct Person { std::string id; std::string name; std::string role; };
//   constexpr auto describe(std::type_identity<Person>) {
//     using namespace corv::json;
//     return record<Person>("Person", required("id", &Person::id),
//                           required("name", &Person::name), field("role", &Person::role));
//   }
//
// A field that is not required takes its value of `Person{}` when absent.
// Members of type std::optional<M> read null as none; no other member
// accepts null.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <fmt/format.h>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "corv/base/json/error.hpp"
#include "corv/base/json/reader.hpp"
#include "corv/base/json/value.hpp"
#include "corv/base/json/writer.hpp"
#include "corv/base/try.hpp"

namespace corv::json {

template <class T, class Enable = void>
struct Codec;

// ---------------------------------------------------------------- records

template <class T, class M>
struct Field {
  using Record = T;
  using Member = M;
  std::string_view key;
  M T::*member;
  bool required;
  bool omit_none = false;     // an empty std::optional is left out when written
  std::string_view alias{};   // a second key that reads into the same member

  // The same field, also read under `other` (written under `key` only).
  constexpr Field also_read_as(std::string_view other) const {
    Field f = *this;
    f.alias = other;
    return f;
  }
};

template <class T, class M>
constexpr Field<T, M> required(std::string_view key, M T::*member) {
  return {key, member, true, false, {}};
}
template <class T, class M>
constexpr Field<T, M> field(std::string_view key, M T::*member) {
  return {key, member, false, false, {}};
}
// An optional member whose key is left out of the written object when it has
// no value (null still reads as none).
template <class T, class M>
constexpr Field<T, std::optional<M>> omitted_if_none(std::string_view key, std::optional<M> T::*member) {
  return {key, member, false, true, {}};
}

namespace detail {

template <std::size_t I, class F>
struct FieldSlot {
  F field;
};
template <class Seq, class... Fs>
struct FieldSlots;
template <std::size_t... I, class... Fs>
struct FieldSlots<std::index_sequence<I...>, Fs...> : FieldSlot<I, Fs>... {};

template <std::size_t... I, class... Fs, class Fn>
constexpr decltype(auto) apply_slots(const FieldSlots<std::index_sequence<I...>, Fs...>& slots, Fn&& fn) {
  return std::forward<Fn>(fn)(static_cast<const FieldSlot<I, Fs>&>(slots).field...);
}

}  // namespace detail

// A record's fields in declaration order. A plain aggregate rather than a
// std::tuple: every source that sees a description builds it at compile
// time, and a tuple's checked constructors cost many times more there.
template <class... Fs>
struct FieldList : detail::FieldSlots<std::index_sequence_for<Fs...>, Fs...> {
  static constexpr std::size_t size = sizeof...(Fs);
};

// The field at position I.
template <std::size_t I, class F>
constexpr const F& field_at(const detail::FieldSlot<I, F>& slot) {
  return slot.field;
}

// Calls `fn` once with every field, in order, as separate arguments (as
// std::apply does with a tuple).
template <class... Fs, class Fn>
constexpr decltype(auto) apply_fields(const FieldList<Fs...>& fields, Fn&& fn) {
  return detail::apply_slots(fields, std::forward<Fn>(fn));
}

template <class T, class... Fs>
struct RecordDesc {
  std::string_view name;
  FieldList<Fs...> fields;
};

template <class T, class... Fs>
constexpr RecordDesc<T, Fs...> record(std::string_view name, Fs... fields) {
  return {name, FieldList<Fs...>{{{fields}...}}};
}

template <class T>
concept Described = requires { describe(std::type_identity<T>{}); };

// What a generic value is, worded for error texts.
Unexpected unexpected_of(const Value& v);

namespace detail {

template <class T>
concept UnsignedInt = std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>;
template <class T>
concept SignedInt = std::is_integral_v<T> && std::is_signed_v<T>;

template <class T>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else return "i64";
}

// Turns a read number into an integer of type T, or the rule error.
template <class T>
[[nodiscard]] std::expected<T, Error> number_to_int(const Number& n) {
  constexpr auto name = int_name<T>();
  switch (n.kind) {
    case Number::Kind::PosInt:
      if (n.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return std::unexpected(invalid_value(Unexpected::of_unsigned(n.u), name));
      return static_cast<T>(n.u);
    case Number::Kind::NegInt:
      if constexpr (std::is_unsigned_v<T>) {
        return std::unexpected(invalid_value(Unexpected::of_signed(n.i), name));
      } else {
        if (n.i < static_cast<std::int64_t>(std::numeric_limits<T>::min()))
          return std::unexpected(invalid_value(Unexpected::of_signed(n.i), name));
        return static_cast<T>(n.i);
      }
    case Number::Kind::Float:
      return std::unexpected(invalid_type(Unexpected::of_float(n.f), name));
  }
  return T{};
}

// Reads a number at the current place for a numeric member.
[[nodiscard]] inline std::expected<Number, Error> read_number(TextReader& r, std::string_view expected) {
  int peek = r.parse_whitespace();
  if (peek < 0) return std::unexpected(r.peek_error(ErrorCode::EofWhileParsingValue));
  if (peek == '-') {
    r.eat();
    return r.parse_number(false);
  }
  if (peek >= '0' && peek <= '9') return r.parse_number(true);
  return std::unexpected(r.peek_invalid_type(expected));
}

// Opens an array or object for a member of kind `expected`: gives the
// bracket found ('[' or '{') or the error. Entering counts one level.
[[nodiscard]] inline std::expected<int, Error> open_container(TextReader& r, std::string_view expected, bool allow_seq,
                                                              bool allow_map) {
  int peek = r.parse_whitespace();
  if (peek < 0) return std::unexpected(r.peek_error(ErrorCode::EofWhileParsingValue));
  if ((peek == '[' && allow_seq) || (peek == '{' && allow_map)) {
    CORV_TRY(r.enter());
    r.eat();
    return peek;
  }
  return std::unexpected(r.peek_invalid_type(expected));
}

// Closes what `open_container` opened. The body's error wins over the
// closing one; a rule error without a place gets the place reached.
[[nodiscard]] inline Status close_container(TextReader& r, int bracket, Status body) {
  r.leave();
  Status end = bracket == '[' ? r.end_seq() : r.end_map();
  if (body && !end) body = std::move(end);
  if (!body) return std::unexpected(r.fix_position(std::move(body).error()));
  return {};
}

}  // namespace detail

// ---------------------------------------------------------------- scalars

template <>
struct Codec<std::string> {
  [[nodiscard]] static Status read(TextReader& r, std::string& out) {
    int peek = r.parse_whitespace();
    if (peek < 0) return std::unexpected(r.peek_error(ErrorCode::EofWhileParsingValue));
    if (peek != '"') return std::unexpected(r.peek_invalid_type("a string"));
    r.eat();
    auto s = CORV_TRY(r.parse_str());
    out.assign(s);
    return {};
  }
  [[nodiscard]] static Status read(const Value& v, std::string& out) {
    const auto* s = v.as_string();
    if (!s) return std::unexpected(invalid_type(unexpected_of(v), "a string"));
    out = *s;
    return {};
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static Value to_value(const std::string& v) { return Value(v); }
};

template <>
struct Codec<bool> {
  [[nodiscard]] static Status read(TextReader& r, bool& out) {
    int peek = r.parse_whitespace();
    if (peek < 0) return std::unexpected(r.peek_error(ErrorCode::EofWhileParsingValue));
    if (peek == 't') {
      r.eat();
      CORV_TRY(r.parse_ident("rue"));
      out = true;
      return {};
    }
    if (peek == 'f') {
      r.eat();
      CORV_TRY(r.parse_ident("alse"));
      out = false;
      return {};
    }
    return std::unexpected(r.peek_invalid_type("a boolean"));
  }
  [[nodiscard]] static Status read(const Value& v, bool& out) {
    const auto* b = v.as_bool();
    if (!b) return std::unexpected(invalid_type(unexpected_of(v), "a boolean"));
    out = *b;
    return {};
  }
  static void write(Writer& w, bool v) { w.boolean(v); }
  static Value to_value(bool v) { return Value(v); }
};

template <class T>
struct Codec<T, std::enable_if_t<detail::UnsignedInt<T> || detail::SignedInt<T>>> {
  [[nodiscard]] static Status read(TextReader& r, T& out) {
    auto n = CORV_TRY(detail::read_number(r, detail::int_name<T>()));
    auto v = detail::number_to_int<T>(n);
    if (!v) return std::unexpected(r.fix_position(std::move(v).error()));
    out = *v;
    return {};
  }
  [[nodiscard]] static Status read(const Value& v, T& out) {
    const auto* n = v.as_number();
    if (!n) return std::unexpected(invalid_type(unexpected_of(v), detail::int_name<T>()));
    auto i = CORV_TRY(detail::number_to_int<T>(*n));
    out = i;
    return {};
  }
  static void write(Writer& w, T v) {
    if constexpr (std::is_unsigned_v<T>) w.u64(v);
    else w.i64(v);
  }
  static Value to_value(T v) {
    if constexpr (std::is_unsigned_v<T>) return Value::from_u64(v);
    else return Value::from_i64(v);
  }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr std::string_view name = std::is_same_v<T, float> ? "f32" : "f64";
  [[nodiscard]] static Status read(TextReader& r, T& out) {
    auto n = CORV_TRY(detail::read_number(r, name));
    out = narrow(n.as_f64());
    return {};
  }
  [[nodiscard]] static Status read(const Value& v, T& out) {
    const auto* n = v.as_number();
    if (!n) return std::unexpected(invalid_type(unexpected_of(v), name));
    out = narrow(n->as_f64());
    return {};
  }
  // A double beyond the float range becomes an infinity rather than an
  // undefined conversion. Values up to half a step past the largest float
  // round to it, as the written text of that float does when read back.
  static T narrow(double d) {
    if constexpr (std::is_same_v<T, float>) {
      constexpr double overflow = 0x1.ffffffp+127;  // halfway to 2^128: rounds to infinity
      if (d >= overflow) return std::numeric_limits<float>::infinity();
      if (d <= -overflow) return -std::numeric_limits<float>::infinity();
    }
    return static_cast<T>(d);
  }
  static void write(Writer& w, T v) {
    if constexpr (std::is_same_v<T, float>) w.f32(v);
    else w.f64(v);
  }
  static Value to_value(T v) { return Value::from_f64(static_cast<double>(v)); }
};

template <>
struct Codec<Value> {
  [[nodiscard]] static Status read(TextReader& r, Value& out) {
    auto v = CORV_TRY(r.parse_value());
    out = std::move(v);
    return {};
  }
  [[nodiscard]] static Status read(const Value& v, Value& out) {
    out = v;
    return {};
  }
  static void write(Writer& w, const Value& v) { w.value(v); }
  static Value to_value(const Value& v) { return v; }
};

// ---------------------------------------------------------------- containers

template <class M>
struct Codec<std::optional<M>> {
  [[nodiscard]] static Status read(TextReader& r, std::optional<M>& out) {
    if (r.parse_whitespace() == 'n') {
      r.eat();
      CORV_TRY(r.parse_ident("ull"));
      out.reset();
      return {};
    }
    M inner{};
    CORV_TRY(Codec<M>::read(r, inner));
    out = std::move(inner);
    return {};
  }
  [[nodiscard]] static Status read(const Value& v, std::optional<M>& out) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    M inner{};
    CORV_TRY(Codec<M>::read(v, inner));
    out = std::move(inner);
    return {};
  }
  static void write(Writer& w, const std::optional<M>& v) {
    if (v) Codec<M>::write(w, *v);
    else w.null();
  }
  static Value to_value(const std::optional<M>& v) { return v ? Codec<M>::to_value(*v) : Value(); }
};

template <class E>
struct Codec<std::vector<E>> {
  static constexpr std::size_t kCountAheadBytes = 4096;
  [[nodiscard]] static Status read(TextReader& r, std::vector<E>& out) {
    auto bracket = CORV_TRY(detail::open_container(r, "a sequence", true, false));
    out.clear();
    Status body = [&]() -> Status {
      bool first = true;
      while (true) {
        auto has = CORV_TRY(r.next_element(first));
        if (!has) return {};
        // A long array is counted once it outgrows a page, and then takes
        // its whole size at once: growing by doubling would move every item
        // each time and touch twice the memory the items need.
        if (out.size() == out.capacity() && out.size() * sizeof(E) >= kCountAheadBytes)
          if (auto more = r.count_items_ahead()) out.reserve(out.size() + *more);
        E element{};
        CORV_TRY(Codec<E>::read(r, element));
        out.push_back(std::move(element));
      }
    }();
    return detail::close_container(r, bracket, std::move(body));
  }
  [[nodiscard]] static Status read(const Value& v, std::vector<E>& out) {
    const auto* a = v.as_array();
    if (!a) return std::unexpected(invalid_type(unexpected_of(v), "a sequence"));
    out.clear();
    out.reserve(a->size());
    for (const auto& item : *a) {
      E element{};
      CORV_TRY(Codec<E>::read(item, element));
      out.push_back(std::move(element));
    }
    return {};
  }
  static void write(Writer& w, const std::vector<E>& v) {
    w.begin_array();
    for (const auto& item : v) {
      w.item();
      Codec<E>::write(w, item);
    }
    w.end_array();
  }
  static Value to_value(const std::vector<E>& v) {
    Value::Array a;
    a.reserve(v.size());
    for (const auto& item : v) a.push_back(Codec<E>::to_value(item));
    return Value(std::move(a));
  }
};

// A map keyed by text: entries in ascending byte order of their keys; a key
// given twice keeps its later value.
template <class V, class Cmp>
struct Codec<std::map<std::string, V, Cmp>> {
  using Map = std::map<std::string, V, Cmp>;
  [[nodiscard]] static Status read(TextReader& r, Map& out) {
    auto bracket = CORV_TRY(detail::open_container(r, "a map", false, true));
    out.clear();
    Status body = [&]() -> Status {
      bool first = true;
      while (true) {
        auto key = CORV_TRY(r.next_key(first));
        if (!key) return {};
        std::string k(*key);
        CORV_TRY(r.parse_object_colon());
        V element{};
        CORV_TRY(Codec<V>::read(r, element));
        out.insert_or_assign(std::move(k), std::move(element));
      }
    }();
    return detail::close_container(r, bracket, std::move(body));
  }
  [[nodiscard]] static Status read(const Value& v, Map& out) {
    const auto* o = v.as_object();
    if (!o) return std::unexpected(invalid_type(unexpected_of(v), "a map"));
    out.clear();
    for (const auto& [k, item] : *o) {
      V element{};
      CORV_TRY(Codec<V>::read(item, element));
      out.insert_or_assign(k, std::move(element));
    }
    return {};
  }
  static void write(Writer& w, const Map& v) {
    w.begin_object();
    for (const auto& [k, item] : v) {
      w.key(k);
      Codec<V>::write(w, item);
    }
    w.end_object();
  }
  static Value to_value(const Map& v) {
    Value::Object o;
    for (const auto& [k, item] : v) o.emplace(k, Codec<V>::to_value(item));
    return Value(std::move(o));
  }
};

// ---------------------------------------------------------------- records

template <Described T>
struct Codec<T> {
  static constexpr auto desc = describe(std::type_identity<T>{});
  static constexpr std::size_t N = decltype(desc.fields)::size;

  static const std::string& expecting() {
    static const std::string text = fmt::format("struct {}", desc.name);
    return text;
  }
  static const std::string& length_text() {
    static const std::string text = fmt::format("struct {} with {} {}", desc.name, N, N == 1 ? "element" : "elements");
    return text;
  }

  // Defined below, outside the class, so that a record family whose header
  // declares CORV_JSON_EXTERN compiles them once, in its own source.
  [[nodiscard]] static Status read(TextReader& r, T& out);
  [[nodiscard]] static Status read(const Value& v, T& out);
  static void write(Writer& w, const T& v);
  static Value to_value(const T& v);

 private:
  using TextFieldReader = Status (*)(TextReader&, T&);
  using ValueFieldReader = Status (*)(const Value&, T&);

  template <class F>
  static bool is_omitted(const T& v, const F& f) {
    if constexpr (requires { (v.*(f.member)).has_value(); }) return f.omit_none && !(v.*(f.member)).has_value();
    else return false;
  }
  template <class F>
  static void write_field(Writer& w, const T& v, const F& f) {
    if (is_omitted(v, f)) return;
    w.key(f.key);
    Codec<typename F::Member>::write(w, v.*(f.member));
  }

  template <std::size_t I>
  [[nodiscard]] static Status read_field_text(TextReader& r, T& out) {
    constexpr auto f = field_at<I>(desc.fields);
    return Codec<typename decltype(f)::Member>::read(r, out.*(f.member));
  }
  template <std::size_t I>
  [[nodiscard]] static Status read_field_value(const Value& v, T& out) {
    constexpr auto f = field_at<I>(desc.fields);
    return Codec<typename decltype(f)::Member>::read(v, out.*(f.member));
  }
  struct Tables {
    std::array<std::string_view, N> keys;
    std::array<std::string_view, N> aliases;
    std::array<bool, N> required;
    std::array<TextFieldReader, N> text_readers;
    std::array<ValueFieldReader, N> value_readers;
  };
  template <std::size_t... I>
  static constexpr Tables make_tables(std::index_sequence<I...>) {
    return Tables{{field_at<I>(desc.fields).key...},
                  {field_at<I>(desc.fields).alias...},
                  {field_at<I>(desc.fields).required...},
                  {&read_field_text<I>...},
                  {&read_field_value<I>...}};
  }
  // A function rather than a static member: a class member would be built
  // (with a reader for every field) wherever the codec is named, even where
  // the compiled codec is only called.
  static const Tables& tables() {
    static constexpr Tables built = make_tables(std::make_index_sequence<N>{});
    return built;
  }

  static std::size_t find_key(std::string_view key) {
    for (std::size_t i = 0; i < N; ++i)
      if (tables().keys[i] == key || (!tables().aliases[i].empty() && tables().aliases[i] == key)) return i;
    return N;
  }

  [[nodiscard]] static Status check_required(const std::bitset<N>& seen) {
    for (std::size_t i = 0; i < N; ++i)
      if (tables().required[i] && !seen.test(i)) return std::unexpected(missing_field(tables().keys[i]));
    return {};
  }

  [[nodiscard]] static Status read_seq(TextReader& r, T& out) {
    bool first = true;
    for (std::size_t i = 0; i < N; ++i) {
      auto has = CORV_TRY(r.next_element(first));
      if (!has) {
        if (tables().required[i]) return std::unexpected(invalid_length(i, length_text()));
        continue;
      }
      CORV_TRY(tables().text_readers[i](r, out));
    }
    return {};
  }

  [[nodiscard]] static Status read_map(TextReader& r, T& out) {
    std::bitset<N> seen;
    bool first = true;
    while (true) {
      auto key = CORV_TRY(r.next_key(first));
      if (!key) break;
      auto i = find_key(*key);
      if (i == N) {
        CORV_TRY(r.parse_object_colon());
        CORV_TRY(r.ignore_value());
        continue;
      }
      if (seen.test(i)) return std::unexpected(duplicate_field(tables().keys[i]));
      CORV_TRY(r.parse_object_colon());
      CORV_TRY(tables().text_readers[i](r, out));
      seen.set(i);
    }
    return check_required(seen);
  }
};

template <Described T>
Status Codec<T>::read(TextReader& r, T& out) {
  auto bracket = CORV_TRY(detail::open_container(r, expecting(), true, true));
  out = T{};
  Status body = bracket == '[' ? read_seq(r, out) : read_map(r, out);
  return detail::close_container(r, bracket, std::move(body));
}

template <Described T>
Status Codec<T>::read(const Value& v, T& out) {
  out = T{};
  if (const auto* a = v.as_array()) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < N; ++i) {
      if (used == a->size()) {
        if (tables().required[i]) return std::unexpected(invalid_length(i, length_text()));
        continue;
      }
      CORV_TRY(tables().value_readers[i]((*a)[used++], out));
    }
    if (used < a->size()) return std::unexpected(invalid_length(a->size(), "fewer elements in array"));
    return {};
  }
  if (const auto* o = v.as_object()) {
    std::bitset<N> seen;
    for (const auto& [k, item] : *o) {
      auto i = find_key(k);
      if (i == N) continue;
      // Only a key and its alias can name one member twice here.
      if (seen.test(i)) return std::unexpected(duplicate_field(tables().keys[i]));
      CORV_TRY(tables().value_readers[i](item, out));
      seen.set(i);
    }
    return check_required(seen);
  }
  return std::unexpected(invalid_type(unexpected_of(v), expecting()));
}

template <Described T>
void Codec<T>::write(Writer& w, const T& v) {
  w.begin_object();
  apply_fields(desc.fields, [&](const auto&... f) { (write_field(w, v, f), ...); });
  w.end_object();
}

template <Described T>
Value Codec<T>::to_value(const T& v) {
  Value::Object o;
  apply_fields(desc.fields, [&](const auto&... f) {
    ((is_omitted(v, f) ? void()
                       : void(o.emplace(std::string(f.key),
                                        Codec<typename std::remove_cvref_t<decltype(f)>::Member>::to_value(
                                            v.*(f.member))))),
     ...);
  });
  return Value(std::move(o));
}

// A record family's codec compiled once. Its header declares, at global scope
// after the descriptions,
//   CORV_JSON_EXTERN(corv::project::Catalog);
// and one source of its library holds
//   CORV_JSON_INSTANTIATE(corv::project::Catalog);
// Other sources then call the compiled codec instead of instantiating it
// again, which is most of the compile time of a source that reads or writes
// a large document.
#define CORV_JSON_EXTERN(...) extern template struct corv::json::Codec<__VA_ARGS__>
#define CORV_JSON_INSTANTIATE(...) template struct corv::json::Codec<__VA_ARGS__>

// ---------------------------------------------------------------- entry points

// Reads one T from a whole JSON text; only whitespace may follow it.
template <class T>
[[nodiscard]] std::expected<T, Error> from_text(std::string_view text) {
  TextReader r(text);
  T out{};
  CORV_TRY(Codec<T>::read(r, out));
  CORV_TRY(r.end());
  return out;
}

// Reads one T from an already parsed value (errors carry no place).
template <class T>
[[nodiscard]] std::expected<T, Error> from_value(const Value& v) {
  T out{};
  CORV_TRY(Codec<T>::read(v, out));
  return out;
}

[[nodiscard]] inline std::expected<Value, Error> parse(std::string_view text) { return from_text<Value>(text); }

template <class T>
std::string to_text(const T& v, Layout layout) {
  Writer w(layout);
  Codec<T>::write(w, v);
  return w.take();
}
template <class T>
std::string to_pretty(const T& v) {
  return to_text(v, Layout::Pretty);
}
template <class T>
std::string to_compact(const T& v) {
  return to_text(v, Layout::Compact);
}
// A record as a generic value: its object keys then go in ascending byte order.
template <class T>
Value to_value(const T& v) {
  return Codec<T>::to_value(v);
}

}  // namespace corv::json
