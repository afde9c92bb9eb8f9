/*
 * Tests the zoom edits on a fixed take that has one event for each kind the operations tell apart.
 * The cases cover lookup by id or moment, clamping and check order in apply, all-or-nothing
 * multi-id updates, the length setters, selection by kind, and presets. Small helpers build events
 * and turn a result into "(ok)" or its error sentence.
 */
#include "corv/project/click_zooms.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace corv::project {
namespace {

ClickEvent ev(std::string id, std::uint64_t t, std::string kind, std::optional<ZoomEdit> zoom = std::nullopt) {
  ClickEvent e;
  e.id = std::move(id);
  e.time_ms = t;
  e.kind = std::move(kind);
  e.zoom = std::move(zoom);
  return e;
}

// Successful results compare as "(ok)", so a success and a failure can be checked in one
// EXPECT_EQ.
std::string error_of(const std::expected<void, std::string>& r) { return r ? "(ok)" : r.error(); }

// A take with one click of every kind the operations tell apart.
std::vector<ClickEvent> take() {
  // The indexes matter to the tests below: 0 has no zoom, 1 has its own non-default zoom, 4 has no
  // zoom, and the key marker at 5 already carries a zoom, so the tests can show it being kept or
  // cleared.
  return {ev("s", 1000, "single"),
          ev("d", 2000, "double", ZoomEdit{0.5f, 2000, "linear"}),
          ev("c", 3000, "click", ZoomEdit{}),
          ev("g", 4000, "drag", ZoomEdit{}),
          ev("gs", 5000, "drag_start"),
          ev("k", 6000, "key", ZoomEdit{})};
}

TEST(ClickZooms, FindByIdOrMoment) {
  // The key marker at 1010 is closest to 1000 but is skipped. "far" sits at 2501, exactly 500 ms
  // before 3001 and 501 ms before 3002.
  std::vector<ClickEvent> events{ev("a", 700, "single"), ev("b", 1300, "single"), ev("k", 1010, "key"),
                                 ev("far", 2501, "single")};
  struct Case {
    std::optional<std::string> id;
    std::optional<std::uint64_t> moment;
    const char* answer;
  };
  const Case cases[] = {
      {std::nullopt, 1000, "0"},                 // 300 ms either side: the earlier in the list; the key is passed over
      {" b ", 700, "1"},                         // the trimmed id wins over the moment
      {"  ", 1300, "1"},                         // a blank id falls back to the moment
      {"zz", 1000, "no click named zz"},
      {std::nullopt, 3001, "3"},                 // exactly 500 ms away
      {std::nullopt, 3002, "no click within 500 ms of 3002"},
      {std::nullopt, std::nullopt, "name the click with an id or a time"},
      {"", std::nullopt, "name the click with an id or a time"},
  };
  for (const auto& c : cases) {
    auto r = find_click(events, c.id, c.moment);
    EXPECT_EQ(r ? std::to_string(*r) : r.error(), c.answer) << c.id.value_or("-");
  }
}

TEST(ClickZooms, ApplyHoldsValuesAndChecksInOrder) {
  auto events = take();
  // Magnitude 0 becomes 0.05, duration 20 becomes 80, and " ease_out " normalises to "ease-out".
  ASSERT_EQ(error_of(apply_click_zoom(events, "s", {}, 0.0f, 20, " ease_out ")), "(ok)");
  EXPECT_EQ(events[0].zoom, (ZoomEdit{0.05f, 80, "ease-out"}));
  ASSERT_EQ(error_of(apply_click_zoom(events, "s", {}, 7.0f, 10000, {})), "(ok)");
  EXPECT_EQ(events[0].zoom, (ZoomEdit{1.0f, 8000, "ease-in-out"}));
  // Moment 1100 picks "s", which is 100 ms away. The test expects the all-default zoom to equal
  // ZoomEdit{}.
  ASSERT_EQ(error_of(apply_click_zoom(events, {}, 1100, {}, {}, {})), "(ok)");
  EXPECT_EQ(events[0].zoom, ZoomEdit{});

  const float inf = std::numeric_limits<float>::infinity();
  // Infinity fails the finite check before the easing is parsed.
  EXPECT_EQ(error_of(apply_click_zoom(events, "s", {}, inf, {}, {})), "magnitude has to be a number");
  // A key marker: the easing is checked before the kind.
  EXPECT_EQ(error_of(apply_click_zoom(events, "k", {}, {}, {}, "bounce")),
            "unknown easing bounce. Use linear, ease-in, ease-out, or ease-in-out.");
  EXPECT_EQ(error_of(apply_click_zoom(events, "k", {}, {}, {}, "linear")), "a key marker cannot zoom");
  // After the refused calls, the key marker still holds its original zoom.
  EXPECT_EQ(events[5].zoom, ZoomEdit{});

  ASSERT_EQ(error_of(remove_click_zoom(events, "k", {})), "(ok)");
  // Removal succeeds on a key marker even though adding a zoom to one is refused.
  EXPECT_FALSE(events[5].zoom);
}

TEST(ClickZooms, SetZoomNamesEveryMarkerOrChangesNothing) {
  struct Case {
    std::vector<std::string> ids;
    bool on;
    const char* error;
  };
  const Case cases[] = {
      {{}, true, "select at least one marker"},
      {{"s", "k"}, true, "a key marker cannot zoom"},
      {{"k"}, false, "a key marker cannot zoom"},
      {{"s", "nope"}, true, "no click named nope"},
      {{" "}, true, "name the click with an id or a time"},
  };
  for (const auto& c : cases) {
    auto events = take();
    EXPECT_EQ(error_of(set_clicks_zoom(events, c.ids, c.on)), c.error);
    // Every failing case leaves the events equal to a fresh take.
    EXPECT_EQ(events, take()) << c.error;
  }
  auto events = take();
  ASSERT_EQ(error_of(set_clicks_zoom(events, std::vector<std::string>{"s", "d"}, true)), "(ok)");
  EXPECT_EQ(events[0].zoom, ZoomEdit{});
  EXPECT_EQ(events[1].zoom, (ZoomEdit{0.5f, 2000, "linear"}));  // an existing zoom stays
  ASSERT_EQ(error_of(set_clicks_zoom(events, std::vector<std::string>{"d"}, false)), "(ok)");
  EXPECT_FALSE(events[1].zoom);
}

TEST(ClickZooms, ZoomLengths) {
  auto events = take();
  ASSERT_EQ(error_of(set_click_zoom_length(events, "d", 20, "")), "(ok)");
  // An empty easing becomes "ease-in-out", 20 ms becomes 80, and the existing magnitude 0.5 is
  // kept.
  EXPECT_EQ(events[1].zoom, (ZoomEdit{0.5f, 80, "ease-in-out"}));
  ASSERT_EQ(error_of(set_click_zoom_length(events, "s", 10000, "linear")), "(ok)");
  // An event without a zoom gets magnitude 1.0.
  EXPECT_EQ(events[0].zoom, (ZoomEdit{1.0f, 8000, "linear"}));
  EXPECT_EQ(error_of(set_click_zoom_length(events, "k", 500, "linear")), "a key marker cannot zoom");

  // The easing is checked before any id is looked up; a key marker among the
  // ids changes nothing.
  events = take();
  EXPECT_EQ(error_of(set_selection_zoom_length(events, std::vector<std::string>{"nope"}, 500, "bounce")),
            "unknown easing bounce. Use linear, ease-in, ease-out, or ease-in-out.");
  EXPECT_EQ(error_of(set_selection_zoom_length(events, std::vector<std::string>{"s", "k"}, 500, "linear")),
            "a key marker cannot zoom");
  EXPECT_EQ(events, take());
  ASSERT_EQ(error_of(set_selection_zoom_length(events, std::vector<std::string>{"s", "d"}, 500, "ease_in")), "(ok)");
  // Both events share the new length and easing, and each keeps its own magnitude.
  EXPECT_EQ(events[0].zoom, (ZoomEdit{1.0f, 500, "ease-in"}));
  EXPECT_EQ(events[1].zoom, (ZoomEdit{0.5f, 500, "ease-in"}));
}

TEST(ClickZooms, SelectByKind) {
  struct Case {
    const char* kind;
    std::vector<std::string> zoomed;  // ids that zoom afterwards
    const char* error;
  };
  const Case cases[] = {
      {" Double-Click ", {"d", "c", "g", "k"}, "(ok)"},
      {"click", {"s", "d", "c", "g", "k"}, "(ok)"},
      {"DRAG_END", {"d", "c", "g", "gs", "k"}, "(ok)"},
      {"key", {}, "kind is single, double, or drag"},
      {"  ", {}, "use one of --ids, --preset, or --kind"},
  };
  for (const auto& c : cases) {
    auto events = take();
    EXPECT_EQ(error_of(select_clicks(events, c.kind)), c.error) << c.kind;
    if (std::string(c.error) != "(ok)") {
      EXPECT_EQ(events, take());
      continue;
    }
    std::vector<std::string> zoomed;
    for (const auto& e : events)
      if (e.zoom) zoomed.push_back(e.id);
    EXPECT_EQ(zoomed, c.zoomed) << c.kind;
    // The double click keeps its own zoom rather than getting the defaults.
    EXPECT_EQ(events[1].zoom, (ZoomEdit{0.5f, 2000, "linear"}));
  }
  std::vector<ClickEvent> plain{ev("a", 1, "single")};
  // A take without drag events reports the kind's name.
  EXPECT_EQ(error_of(select_clicks(plain, "drag")), "no drag clicks on this take");
}

TEST(ClickZooms, Presets) {
  struct Case {
    const char* preset;
    std::vector<std::string> zoomed;
  };
  const Case cases[] = {
      {"tutorial", {"s", "d"}},
      {" DEMO ", {"s", "d", "gs"}},
      {"Talking Head", {}},
      {"talking_head", {}},
  };
  for (const auto& c : cases) {
    auto events = take();
    ASSERT_EQ(error_of(zoom_preset_clicks(events, c.preset)), "(ok)") << c.preset;
    std::vector<std::string> zoomed;
    for (const auto& e : events)
      if (e.zoom) zoomed.push_back(e.id);
    EXPECT_EQ(zoomed, c.zoomed) << c.preset;
    if (!c.zoomed.empty()) {
      EXPECT_EQ(events[1].zoom, (ZoomEdit{0.5f, 2000, "linear"}));  // a double click keeps its own zoom
      EXPECT_EQ(events[0].zoom, ZoomEdit{});
    }
  }
  auto events = take();
  EXPECT_EQ(error_of(zoom_preset_clicks(events, "vlog")), "preset is tutorial, demo, or talking head");
  // An unknown preset leaves every zoom as it was.
  EXPECT_EQ(events, take());
}

}  // namespace
}  // namespace corv::project
