/*
 * Edits the zoom settings of the click events in a take. find_click picks one event either by
 * trimmed id or by the nearest non-key event within 500 ms of a moment. Single-event operations
 * use find_click and then reject key markers. Multi-event operations resolve every id through
 * find_zoomable before changing anything, so they change all of the events or none. Magnitude is
 * clamped to 0.05–1.0, duration to 80–8000 ms, and easing goes through parse_easing. select_clicks
 * and zoom_preset_clicks choose events by kind rather than by id.
 */
#include "corv/project/click_zooms.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/project/zoom_curves.hpp"

namespace corv::project {

using text::ascii_lowercase;
using text::trim;
namespace {

constexpr std::uint64_t kMinZoomMs = 80;
constexpr std::uint64_t kMaxZoomMs = 8000;
// The window is inclusive: an event exactly 500 ms away still matches.
constexpr std::uint64_t kFindWindowMs = 500;
constexpr std::string_view kKeyCannotZoom = "a key marker cannot zoom";
constexpr std::string_view kSelectOne = "select at least one marker";

bool is_key(const ClickEvent& e) { return e.kind == "key"; }

// For example, 20 becomes 80 and 10000 becomes 8000.
std::uint64_t clamp_duration(std::uint64_t ms) { return std::clamp(ms, kMinZoomMs, kMaxZoomMs); }

// Finds every named event first, so that nothing changes when one is missing
// or is a key marker.
std::expected<std::vector<std::size_t>, std::string> find_zoomable(std::span<const ClickEvent> events,
                                                                   std::span<const std::string> ids) {
  std::vector<std::size_t> found;
  found.reserve(ids.size());
  for (const auto& id : ids) {
    // No moment is passed, so a blank id fails with the "name the click" sentence rather than
    // searching by time.
    auto at = CORV_TRY(find_click(events, id, std::nullopt));
    if (is_key(events[at])) return std::unexpected(std::string(kKeyCannotZoom));
    found.push_back(at);
  }
  return found;
}

void zoom_on(ClickEvent& e) {
  // An existing zoom is kept as it is. Only a missing one gets the defaults.
  if (!e.zoom) e.zoom = ZoomEdit{};
}

}  // namespace

std::expected<std::size_t, std::string> find_click(std::span<const ClickEvent> events,
                                                   const std::optional<std::string>& id,
                                                   std::optional<std::uint64_t> moment_ms) {
  // A non-blank id wins over the moment, and an unmatched id fails without trying the moment.
  if (id) {
    auto wanted = trim(*id);
    if (!wanted.empty()) {
      for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].id == wanted) return i;
      return std::unexpected("no click named " + std::string(wanted));
    }
  }
  if (!moment_ms) return std::unexpected(std::string("name the click with an id or a time"));
  std::optional<std::size_t> best;
  std::uint64_t best_distance = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (is_key(events[i])) continue;
    auto t = events[i].time_ms;
    // The distance is computed unsigned in the direction that cannot wrap.
    auto d = t > *moment_ms ? t - *moment_ms : *moment_ms - t;
    if (d > kFindWindowMs) continue;
    // Strict less-than keeps the earlier index on a tie. For example, events at 700 and 1300 are
    // both 300 ms from 1000, so index 0 wins.
    if (!best || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  // The 500 in this sentence matches kFindWindowMs.
  if (!best) return std::unexpected("no click within 500 ms of " + std::to_string(*moment_ms));
  return *best;
}

std::expected<void, std::string> apply_click_zoom(std::vector<ClickEvent>& events,
                                                  const std::optional<std::string>& id,
                                                  std::optional<std::uint64_t> moment_ms,
                                                  std::optional<float> magnitude,
                                                  std::optional<std::uint64_t> duration_ms,
                                                  const std::optional<std::string>& easing) {
  auto at = CORV_TRY(find_click(events, id, moment_ms));
  // The checks run in order: lookup, finite magnitude, easing, then key marker. So a bad easing on
  // a key marker reports the easing.
  if (magnitude && !std::isfinite(*magnitude)) return std::unexpected(std::string("magnitude has to be a number"));
  auto eased = CORV_TRY(parse_easing(easing.value_or("ease-in-out")));
  // Without a duration the default is 800 ms.
  std::uint64_t duration = duration_ms ? clamp_duration(*duration_ms) : 800;
  if (is_key(events[at])) return std::unexpected(std::string(kKeyCannotZoom));
  // The whole zoom is replaced. For example, magnitude 0.0 becomes 0.05 and 7.0 becomes 1.0, while
  // a missing magnitude means 1.0.
  events[at].zoom = ZoomEdit{std::clamp(magnitude.value_or(1.0f), 0.05f, 1.0f), duration, std::move(eased)};
  return {};
}

