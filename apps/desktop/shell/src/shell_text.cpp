/*
 * Turns capture listings, JSON arrays, timeline tracks and source texts into the plain lists the
 * shell commands use. Each function builds a fresh vector in input order; the filtering ones drop
 * items that do not fit instead of failing. JSON numbers go through low_u32, so a whole number
 * wider than 32 bits keeps only its low bits, as the tests show for 4294967297 becoming 1.
 */
#include "corv/shell/shell_text.hpp"

#include <optional>

#include "corv/base/json/lists.hpp"

namespace corv::shell {
namespace {

using json::low_u32;

// An item counts only when it is an object whose x, y, width and height all read through low_u32.
// Extra keys are ignored, while one absent or unreadable field rejects the whole item.
std::optional<project::PlacedRegion> read_rect_fields(const json::Value& item) {
  if (!item.as_object()) return std::nullopt;
  auto member = [&](std::string_view key) -> std::optional<std::uint32_t> {
    const json::Value* v = item.get(key);
    return v ? low_u32(*v) : std::nullopt;
  };
  auto x = member("x");
  auto y = member("y");
  auto width = member("width");
  auto height = member("height");
  if (!x || !y || !width || !height) return std::nullopt;
  return project::PlacedRegion{*x, *y, *width, *height};
}

}  // namespace

// Lowercased, so "Display" and "DISPLAY" give the same kind text.
std::string source_kind_text(const ListedSource& source) { return text::ascii_lowercase(source.kind_name); }

std::vector<ShapeLookEntry> shape_look_rows(std::span<const NamedShapeLook> looks) {
  std::vector<ShapeLookEntry> out;
  out.reserve(looks.size());
  for (const auto& [shape, look] : looks) out.push_back(ShapeLookEntry{shape, look});
  return out;
}

json::Value::Array preset_shape_values(std::span<const NamedShapeLook> looks) {
  json::Value::Array out;
  out.reserve(looks.size());
  for (const auto& [shape, look] : looks) {
    json::Value::Object item;
    item.emplace("shape", json::Value(shape));
    item.emplace("look", json::to_value(look));
    out.emplace_back(std::move(item));
  }
  return out;
}

std::vector<project::PlacedRegion> collect_region_rects(const json::Value::Array& items) {
  std::vector<project::PlacedRegion> out;
  for (const auto& item : items)
    if (auto rect = read_rect_fields(item)) out.push_back(*rect);
  return out;
}

std::vector<std::string> json_string_list(const json::Value::Array& items) { return json::string_items(items); }

std::vector<std::uint32_t> json_id_list(const json::Value::Array& items) { return json::id_items(items); }

// The kind must equal "microphone" exactly, and an empty path is still kept. The views point into
// the tracks' own strings, so the tracks must outlive the result.
std::vector<std::string_view> microphone_track_paths(std::span<const project::TimelineTrack> tracks) {
  std::vector<std::string_view> out;
  for (const auto& track : tracks)
    if (track.kind == "microphone") out.emplace_back(track.path);
  return out;
}

// Doubled, leading or trailing bars yield empty pieces; those and the exact word "held" are
// dropped, and words are not trimmed. For example, "display|held|2|" gives "display" and "2".
std::vector<std::string_view> source_spec_words(std::string_view source_text) {
  std::vector<std::string_view> out;
  for (auto piece : source_text | std::views::split('|')) {
    std::string_view word(piece.begin(), piece.end());
    if (!word.empty() && word != "held") out.push_back(word);
  }
  return out;
}

// The result keeps the order of names, not any order the check might suggest.
std::vector<std::string> missing_credential_fields(std::span<const std::string_view> names,
                                                   const std::function<bool(std::string_view)>& credential_is_missing) {
  std::vector<std::string> out;
  for (auto name : names)
    if (credential_is_missing(name)) out.emplace_back(name);
  return out;
}

}  // namespace corv::shell
