/*
 * Tests both ways a click is read and written. The record codec is strict: it keeps field order,
 * accepts object or array form, leaves absent options out, and reports errors with line and
 * column. click_from_json, the page route, is lenient about optional fields and refuses only a
 * missing id, time or position, with its own short messages. It also reads the flat view that
 * click_events_json writes.
 */
#include <gtest/gtest.h>

#include <limits>

#include "corv/project/clicks.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

using test::ErrorCase;
using test::read_error;
using test::read_ok;

TEST(ClickEventRecord, AbsentKeyAndZoomAreLeftOut) {
  ClickEvent plain{"c1", 1500, -20, 640, 1, 0, "single", std::nullopt, std::nullopt};
  EXPECT_EQ(json::to_compact(plain),
            R"({"id":"c1","time_ms":1500,"x":-20,"y":640,"display_id":1,"button":0,"kind":"single"})");
  // The generic value prints its keys sorted, unlike the record form above, which follows field
  // order.
  EXPECT_EQ(json::to_compact(json::to_value(plain)),
            R"({"button":0,"display_id":1,"id":"c1","kind":"single","time_ms":1500,"x":-20,"y":640})");

  ClickEvent zoomed = plain;
  zoomed.key = "a";
  zoomed.zoom = ZoomEdit{0.8f, 800, "ease-in-out"};
  EXPECT_EQ(json::to_compact(zoomed),
            R"({"id":"c1","time_ms":1500,"x":-20,"y":640,"display_id":1,"button":0,"kind":"single","key":"a",)"
            R"("zoom":{"magnitude":0.8,"duration_ms":800,"easing":"ease-in-out"}})");
  // Reading the pretty text or the value back gives an equal click, zoom included.
  EXPECT_EQ(json::from_text<ClickEvent>(json::to_pretty(zoomed)), zoomed);
  EXPECT_EQ(json::from_value<ClickEvent>(json::to_value(zoomed)), zoomed);
}

TEST(ClickEventRecord, NullAndShortArraysReadAsAbsent) {
  auto nulls = read_ok<ClickEvent>(
      R"({"id":"c","time_ms":1,"x":2,"y":3,"display_id":4,"button":5,"kind":"drag","key":null,"zoom":null})");
  EXPECT_FALSE(nulls.key);
  EXPECT_FALSE(nulls.zoom);

  // The array form may stop after the seventh or eighth element, and the missing trailing options
  // read as absent; a zoom given in array form is itself a three-element array.
  auto seven = read_ok<ClickEvent>(R"(["c",1,2,3,4,5,"key"])");
  EXPECT_EQ(seven, (ClickEvent{"c", 1, 2, 3, 4, 5, "key", std::nullopt, std::nullopt}));
  auto eight = read_ok<ClickEvent>(R"(["c",1,2,3,4,5,"key","k"])");
  EXPECT_EQ(eight.key, "k");
  auto nine = read_ok<ClickEvent>(R"(["c",1,2,3,4,5,"single",null,[1,20,"linear"]])");
  EXPECT_EQ(nine.zoom, (ZoomEdit{1.0f, 20, "linear"}));
}

