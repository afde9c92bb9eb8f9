// Click events, their JSON forms, and the record codecs compiled once for the whole program.
#include "corv/project/clicks.hpp"

#include <cmath>
#include <limits>

#include "corv/base/json/lists.hpp"
#include "corv/base/text.hpp"

namespace corv::project {
namespace {

// A float magnitude has no JSON form once it is infinite.
float finite_magnitude(float m) {
  // Infinity keeps its sign and becomes the largest finite float, so +inf gives float max and -inf
  // gives float lowest; finite values pass unchanged.
  if (std::isinf(m)) return std::copysign(std::numeric_limits<float>::max(), m);
  return m;
}

// Clamps before narrowing, because casting a double beyond the float range would give infinity;
// 1e39 becomes float max here.
float float_of(double d) {
  if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::max();
  if (d < std::numeric_limits<float>::lowest()) return std::numeric_limits<float>::lowest();
  return static_cast<float>(d);
}

// An absent, non-integer or out-of-range value gives nullopt, so 2147483648 and 12.0 are both
// refused as x or y.
std::optional<std::int32_t> i32_of(const json::Value* v) {
  if (!v) return std::nullopt;
  auto n = v->as_i64();
  if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*n);
}

// A non-null "zoom", in object or array form, is read by the ZoomEdit codec and wins over every
// flat key, and its codec error text is passed up. Without it, only a JSON boolean true in
// "zoom_applied" makes a zoom, so the string "true" gives none.
std::expected<std::optional<ZoomEdit>, std::string> zoom_of(const json::Value& v) {
  if (const auto* zoom = v.get("zoom"); zoom && !zoom->is_null()) {
    auto read = json::from_value<ZoomEdit>(*zoom);
    if (!read) return std::unexpected(read.error().text());
    read->magnitude = finite_magnitude(read->magnitude);
    return std::optional<ZoomEdit>(std::move(*read));
  }
  const auto* applied = v.get("zoom_applied");
  if (!applied || !applied->as_bool() || !*applied->as_bool()) return std::optional<ZoomEdit>{};
  // The flat keys are taken as sent; the zoom setters limit them later.
  ZoomEdit zoom;
  // Each flat key is used only when it has the right JSON type; otherwise the ZoomEdit default
  // stays, so "duration_ms":-3 keeps the default.
  if (auto m = v["magnitude"].as_f64()) zoom.magnitude = float_of(*m);
  if (auto d = v["duration_ms"].as_u64()) zoom.duration_ms = *d;
  if (const auto* e = v["easing"].as_string()) zoom.easing = *e;
  return std::optional<ZoomEdit>(std::move(zoom));
}

}  // namespace

// Writes the page's flat form: sorted keys, "key" as null when absent, and the zoom spread over
// top-level "duration_ms", "easing" and "magnitude" beside the "zoom_applied" flag. This is the
// shape zoom_of's flat branch reads back. The float magnitude is widened, so 0.8f is written as
// 0.800000011920929.
json::Value click_events_json(const std::vector<ClickEvent>& events) {
  json::Value::Array out;
  out.reserve(events.size());
  for (const auto& e : events) {
    json::Value::Object view{
        {"button", json::Value::from_u64(e.button)},
        {"display_id", json::Value::from_u64(e.display_id)},
        {"id", json::Value(e.id)},
        {"key", e.key ? json::Value(*e.key) : json::Value()},
        {"kind", json::Value(e.kind)},
        {"time_ms", json::Value::from_u64(e.time_ms)},
        {"x", json::Value::from_i64(e.x)},
        {"y", json::Value::from_i64(e.y)},
        {"zoom_applied", json::Value(e.zoom.has_value())},
    };
    if (e.zoom) {
      view.emplace("duration_ms", json::Value::from_u64(e.zoom->duration_ms));
      view.emplace("easing", json::Value(e.zoom->easing));
      view.emplace("magnitude", json::Value::from_f64(static_cast<double>(e.zoom->magnitude)));
    }
    out.emplace_back(std::move(view));
  }
  return json::Value(std::move(out));
}

std::expected<ClickEvent, std::string> click_from_json(const json::Value& v) {
  ClickEvent e;
  const auto* id = v["id"].as_string();
  if (!id || text::is_blank(*id)) return std::unexpected("a click needs an id");
  e.id = std::string(text::trim(*id));

  auto time = v["time_ms"].as_u64();
  // The message names the trimmed id, so " c7 " reports "c7 needs time_ms"; negative, fractional
  // and string times all fail here.
  if (!time) return std::unexpected(e.id + " needs time_ms");
  e.time_ms = *time;

  auto x = i32_of(v.get("x"));
  if (!x) return std::unexpected("a click needs x");
  auto y = i32_of(v.get("y"));
  if (!y) return std::unexpected("a click needs y");
  e.x = *x;
  e.y = *y;

  // These fields never refuse a click: the tests read display_id 4294967297 as 1 and -1 as 0. The
  // button keeps its low 8 bits, so 258 becomes 2 and a non-number becomes 0. Kind is kept as
  // sent, untrimmed.
  e.display_id = json::low_u32(v["display_id"]).value_or(0);
  e.button = static_cast<std::uint8_t>(v["button"].as_u64().value_or(0) & 0xFFu);
  const auto* kind = v["kind"].as_string();
  e.kind = kind ? *kind : "single";

  e.zoom = CORV_TRY(zoom_of(v));
  // A blank key leaves the click without one; otherwise it is trimmed, so " K " becomes "K".
  if (const auto* key = v["key"].as_string(); key && !text::is_blank(*key)) e.key = std::string(text::trim(*key));
  return e;
}

std::expected<std::vector<ClickEvent>, std::string> parse_click_events(const json::Value& value) {
  const auto* items = value.as_array();
  if (!items) return std::unexpected("events have to be a list");
  std::vector<ClickEvent> out;
  out.reserve(items->size());
  // The first item that fails ends the read, and its message is returned.
  for (const auto& item : *items) out.push_back(CORV_TRY(click_from_json(item)));
  return out;
}

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::ZoomEdit);
CORV_JSON_INSTANTIATE(corv::project::ClickEvent);
