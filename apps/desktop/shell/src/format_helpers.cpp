/*
 * Builds strings and reply rows for the shell. hex_encode and slugify append to the caller's
 * string instead of returning a new one. session_people_rows asks a caller-supplied reader for
 * each face picture and stores it as base64, or empty when nothing is read. session_source_row
 * names a source "kind-number", and source_reference_row prefers a saved name that is not blank.
 */
#include "corv/shell/format_helpers.hpp"

#include "corv/base/base64.hpp"

#include <fmt/format.h>

#include "corv/base/text.hpp"

namespace corv::shell {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}


}  // namespace

void hex_encode(std::span<const std::uint8_t> bytes, std::string& out) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High nibble first: 255 gives "ff" and 10 gives "0a".
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0f];
  }
}

void slugify(std::string_view text, std::string& out) {
  while (!text.empty()) {
    // A character of several bytes, or one stray byte, is taken as one unit and becomes one dash,
    // so "café" gives "caf-".
    std::string_view ch = text::take_chars(text, 1);
    out += ch.size() == 1 && is_ascii_alnum(ch[0]) ? ch[0] : '-';
    text.remove_prefix(ch.size());
  }
}

std::vector<PersonRow> session_people_rows(std::span<const project::Person> people, const FaceReader& read_face) {
  std::vector<PersonRow> out;
  out.reserve(people.size());
  for (const auto& person : people) {
    // Whatever the reader cannot supply leaves the picture field empty; the row itself is still
    // added.
    auto bytes = read_face(person.face_path);
    out.push_back(PersonRow{person.id, person.name, person.role, person.face_path,
                            bytes ? encode_base64(*bytes) : std::string()});
  }
  return out;
}

SessionSource session_source_row(std::string kind, std::string label, std::optional<std::uint32_t> display_id,
                                 std::optional<std::uint32_t> camera_index) {
  // The camera index wins over the display id, and 0 is used when both are missing: display 7 with
  // camera 3 gives "display-3".
  const std::uint32_t n = camera_index.value_or(display_id.value_or(0));
  std::string id = fmt::format("{}-{}", kind, n);
  return SessionSource{std::move(id), std::move(kind), std::move(label), camera_index, display_id};
}

SourceReference source_reference_row(const ListedSource& source, const std::optional<std::string>& saved_name) {
  std::string label(source.label);
  // Only the saved name is trimmed; a source label is kept exactly as listed.
  if (saved_name && !text::is_blank(*saved_name)) label = text::trim(*saved_name);
  return SourceReference{source_kind_text(source), std::move(label), source.id};
}

}  // namespace corv::shell
