#pragma once
// A stored or given text that may name one of a few kinds (a scene, a
// layout, a codec). It keeps the text byte for byte, so files and answers
// give back exactly what they were given, texts this version does not know
// included, and the kind that text names, which is what code branches on.
//
//   struct SceneNames {
//     using Kind = SceneKind;
//     static std::optional<SceneKind> parse(std::string_view text);
//     static std::string_view name(SceneKind kind);
//   };
//   using SceneText = KnownText<SceneNames>;
//
// The kind is always the one `parse` gives for the text: both are set
// together, by reading a text or by naming a kind.

#include <optional>
#include <string>
#include <string_view>

#include "corv/base/json/codec.hpp"

namespace corv {

template <class Names>
class KnownText {
 public:
  using Kind = typename Names::Kind;

  // The empty text, which names no kind.
  KnownText() = default;
  // A kind by its own name.
  explicit KnownText(Kind kind) : text_(Names::name(kind)), kind_(kind) {}
  // A text as given; its kind when it names one.
  explicit KnownText(std::string_view text) : text_(text), kind_(Names::parse(text)) {}

  const std::string& text() const { return text_; }
  std::optional<Kind> kind() const { return kind_; }
  bool is(Kind kind) const { return kind_ == kind; }
  bool empty() const { return text_.empty(); }
  // The text is the kind's own name (not another accepted spelling).
  bool is_canonical() const { return kind_ && text_ == Names::name(*kind_); }

  // The kind follows the text, so equal texts are equal values.
  bool operator==(const KnownText& other) const { return text_ == other.text_; }

 private:
  std::string text_;
  std::optional<Kind> kind_;
};

}  // namespace corv

namespace corv::json {

// Read and written as the JSON string it holds, with the string's errors.
template <class Names>
struct Codec<KnownText<Names>> {
  using Text = KnownText<Names>;
  [[nodiscard]] static Status read(TextReader& r, Text& out) {
    std::string text;
    CORV_TRY(Codec<std::string>::read(r, text));
    out = Text(text);
    return {};
  }
  [[nodiscard]] static Status read(const Value& v, Text& out) {
    std::string text;
    CORV_TRY(Codec<std::string>::read(v, text));
    out = Text(text);
    return {};
  }
  static void write(Writer& w, const Text& v) { Codec<std::string>::write(w, v.text()); }
  static Value to_value(const Text& v) { return Value(v.text()); }
};

}  // namespace corv::json
