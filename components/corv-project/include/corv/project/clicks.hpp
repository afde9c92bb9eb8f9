#pragma once
// The recorded clicks and key markers of a take, each with its optional zoom.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"

namespace corv::project {

struct ZoomEdit {
  float magnitude = 1.0f;
  std::uint64_t duration_ms = 800;  // the zoom window, centred on the event
  std::string easing = "ease-in-out";

  friend bool operator==(const ZoomEdit&, const ZoomEdit&) = default;
};

constexpr auto describe(std::type_identity<ZoomEdit>) {
  using namespace corv::json;
  return record<ZoomEdit>("ZoomEdit", required("magnitude", &ZoomEdit::magnitude),
                          required("duration_ms", &ZoomEdit::duration_ms), required("easing", &ZoomEdit::easing));
}

struct ClickEvent {
  std::string id;
  std::uint64_t time_ms = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t display_id = 0;
  std::uint8_t button = 0;
  std::string kind;  // "single", "double", "drag", "key" ... any text is kept
  std::optional<std::string> key;
  std::optional<ZoomEdit> zoom;

  friend bool operator==(const ClickEvent&, const ClickEvent&) = default;
};

// `key` and `zoom` are left out of the written object when absent, never
// written as null.
constexpr auto describe(std::type_identity<ClickEvent>) {
  using namespace corv::json;
  return record<ClickEvent>("ClickEvent", required("id", &ClickEvent::id), required("time_ms", &ClickEvent::time_ms),
                            required("x", &ClickEvent::x), required("y", &ClickEvent::y),
                            required("display_id", &ClickEvent::display_id), required("button", &ClickEvent::button),
                            required("kind", &ClickEvent::kind), omitted_if_none("key", &ClickEvent::key),
                            omitted_if_none("zoom", &ClickEvent::zoom));
}

// The events as the page receives them: one flat object per event, in list
// order, with the zoom's values beside "zoom_applied".
[[nodiscard]] json::Value click_events_json(const std::vector<ClickEvent>& events);

// One event from the page, in the flat form or the file form; lenient where
// the page may leave values out, strict about id, time and position. A zoom
// magnitude beyond the float range is held at the largest float, so the
// stored document always reads back.
[[nodiscard]] std::expected<ClickEvent, std::string> click_from_json(const json::Value& value);

// A list of events from the page: the first element that fails is the answer.
[[nodiscard]] std::expected<std::vector<ClickEvent>, std::string> parse_click_events(const json::Value& value);

}  // namespace corv::project

// Compiled once, in clicks.cpp.
CORV_JSON_EXTERN(corv::project::ZoomEdit);
CORV_JSON_EXTERN(corv::project::ClickEvent);
