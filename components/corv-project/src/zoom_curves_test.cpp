/*
 * Tests that pin the zoom curve helpers: exact filter text, window bounds, numeric weights, tie
 * rules, number formatting and easing parsing. zoomed builds a click with a zoom edit and plain
 * builds one without, and the cases trace concrete millisecond values through the code.
 */
#include "corv/project/zoom_curves.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace corv::project {
namespace {

// kind defaults to "single" so that nearest_click_index counts the event.
ClickEvent zoomed(std::string id, std::uint64_t t, int x, int y, float magnitude, std::uint64_t duration,
                  std::string easing, std::string kind = "single") {
  ClickEvent e;
  e.id = std::move(id);
  e.time_ms = t;
  e.x = x;
  e.y = y;
  e.kind = std::move(kind);
  e.zoom = ZoomEdit{magnitude, duration, std::move(easing)};
  return e;
}

// No zoom edit: click_weight_expr gives "0" and zoom_window_overlaps is false.
ClickEvent plain(std::string id, std::uint64_t t, std::string kind = "single") {
  ClickEvent e;
  e.id = std::move(id);
  e.time_ms = t;
  e.kind = std::move(kind);
  return e;
}

// In the first case the click at 2500 ms with a span start of 1000 becomes time-1.5. Half of 800
// ms becomes 0.4. The default easing gives the S-curve.
TEST(ZoomCurves, WorkedFiltersAreByteExact) {
  std::vector<ClickEvent> one{zoomed("a", 2500, 960, 540, 1.0f, 800, "ease-in-out")};
  EXPECT_EQ(build_zoompan_filter(1920, 1080, one, 1000, 10000, 30).value_or("(none)"),
            "zoompan=z='1/(max(0.05,1-0.5*(1*(pow(max(0,1-abs(time-1.5)/0.4),2)*(3-2*(max(0,1-abs(time-1.5)/"
            "0.4)))))))':x='min(max((960)-iw/zoom/2,0),iw-iw/zoom)':y='min(max((540)-ih/zoom/2,0),ih-ih/zoom)':"
            "d=1:s=1920x1080:fps=30");

  // Two clicks, at 4000 ms (time-3) and with 600 ms (0.3), and a magnitude of 0.5. Centre
  // selection picks 960/540 when the first weight is at least the second.
  std::vector<ClickEvent> two{zoomed("a", 2500, 960, 540, 1.0f, 800, "linear"),
                              zoomed("b", 4000, 100, 200, 0.5f, 600, "ease-out")};
  EXPECT_EQ(build_zoompan_filter(1920, 1080, two, 1000, 10000, 29.97).value_or("(none)"),
            "zoompan=z='1/(max(0.05,1-0.5*(max(1*(max(0,1-abs(time-1.5)/0.4)),0.5*((1-pow(1-(max(0,1-abs(time-3)/"
            "0.3)),2)))))))':x='min(max((if(gte(1*(max(0,1-abs(time-1.5)/0.4)),0.5*((1-pow(1-(max(0,1-abs(time-3)/"
            "0.3)),2)))),960,100))-iw/zoom/2,0),iw-iw/zoom)':y='min(max((if(gte(1*(max(0,1-abs(time-1.5)/0.4)),0.5*"
            "((1-pow(1-(max(0,1-abs(time-3)/0.3)),2)))),540,200))-ih/zoom/2,0),ih-ih/zoom)':d=1:s=1920x1080:fps="
            "29.97");
}

TEST(ZoomCurves, FilterIsLeftOutForTinyFramesAndUntouchedSpans) {
  std::vector<ClickEvent> one{zoomed("a", 1000, 10, 10, 1.0f, 800, "linear")};
  // Either dimension below 2 rejects the filter, whatever the clicks.
  EXPECT_FALSE(build_zoompan_filter(1, 1080, one, 0, 5000, 30));
  EXPECT_FALSE(build_zoompan_filter(1920, 1, one, 0, 5000, 30));
  // The window is [600, 1400): a span from 1400 misses it, one from 1399 takes it.
  EXPECT_FALSE(build_zoompan_filter(1920, 1080, one, 1400, 5000, 30));
  EXPECT_TRUE(build_zoompan_filter(1920, 1080, one, 1399, 5000, 30));
  // A click without a zoom edit never overlaps, so no filter is built.
  std::vector<ClickEvent> none{plain("a", 1000)};
  EXPECT_FALSE(build_zoompan_filter(1920, 1080, none, 0, 5000, 30));
}

TEST(ZoomCurves, FrameRateFallsBackTo30) {
  std::vector<ClickEvent> one{zoomed("a", 1000, 10, 10, 1.0f, 800, "linear")};
  // 0.5 and 0 fall below 1, and NaN and infinity fail the finiteness check, so every one of these
  // gives 30.
  for (double fps : {0.5, 0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    auto f = build_zoompan_filter(64, 64, one, 0, 5000, fps);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->ends_with(":fps=30")) << fps << ": " << *f;
  }
}

TEST(ZoomCurves, WeightExpressionEdges) {
  struct Case {
    ClickEvent event;
    std::uint64_t span_start;
    const char* expr;
  };
  const Case cases[] = {
      // A click before the span start keeps its sign: time--0.1.
      {zoomed("a", 900, 0, 0, 1.0f, 800, "linear"), 1000, "1*(max(0,1-abs(time--0.1)/0.4))"},
      // The half-duration has a floor of 1 ms; 3 ms halves to 0.0015, written 0.002.
      {zoomed("a", 1000, 0, 0, 1.0f, 1, "linear"), 0, "1*(max(0,1-abs(time-1)/0.001))"},
      {zoomed("a", 1000, 0, 0, 1.0f, 3, "linear"), 0, "1*(max(0,1-abs(time-1)/0.002))"},
      // Magnitudes are held within 0..1.
      {zoomed("a", 1000, 0, 0, 1.5f, 800, "linear"), 0, "1*(max(0,1-abs(time-1)/0.4))"},
      {zoomed("a", 1000, 0, 0, 0.05f, 800, "linear"), 0, "0.05*(max(0,1-abs(time-1)/0.4))"},
      {zoomed("a", 1000, 0, 0, 1.0f, 800, "ease-in"), 0, "1*(pow(max(0,1-abs(time-1)/0.4),2))"},
      // Any other stored easing is the smooth S-curve.
      {zoomed("a", 1000, 0, 0, 1.0f, 800, "bounce"), 0,
       "1*(pow(max(0,1-abs(time-1)/0.4),2)*(3-2*(max(0,1-abs(time-1)/0.4))))"},
      {plain("a", 1000), 0, "0"},
  };
  // The expected text is streamed into the failure message so the failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(click_weight_expr(c.event, c.span_start), c.expr) << c.expr;
}

// The W and V names stand in for any expression text. A single pair returns its value with no if.
TEST(ZoomCurves, EqualWeightsFollowTheEarlierClick) {
  std::vector<std::string> w{"W0", "W1", "W2"};
  std::vector<std::string> v{"V0", "V1", "V2"};
  EXPECT_EQ(max_expr(w), "max(W0,max(W1,W2))");
  EXPECT_EQ(argmax_select_expr(w, v), "if(gte(W0,max(W1,W2)),V0,if(gte(W1,W2),V1,V2))");
  EXPECT_EQ(argmax_select_expr(std::span(w).first(1), std::span(v).first(1)), "V0");
}

TEST(ZoomCurves, ExprNumber) {
  struct Case {
    double value;
    const char* text;
  };
  // 0.0004 rounds to "0.000" and is stripped to "0". -0.0004 keeps its minus sign as "-0". 0.3333
  // is cut to three decimals.
  const Case cases[] = {{1.5, "1.5"},   {1000, "1000"},    {0.4, "0.4"},    {2.25, "2.25"},
                        {0.0004, "0"},  {-0.0004, "-0"},   {0, "0"},        {29.97003, "29.97"},
                        {0.3333, "0.333"}, {-1.25, "-1.25"}, {100.0, "100"}};
  for (const auto& c : cases) EXPECT_EQ(expr_number(c.value), c.text) << c.value;
}

TEST(ZoomCurves, Windows) {
  struct Case {
    std::uint64_t t, d, start, end;
  };
  const auto max = std::numeric_limits<std::uint64_t>::max();
  // 801 halves to 400 just as 800 does. Durations 0 and 1 both have half 0, so end = t + 1. At t =
  // 100 the start floors at 0. Near the maximum the end saturates.
  const Case cases[] = {{1000, 800, 600, 1400}, {1000, 801, 600, 1400}, {1000, 0, 1000, 1001},
                        {1000, 1, 1000, 1001},  {100, 800, 0, 500},     {max - 10, 800, max - 410, max}};
  for (const auto& c : cases) {
    auto w = zoom_window(c.t, c.d);
    EXPECT_EQ(w.start_ms, c.start) << c.t << "/" << c.d;
    EXPECT_EQ(w.end_ms, c.end) << c.t << "/" << c.d;
  }
}

TEST(ZoomCurves, WeightAt) {
  // At exactly d = h the strict early return gives 0.
  EXPECT_EQ(zoom_weight_at("linear", 1400, 1000, 800), 0.0f);  // exactly half the duration away
  EXPECT_EQ(zoom_weight_at("linear", 1000, 1000, 800), 1.0f);
  // 200 ms out of a half of 400 gives r = 0.5. Ease-in gives 0.25, ease-out at 800 ms gives 1 −
  // 0.25 = 0.75, and the S-curve gives (3−1)·0.25 = 0.5.
  EXPECT_FLOAT_EQ(zoom_weight_at("linear", 1200, 1000, 800), 0.5f);
  EXPECT_FLOAT_EQ(zoom_weight_at("ease-in", 1200, 1000, 800), 0.25f);
  EXPECT_FLOAT_EQ(zoom_weight_at("ease-out", 800, 1000, 800), 0.75f);
  EXPECT_FLOAT_EQ(zoom_weight_at("ease-in-out", 1200, 1000, 800), 0.5f);
  // 100 ms away gives r = 0.75, and (3 − 1.5)·0.5625 = 0.84375.
  EXPECT_FLOAT_EQ(zoom_weight_at("anything", 1100, 1000, 800), 0.84375f);
  // With zero duration only the exact moment has weight.
  EXPECT_EQ(zoom_weight_at("linear", 1000, 1000, 0), 1.0f);
  EXPECT_EQ(zoom_weight_at("linear", 1001, 1000, 0), 0.0f);
}

TEST(ZoomCurves, NearestClick) {
  std::vector<ClickEvent> keys{plain("k", 1000, "key")};
  // Key events are never candidates, and an empty list has no nearest click.
  EXPECT_FALSE(nearest_click_index(keys, 1000));
  EXPECT_FALSE(nearest_click_index({}, 1000));
  // Equal distance: the earlier time wins, then the smaller id, then the list.
  std::vector<ClickEvent> around{plain("late", 1300), plain("early", 700), plain("k", 1000, "key")};
  // 1300 and 700 are both 300 ms away, so the earlier time at index 1 wins.
  EXPECT_EQ(nearest_click_index(around, 1000), 1u);
  std::vector<ClickEvent> same_time{plain("b", 700), plain("a", 700), plain("a", 700)};
  // Index 1 ("a") beats "b". The later "a" at index 2 ties exactly, so it does not replace it.
  EXPECT_EQ(nearest_click_index(same_time, 1000), 1u);
  std::vector<ClickEvent> closer{plain("a", 0), plain("b", 990)};
  // 990 is only 10 ms away, so it wins over the earlier click.
  EXPECT_EQ(nearest_click_index(closer, 1000), 1u);
}

TEST(ZoomCurves, ParseEasing) {
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"  LINEAR \t", "linear"},
      {"Ease_In", "ease-in"},
      {"easeout", "ease-out"},
      {"EaseInOut", "ease-in-out"},
      {"", "ease-in-out"},
      {"   ", "ease-in-out"},
      {"ease in", "unknown easing ease in. Use linear, ease-in, ease-out, or ease-in-out."},
      {"Bounce_Fast", "unknown easing bounce-fast. Use linear, ease-in, ease-out, or ease-in-out."},
  };
  for (const auto& c : cases) {
    auto r = parse_easing(c.text);
    // Success and error texts are compared in one column.
    EXPECT_EQ(r ? *r : r.error(), c.result) << c.text;
  }
}

}  // namespace
}  // namespace corv::project