std::expected<void, std::string> remove_click_zoom(std::vector<ClickEvent>& events,
                                                   const std::optional<std::string>& id,
                                                   std::optional<std::uint64_t> moment_ms) {
  auto at = CORV_TRY(find_click(events, id, moment_ms));
  // There is no kind check, so a key marker's zoom can always be removed.
  events[at].zoom.reset();
  return {};
}

std::expected<void, std::string> set_clicks_zoom(std::vector<ClickEvent>& events, std::span<const std::string> ids,
                                                 bool on) {
  if (ids.empty()) return std::unexpected(std::string(kSelectOne));
  // Any bad id stops the call before anything changes.
  auto found = CORV_TRY(find_zoomable(events, ids));
  for (auto at : found) {
    // Turning zoom on keeps any existing settings.
    if (on) zoom_on(events[at]);
    else events[at].zoom.reset();
  }
  return {};
}

std::expected<void, std::string> set_click_zoom_length(std::vector<ClickEvent>& events, std::string_view id,
                                                       std::uint64_t duration_ms, std::string_view easing) {
  auto at = CORV_TRY(find_click(events, std::string(id), std::nullopt));
  auto eased = CORV_TRY(parse_easing(easing));
  auto& e = events[at];
  if (is_key(e)) return std::unexpected(std::string(kKeyCannotZoom));
  // The existing magnitude is kept, or 1.0 if there is none. Duration and easing are replaced.
  e.zoom = ZoomEdit{e.zoom ? e.zoom->magnitude : 1.0f, clamp_duration(duration_ms), std::move(eased)};
  return {};
}

std::expected<void, std::string> set_selection_zoom_length(std::vector<ClickEvent>& events,
                                                           std::span<const std::string> ids,
                                                           std::uint64_t duration_ms, std::string_view easing) {
  if (ids.empty()) return std::unexpected(std::string(kSelectOne));
  // The easing is parsed before any id is looked up, so a bad easing is reported even alongside
  // unknown ids.
  auto eased = CORV_TRY(parse_easing(easing));
  auto duration = clamp_duration(duration_ms);
  auto found = CORV_TRY(find_zoomable(events, ids));
  for (auto at : found) {
    auto& e = events[at];
    e.zoom = ZoomEdit{e.zoom ? e.zoom->magnitude : 1.0f, duration, eased};
  }
  return {};
}

std::expected<void, std::string> select_clicks(std::vector<ClickEvent>& events, std::string_view kind) {
  struct Row {
    std::array<std::string_view, 3> asked;
    std::array<std::string_view, 3> chosen;
    std::string_view name;
  };
  // `asked` holds the aliases matched after lowercasing, and `chosen` holds the event kinds that
  // get a zoom. Empty strings pad the fixed arrays, and the empty-kind check below keeps them from
  // matching. For example, "click" selects kinds single and click, while "double-click" selects
  // only double.
  static constexpr Row kRows[] = {
      {{"single", "click", ""}, {"single", "click", ""}, "single"},
      {{"double", "double-click", "double_click"}, {"double", "", ""}, "double"},
      {{"drag", "drag_start", "drag_end"}, {"drag", "drag_start", "drag_end"}, "drag"},
  };
  auto trimmed = trim(kind);
  if (trimmed.empty()) return std::unexpected(std::string("use one of --ids, --preset, or --kind"));
  auto asked = ascii_lowercase(trimmed);
  const Row* row = nullptr;
  for (const auto& r : kRows)
    if (std::ranges::find(r.asked, asked) != r.asked.end()) row = &r;
  if (!row) return std::unexpected(std::string("kind is single, double, or drag"));
  bool any = false;
  // Events of other kinds keep their zooms, because this only adds zooms.
  for (auto& e : events) {
    if (e.kind.empty() || std::ranges::find(row->chosen, e.kind) == row->chosen.end()) continue;
    zoom_on(e);
    any = true;
  }
  if (!any) return std::unexpected("no " + std::string(row->name) + " clicks on this take");
  return {};
}

std::expected<void, std::string> zoom_preset_clicks(std::vector<ClickEvent>& events, std::string_view preset) {
  // Every event whose kind is not listed loses its zoom, including key markers and events of kinds
  // such as "click" or "drag". A talking-head preset therefore clears every zoom.
  auto asked = ascii_lowercase(trim(preset));
  std::vector<std::string_view> zooming;
  if (asked == "tutorial") zooming = {"single", "double"};
  else if (asked == "demo") zooming = {"single", "double", "drag_start"};
  else if (asked == "talking head" || asked == "talking_head" || asked == "talking-head") zooming = {};
  else return std::unexpected(std::string("preset is tutorial, demo, or talking head"));
  for (auto& e : events) {
    // Listed kinds keep any existing zoom.
    if (std::ranges::find(zooming, e.kind) != zooming.end()) zoom_on(e);
    else e.zoom.reset();
  }
  return {};
}

}  // namespace corv::project
