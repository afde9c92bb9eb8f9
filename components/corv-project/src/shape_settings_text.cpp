/*
 * Keeps per-display shape looks inside one JSON text: an array whose object rows hold a display_id
 * and one look per shape name. Resolving uses the first row whose display_id reads as that
 * integer. It clamps a stored look that reads, and otherwise falls back to default_shape_look.
 * Updating parses the same rows, adds or fills the row, and writes compact text. Text that does
 * not parse, or is not an array, counts as having no rows.
 */
#include "corv/project/shape_settings_text.hpp"

#include "corv/base/json.hpp"

namespace corv::project {
namespace {

// An empty result on a parse failure or non-array text means an update replaces that text with a
// single new row.
json::Value::Array rows_of(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return {};
  if (auto* rows = parsed->as_array()) return std::move(*rows);
  return {};
}

template <class Rows>
auto* display_row(Rows& rows, std::uint32_t display) {
  for (auto& row : rows) {
    auto* object = row.as_object();
    if (!object) continue;
    auto id = row["display_id"].as_u64();
    if (id && *id == display) return object;
  }
  return static_cast<decltype(rows.front().as_object())>(nullptr);
}

}  // namespace

ShapeLook resolve_shape_look(std::string_view settings_text, std::uint32_t display, std::string_view shape,
                             double size, bool border) {
  auto name = look_shape_name(shape);
  auto rows = rows_of(settings_text);
  if (const auto* row = display_row(rows, display)) {
    // A missing shape key or a look that fails to read (such as one lacking a field) falls through
    // to the default; no error is reported.
    if (auto it = row->find(name); it != row->end())
      if (auto look = shape_look_from_value(it->second)) return clamp_shape_look(*look);
  }
  return default_shape_look(name, size, border);
}

std::vector<NamedLook> resolve_shape_looks(std::string_view settings_text, std::uint32_t display, double size,
                                           bool border) {
  std::vector<NamedLook> out;
  for (auto name : shape_look_names)
    out.emplace_back(std::string(name), resolve_shape_look(settings_text, display, name, size, border));
  return out;
}

std::string update_shape_settings_text(std::string_view settings_text, std::uint32_t display,
                                       std::string_view shape, const ShapeLook& look, double size, bool border) {
  auto name = look_shape_name(shape);
  auto rows = rows_of(settings_text);
  auto* row = display_row(rows, display);
  if (!row) {
    // A new row goes after every existing element, including rows whose display_id did not match.
    rows.push_back(json::Value(json::Value::Object{{"display_id", json::Value::from_u64(display)}}));
    row = rows.back().as_object();
  }
  // Only absent shapes are filled in with defaults built from this size and border. Entries
  // already there, even ones that do not read as looks, stay untouched.
  for (auto other : shape_look_names)
    if (other != name && !row->contains(other))
      row->emplace(std::string(other), write_shape_look(default_shape_look(other, size, border)));
  row->insert_or_assign(std::string(name), write_shape_look(clamp_shape_look(look)));
  // Keys come out in byte order with no white space, which the tests rely on.
  return json::to_compact(json::Value(std::move(rows)));
}

}  // namespace corv::project
