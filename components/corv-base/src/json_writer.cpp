/*
 * Writes JSON text into the Writer's buffer, in compact or pretty layout. value walks a Value
 * recursively and drives the token methods. begin_object and begin_array raise the depth and mark
 * the next entry as first, key and item call separator before each entry, and the end methods
 * restore the depth. Strings go through append_quoted, which escapes them and replaces invalid
 * UTF-8.
 */
#include <charconv>
#include <cmath>

#include "corv/base/float_text.hpp"
#include "corv/base/json/writer.hpp"
#include "corv/base/text.hpp"

namespace corv::json {

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  // Bytes that need no change are not copied one by one: start marks the pending run, which is
  // appended whole before each escape or replacement.
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // JSON text is UTF-8: bytes that are not (a file name, a command name
      // as typed) are written as U+FFFD, so every reader can read the text.
      int n = text::utf8_sequence(s.substr(i));
      // A positive result is the length of a valid sequence, which is kept as it is; otherwise its
      // negation is the count of bytes replaced by one U+FFFD.
      if (n > 0) {
        i += static_cast<std::size_t>(n);
        continue;
      }
      out.append(s, start, i - start);
      out += "\xEF\xBF\xBD";
      i += static_cast<std::size_t>(-n);
      start = i;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(s, start, i - start);
    start = ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(s, start, s.size() - start);
  out += '"';
}

void Writer::u64(std::uint64_t v) {
  // 24 bytes hold the longest 64-bit decimal: 20 digits, or 19 digits and a sign.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void Writer::i64(std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void Writer::f64(double v) {
  // JSON has no infinities or NaN, so they are written as null.
  if (!std::isfinite(v)) return null();
  out_ += shortest_text(v);
}

void Writer::f32(float v) {
  if (!std::isfinite(v)) return null();
  out_ += shortest_text(v);
}

void Writer::string(std::string_view s) { append_quoted(out_, s); }

void Writer::number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::PosInt: return u64(n.u);
    case Number::Kind::NegInt: return i64(n.i);
    case Number::Kind::Float: return f64(n.f);
  }
}

void Writer::value(const Value& v) {
  std::visit(
      [this](const auto& d) {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, std::nullptr_t>) {
          null();
        } else if constexpr (std::is_same_v<D, bool>) {
          boolean(d);
        } else if constexpr (std::is_same_v<D, Number>) {
          number(d);
        } else if constexpr (std::is_same_v<D, std::string>) {
          string(d);
        } else if constexpr (std::is_same_v<D, Value::Array>) {
          begin_array();
          for (const auto& element : d) {
            item();
            value(element);
          }
          end_array();
        } else {
          begin_object();
          for (const auto& [k, member] : d) {
            key(k);
            value(member);
          }
          end_object();
        }
      },
      v.data());
}

void Writer::separator() {
  if (layout_ == Layout::Pretty) {
    // Pretty output puts every entry on its own line, indented two spaces per depth; compact
    // output only separates entries with commas.
    out_ += first_ ? "\n" : ",\n";
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  } else if (!first_) {
    out_ += ',';
  }
  first_ = false;
}

void Writer::begin_object() {
  out_ += '{';
  ++depth_;
  first_ = true;
}

void Writer::key(std::string_view k) {
  separator();
  append_quoted(out_, k);
  out_ += layout_ == Layout::Pretty ? ": " : ":";
}

void Writer::end_object() {
  --depth_;
  // An empty container stays as {} in pretty output; otherwise the closing brace goes on its own
  // line at the outer depth, so {"a":1} becomes {, newline, two spaces, "a": 1, newline, }.
  if (layout_ == Layout::Pretty && !first_) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  }
  out_ += '}';
  // Clearing first_ makes the closed container count as an entry of its parent, so the next
  // sibling gets a comma.
  first_ = false;
}

void Writer::begin_array() {
  out_ += '[';
  ++depth_;
  first_ = true;
}

void Writer::item() { separator(); }

void Writer::end_array() {
  --depth_;
  if (layout_ == Layout::Pretty && !first_) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  }
  out_ += ']';
  first_ = false;
}

}  // namespace corv::json