TEST(ClickEventRecord, ReadErrors) {
  // Record errors are exact and carry a position. An i32 field refuses 2147483648 and 12.0, button
  // refuses 256, and a repeated key is an error.
  const ErrorCase cases[] = {
      {R"({"id":"c"})", "missing field `time_ms` at line 1 column 10"},
      {R"(["c",1,2,3,4,5])", "invalid length 6, expected struct ClickEvent with 9 elements at line 1 column 15"},
      {R"(["c",1,2,3,4,5,"k",null,null,1])", "trailing characters at line 1 column 30"},
      {R"({"id":"c","time_ms":1,"x":2147483648})", "invalid value: integer `2147483648`, expected i32 at line 1 column 36"},
      {R"({"id":"c","time_ms":1,"x":12.0})", "invalid type: floating point `12.0`, expected i32 at line 1 column 30"},
      {R"({"id":"c","time_ms":1,"x":0,"y":0,"display_id":0,"button":256})",
       "invalid value: integer `256`, expected u8 at line 1 column 61"},
      {R"({"id":"c","time_ms":1,"x":0,"y":0,"display_id":0,"button":0,"kind":"single","zoom":{"magnitude":1}})",
       "missing field `duration_ms` at line 1 column 98"},
      {R"({"id":"c","id":"d"})", "duplicate field `id` at line 1 column 14"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<ClickEvent>(c.text), c.error) << c.text;
  EXPECT_EQ(read_error<ZoomEdit>("[1,800]"), "invalid length 2, expected struct ZoomEdit with 3 elements at line 1 column 7");
}

// Records a test failure for unparsable text or a refused click, then hands back a default click
// so the caller's expectations still run.
ClickEvent from(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  auto e = click_from_json(v ? *v : json::Value());
  EXPECT_TRUE(e) << text << ": " << (e ? "" : e.error());
  return e ? *e : ClickEvent{};
}

// Turns every outcome into a string, with markers for text that does not parse and for a click
// that reads, so one comparison covers each case.
std::string from_error(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return "(unparsable)";
  auto e = click_from_json(*v);
  return e ? std::string("(read fine)") : e.error();
}

TEST(ClickFromPage, RefusesWithoutIdTimeOrPosition) {
  // Messages follow the order of the checks: id, then time, then x, then y. Non-object input such
  // as 12 fails at the id. Zoom codec errors arrive without the position suffix of the record
  // route.
  const ErrorCase cases[] = {
      {R"({"time_ms":1,"x":0,"y":0})", "a click needs an id"},
      {R"({"id":"   ","time_ms":1,"x":0,"y":0})", "a click needs an id"},
      {R"({"id":7,"time_ms":1,"x":0,"y":0})", "a click needs an id"},
      {"12", "a click needs an id"},
      {R"("c1")", "a click needs an id"},
      {R"({"id":" c7 ","x":0,"y":0})", "c7 needs time_ms"},
      {R"({"id":"c7","time_ms":-1,"x":0,"y":0})", "c7 needs time_ms"},
      {R"({"id":"c7","time_ms":1.5,"x":0,"y":0})", "c7 needs time_ms"},
      {R"({"id":"c7","time_ms":"15","x":0,"y":0})", "c7 needs time_ms"},
      {R"({"id":"c","time_ms":1,"x":12.0,"y":0})", "a click needs x"},
      {R"({"id":"c","time_ms":1,"x":2147483648,"y":0})", "a click needs x"},
      {R"({"id":"c","time_ms":1,"x":0})", "a click needs y"},
      {R"({"id":"c","time_ms":1,"x":0,"y":-2147483649})", "a click needs y"},
      {R"({"id":"c","time_ms":1,"x":0,"y":0,"zoom":{"magnitude":1}})", "missing field `duration_ms`"},
      {R"({"id":"c","time_ms":1,"x":0,"y":0,"zoom":[1,800]})",
       "invalid length 2, expected struct ZoomEdit with 3 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(from_error(c.text), c.error) << c.text;
}

TEST(ClickFromPage, LenientFieldsAndTheZoomRules) {
  // Defaults, wrapping and trimming of the lenient fields.
  auto e = from(R"({"id":" a1 ","time_ms":900,"x":-5,"y":2147483647,"display_id":4294967297,"button":258,
                    "key":"  ","extra":true})");
  // The expected click shows the trimmed id, display_id's low 32 bits (4294967297 gives 1),
  // button's low 8 bits (258 gives 2), the default kind, the blank key as absent, and the unknown
  // "extra" key ignored.
  EXPECT_EQ(e, (ClickEvent{"a1", 900, -5, 2147483647, 1, 2, "single", std::nullopt, std::nullopt}));
  // A negative display_id falls back to 0, and a string button does not stop the read.
  EXPECT_EQ(from(R"({"id":"c","time_ms":0,"x":0,"y":0,"display_id":-1,"button":"1","kind":" Drag "})").display_id, 0u);
  EXPECT_EQ(from(R"({"id":"c","time_ms":0,"x":0,"y":0,"kind":" Drag "})").kind, " Drag ");
  EXPECT_EQ(from(R"({"id":"c","time_ms":0,"x":0,"y":0,"key":" K "})").key, "K");

  // Each case supplies only the zoom keys, and the loop adds id, time and position. A null zoom
  // falls to the flat keys, so with only the flag set every field keeps its ZoomEdit default. A
  // magnitude of ±1e39 is held at the float limit on both routes.
  const std::optional<ZoomEdit> none;
  struct Case {
    const char* zoom_keys;
    std::optional<ZoomEdit> zoom;
  } cases[] = {
      {R"("zoom_applied":false,"magnitude":0.5,"duration_ms":300,"easing":"linear")", none},
      {R"("zoom_applied":"true","magnitude":0.5)", none},
      {R"("zoom":null,"zoom_applied":true)", ZoomEdit{}},
      // Flat values are kept as sent: the setters limit them later.
      {R"("zoom_applied":true,"magnitude":3,"duration_ms":20,"easing":"bounce")", ZoomEdit{3.0f, 20, "bounce"}},
      {R"("zoom_applied":true,"magnitude":"0.5","duration_ms":-3,"easing":7)", ZoomEdit{}},
      // A present zoom object decides, whatever "zoom_applied" says.
      {R"("zoom":{"magnitude":0.8,"duration_ms":400,"easing":"linear"},"zoom_applied":false)",
       ZoomEdit{0.8f, 400, "linear"}},
      {R"("zoom":[0.5,100,"ease-in"])", ZoomEdit{0.5f, 100, "ease-in"}},
      // Beyond the float range: held at the largest float, never infinite.
      {R"("zoom_applied":true,"magnitude":1e39)", ZoomEdit{std::numeric_limits<float>::max(), 800, "ease-in-out"}},
      {R"("zoom":{"magnitude":-1e39,"duration_ms":1,"easing":"x"})",
       ZoomEdit{std::numeric_limits<float>::lowest(), 1, "x"}},
  };
  for (const auto& c : cases) {
    auto text = std::string(R"({"id":"c","time_ms":5,"x":1,"y":2,)") + c.zoom_keys + "}";
    // The click read through the page route must come back equal after a write and read through
    // the record codec, which also shows the clamped magnitudes stay finite.
    auto read = from(text);
    EXPECT_EQ(read.zoom, c.zoom) << text;
    // Whatever was read writes a document that reads back the same.
    EXPECT_EQ(json::from_text<ClickEvent>(json::to_compact(read)), read) << text;
  }
}

TEST(ClickFromPage, ListsAndTheViewRoundTrip) {
  // An empty list reads fine. A non-array, the null value included, is refused, and the first bad
  // item's message ends the read.
  EXPECT_EQ(parse_click_events(*json::parse("[]")), std::vector<ClickEvent>{});
  EXPECT_EQ(parse_click_events(*json::parse(R"({"id":"c"})")).error(), "events have to be a list");
  EXPECT_EQ(parse_click_events(json::Value()).error(), "events have to be a list");
  EXPECT_EQ(parse_click_events(*json::parse(R"([{"id":"a","time_ms":1,"x":0,"y":0},{"id":"b","x":0,"y":0}])")).error(),
            "b needs time_ms");

  std::vector<ClickEvent> events{
      {"c1", 1500, -20, 640, 1, 0, "single", std::nullopt, std::nullopt},
      {"k1", 2000, 0, 0, 2, 1, "key", "Enter", ZoomEdit{0.8f, 600, "linear"}},
  };
  auto view = click_events_json(events);
  // The view has sorted keys and null for an absent key, and the zoom is flattened with its float
  // magnitude widened, so 0.8f prints as 0.800000011920929.
  EXPECT_EQ(json::to_compact(view),
            R"([{"button":0,"display_id":1,"id":"c1","key":null,"kind":"single","time_ms":1500,"x":-20,"y":640,)"
            R"("zoom_applied":false},)"
            R"({"button":1,"display_id":2,"duration_ms":600,"easing":"linear","id":"k1","key":"Enter","kind":"key",)"
            R"("magnitude":0.800000011920929,"time_ms":2000,"x":0,"y":0,"zoom_applied":true}])");
  EXPECT_EQ(parse_click_events(view), events);
}

}  // namespace
}  // namespace corv::project
