/*
 * Checks the bubble editing functions through their results and error texts. It covers shape and
 * cutout-quality names, the CameraBubble JSON forms, seeding, setting, splitting, copying,
 * resetting and comparing segments, and building segments from recorded moves and cutting them by
 * look changes. Most tests run a table of cases. The seg helper gives each segment a fixed
 * mid-screen circle so only the fields under test differ, and saved copies confirm that failing
 * calls leave a list unchanged.
 */
#include <gtest/gtest.h>

#include <limits>

#include "corv/project/bubbles.hpp"
#include "corv/test_support/numbers.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

// Infinity and kNaN feed the finiteness checks.
constexpr double kInf = std::numeric_limits<double>::infinity();
using corv::test_support::kNaN;

// Reduces a result to one string so a table row can hold either the expected value or "error: "
// plus the message; successes that are not strings read "ok".
template <class T>
std::string text_of(const std::expected<T, std::string>& r) {
  if (!r) return "error: " + r.error();
  if constexpr (std::is_same_v<T, std::string>) return *r;
  else return "ok";
}

TEST(BubbleNames, ShapesAndQualities) {
  struct Case {
    const char* text;
    const char* shape;
    const char* quality;
  };
  // Each text goes through both parsers, showing that shape names are never qualities and the
  // reverse, and that case and outer spaces are ignored.
  const Case cases[] = {
      {" Rounded ", "rounded-square", "error: unknown cutout quality rounded"},
      {"rounded square", "rounded-square", "error: unknown cutout quality rounded square"},
      {"ROUND", "rounded-square", "error: unknown cutout quality round"},
      {"16:9", "widescreen", "error: unknown cutout quality 16:9"},
      {"1:1", "square", "error: unknown cutout quality 1:1"},
      {"9:16", "portrait", "error: unknown cutout quality 9:16"},
      {"Hexagon", "error: unknown camera shape hexagon", "error: unknown cutout quality hexagon"},
      {"", "error: unknown camera shape ", "error: unknown cutout quality "},
      {"Accurate ", "error: unknown camera shape accurate", "accurate"},
      {"best", "error: unknown camera shape best", "error: unknown cutout quality best"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(parse_bubble_shape(c.text)), c.shape) << c.text;
    EXPECT_EQ(text_of(parse_cutout_quality(c.text)), c.quality) << c.text;
  }
}

TEST(CameraBubbleRecord, DefaultsAndForms) {
  auto bubble = default_camera_bubble(3);
  // The default place is about 0.923 on both axes: a widescreen 0.22 bubble inset from the
  // bottom-right corner.
  EXPECT_EQ(json::to_compact(bubble),
            R"({"shape":"widescreen","x":0.9230769230769231,"y":0.9230769230769231,"size":0.22,"display_id":3,)"
            R"("mirror":false,"border":false,"hidden":false,"cutout_quality":"balanced"})");
  // The array form is read in field order, and the unlisted switches and quality take their
  // defaults.
  EXPECT_EQ(test::read_ok<CameraBubble>(R"(["circle",1,0,0.3,2])"),
            (CameraBubble{"circle", 1.0, 0.0, 0.3, 2, false, false, false, "balanced"}));
  // A fractional display_id, a repeated field and an extra array element are each refused with the
  // reader's message.
  const test::ErrorCase cases[] = {
      {R"({"shape":"circle","x":1,"y":1,"size":0.2,"display_id":2.0})",
       "invalid type: floating point `2.0`, expected u32 at line 1 column 57"},
      {R"({"shape":"circle","x":1,"y":1,"size":0.2,"display_id":1,"x":0})", "duplicate field `x` at line 1 column 59"},
      {R"(["circle",1,1,0.2,1,false,false,false,"fast",1])", "trailing characters at line 1 column 46"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::read_error<CameraBubble>(c.text), c.error) << c.text;
}

// A mid-screen 0.3 circle with no switches set, so each case states only what it changes.
BubbleSegment seg(std::string id, std::uint64_t start, std::uint64_t end) {
  BubbleSegment s;
  s.id = std::move(id);
  s.start_ms = start;
  s.end_ms = end;
  s.x = 0.5;
  s.y = 0.5;
  s.size = 0.3;
  s.shape = "circle";
  return s;
}

TEST(BubbleSegments, SeedAndSetHoldTheirValues) {
  // x -2 holds to 0, size 0.9 to 0.6, the padded "Wide" reads as widescreen and duration 0 gives a
  // 1 ms span.
  auto seeded = seed_bubble_segment(" Wide ", -2, 0.5, 0.9, 0);
  ASSERT_TRUE(seeded);
  EXPECT_EQ(*seeded, (BubbleSegment{"bubble-1", 0, 1, 0.0, 0.5, 0.6, "widescreen", false, false, false, ShapeLook{}}));
  EXPECT_EQ(seed_bubble_segment("circle", 1, 1, 0.05, 4000)->end_ms, 4000u);
  // A size below the range is raised to 0.12.
  EXPECT_EQ(seed_bubble_segment("circle", 1, 1, 0.05, 4000)->size, 0.12);
  EXPECT_EQ(seed_bubble_segment("oval", kNaN, 1, 1, 1).error(), "unknown camera shape oval");
  EXPECT_EQ(seed_bubble_segment("circle", 1, 1, kInf, 1).error(), "camera position must be a finite number");

  std::vector<BubbleSegment> list{seg("a", 0, 10)};
  list[0].border = true;
  // Values are held rather than refused, and border, which set does not touch, stays on.
  ASSERT_TRUE(set_bubble_segment(list, "a", 1.4, -1, 0.1, "Square"));
  EXPECT_EQ(list[0].x, 1.0);
  EXPECT_EQ(list[0].y, 0.0);
  EXPECT_EQ(list[0].size, 0.12);
  EXPECT_EQ(list[0].shape, "square");
  EXPECT_TRUE(list[0].border);
  // Saved so the end of the test can confirm that none of the failing calls changed the list.
  auto before = list;
  EXPECT_EQ(set_bubble_segment(list, "b", 1, 1, 0.3, "circle").error(), "unknown bubble segment b");
  // The shape is checked first, then the numbers, then the id.
  EXPECT_EQ(set_bubble_segment(list, "b", kNaN, 1, 0.3, "oval").error(), "unknown camera shape oval");
  EXPECT_EQ(set_bubble_segment(list, "b", kNaN, 1, 0.3, "circle").error(), "camera position must be a finite number");
  EXPECT_EQ(list, before);
}

TEST(BubbleSegments, SplitNamesTheNextFreeNumber) {
  struct Case {
    std::vector<std::string> ids;
    std::string new_id;
  };
  // Only ids of the form bubble-N count; a leading "+" or zeros are allowed, while letters, an
  // empty number or one beyond 64 bits are ignored.
  const Case cases[] = {
      {{"bubble-1", "bubble-7", "intro"}, "bubble-8"},
      {{"intro"}, "bubble-1"},
      {{"intro", "bubble-+3"}, "bubble-4"},
      {{"intro", "bubble-03"}, "bubble-4"},
      {{"intro", "bubble-x", "bubble-", "bubble-+", "bubble-99999999999999999999"}, "bubble-1"},
      {{"intro", "bubble-18446744073709551615"}, "bubble-18446744073709551616"},
  };
  for (const auto& c : cases) {
    std::vector<BubbleSegment> list;
    // intro always spans 0–100, so its split at 50 succeeds and only the new id is under test.
    for (std::size_t i = 0; i < c.ids.size(); ++i) list.push_back(seg(c.ids[i], i * 100, i * 100 + 100));
    auto made = split_bubble_segment(list, "intro");
    ASSERT_TRUE(made) << c.new_id;
    EXPECT_EQ(*made, c.new_id);
  }

  // a spans 1 ms with its middle at its start, c ends before it starts, and b spans 2 ms and
  // splits at 1001.
  std::vector<BubbleSegment> list{seg("a", 1000, 1001), seg("b", 1000, 1002), seg("c", 5, 3)};
  list[1].look.feather = 9;
  list[1].hidden = true;
  auto before = list;
  EXPECT_EQ(split_bubble_segment(list, "a").error(), "that segment is too short to split");
  EXPECT_EQ(split_bubble_segment(list, "c").error(), "that segment is too short to split");
  EXPECT_EQ(split_bubble_segment(list, "z").error(), "unknown bubble segment z");
  EXPECT_EQ(list, before);
  // No id here is numbered, so the new one is bubble-1.
  ASSERT_EQ(*split_bubble_segment(list, "b"), "bubble-1");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1].end_ms, 1001u);
  auto second = list[1];
  second.id = "bubble-1";
  second.start_ms = 1001;
  second.end_ms = 1002;
  // The second half differs from the first only in id and span, keeping b's feather and hidden
  // values.
  EXPECT_EQ(list[2], second);  // a copy with its look and switches
  EXPECT_EQ(list[3].id, "c");
}

TEST(BubbleSegments, CopyResetAndCompare) {
  std::vector<BubbleSegment> list{seg("a", 0, 10), seg("b", 10, 20)};
  list[0].shape = "square";
  list[0].x = 0.1;
  list[1].look.crop = 2;
  list[1].mirror = true;
  // Applying a carries its shape and x to b, while b's own crop, mirror and span stay.
  ASSERT_TRUE(apply_bubble_to_all_segments(list, "a"));
  EXPECT_EQ(list[1].shape, "square");
  EXPECT_EQ(list[1].x, 0.1);
  EXPECT_EQ(list[1].look.crop, 2);
  EXPECT_TRUE(list[1].mirror);
  EXPECT_EQ(list[1].start_ms, 10u);

  ASSERT_TRUE(reset_bubble_segment(list, "b"));
  // Reset restores place, size, shape and switches but keeps the look.
  EXPECT_EQ(list[1], (BubbleSegment{"b", 10, 20, 1.0, 1.0, 0.22, "widescreen", false, false, false, list[1].look}));
  EXPECT_EQ(list[1].look.crop, 2);
  // Ids are matched exactly, so "B" does not find b.
  EXPECT_EQ(reset_bubble_segment(list, "B").error(), "unknown bubble segment B");

  EXPECT_TRUE(bubble_segments_equal(list, list));
  auto other = list;
  // -0.0 and 0.0 compare equal, so the lists differ only through other[0].x until it is set back
  // to 0.1.
  other[0].x = -0.0;
  other[1].x = 0.0;
  list[1].x = -0.0;
  EXPECT_FALSE(bubble_segments_equal(list, other));
  other[0].x = 0.1;
  EXPECT_TRUE(bubble_segments_equal(list, other));
  // A shorter list is never equal.
  EXPECT_FALSE(bubble_segments_equal(list, std::span(other).first(1)));
  other[0].x = kNaN;
  // NaN makes a list unequal even to itself.
  EXPECT_FALSE(bubble_segments_equal(other, other));

  // Only the start of the text is checked: an array whose first object begins with the border
  // field.
  EXPECT_EQ(json::to_compact(bubble_segments_json(std::span(list).first(1))).substr(0, 22), R"([{"border":false,"end_)");
}

// A segment read from a file may hold an infinity (a number beyond the double
// range); copying it must not put a value into the timeline that is then
// written as null and can no longer be read.
TEST(BubbleSegments, CopiesNeverCarryNonFiniteValues) {
  // After the split and the copy, every segment must write without null and read back.
  std::vector<BubbleSegment> list{seg("a", 0, 10), seg("b", 10, 20)};
  list[0].x = kInf;
  list[0].look.scale = -kInf;
  ASSERT_TRUE(split_bubble_segment(list, "a"));
  ASSERT_TRUE(apply_bubble_to_all_segments(list, "a"));
  for (const auto& s : list) {
    auto text = json::to_compact(s);
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    EXPECT_TRUE(json::from_text<BubbleSegment>(text)) << text;
  }
}

TEST(RecordedSegments, MovesBecomeSegments) {
  using Moves = std::vector<BubbleMove>;
  struct Case {
    const char* name;
    std::uint64_t duration;
    Moves moves;
    std::vector<std::array<std::uint64_t, 2>> spans;
  };
  // The 0.50005 move lies within 0.0001 of 0.5 and merges, so only the 0.2 move at 2000 starts a
  // second segment; a lone move at 7000 still starts at 0.
  const Case cases[] = {
      {"a move within 0.0001 is the same place", 5000,
       Moves{{0, 0.5, 0.5, 0.3}, {1000, 0.50005, 0.5, 0.3}, {2000, 0.2, 0.5, 0.3}}, {{0, 2000}, {2000, 5000}}},
      {"the first segment starts at 0", 5000, Moves{{7000, 0.5, 0.5, 0.3}}, {{0, 5000}}},
      {"no moves: the default place", 0, Moves{}, {{0, 1}}},
      {"sorted by time, ties in recorded order", 3000,
       Moves{{2000, 0.9, 0.9, 0.3}, {0, 0.1, 0.1, 0.3}, {2000, 0.5, 0.5, 0.3}}, {{0, 2000}, {2000, 2001}, {2001, 3000}}},
      {"moves after the end still get 1 ms each", 100, Moves{{0, 0, 0, 0.3}, {500, 1, 1, 0.3}, {600, 0, 1, 0.3}},
       {{0, 100}, {100, 101}, {101, 102}}},
  };
  for (const auto& c : cases) {
    auto built = build_recorded_segments(c.duration, "circle", c.moves);
    ASSERT_TRUE(built) << c.name;
    std::vector<std::array<std::uint64_t, 2>> spans;
    for (std::size_t k = 0; k < built->size(); ++k) {
      spans.push_back({(*built)[k].start_ms, (*built)[k].end_ms});
      EXPECT_EQ((*built)[k].id, "bubble-" + std::to_string(k + 1)) << c.name;
    }
    EXPECT_EQ(spans, c.spans) << c.name;
  }

  // Out-of-range values are held: x -1 to 0, y 2 to 1 and size 0.9 to 0.6.
  auto held = build_recorded_segments(10, "Round", {{0, -1, 2, 0.9}});
  EXPECT_EQ(held->at(0), (BubbleSegment{"bubble-1", 0, 10, 0.0, 1.0, 0.6, "rounded-square", false, false, false, ShapeLook{}}));
  // A NaN in any move fails the whole build.
  EXPECT_EQ(build_recorded_segments(10, "circle", {{0, 0.5, 0.5, 0.3}, {5, 0.5, kNaN, 0.3}}).error(),
            "camera position must be a finite number");
  EXPECT_EQ(build_recorded_segments(10, "blob", {}).error(), "unknown camera shape blob");
}

TEST(RecordedSegments, LookChangesCutSegments) {
  ShapeLook wide_look;
  wide_look.crop = 2;
  // As the expected segments show, each change turns border and hidden on, mirror off, and carries
  // the crop-2 look.
  auto change = [&](std::uint64_t at, std::string shape) {
    return BubbleLookChange{std::move(shape), wide_look, at, true, false, true};
  };

  std::vector<BubbleSegment> list{seg("x", 0, 5000)};
  // A change at the segment's start cuts nothing but still restyles and renumbers it.
  apply_look_changes(list, {change(0, "square")});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "bubble-1");
  EXPECT_EQ(list[0].shape, "square");
  EXPECT_EQ(list[0].look.crop, 2);

  list = {seg("x", 0, 5000)};
  // The shape is taken as given, and only the piece from 2000 gets the new style.
  apply_look_changes(list, {change(2000, "not a shape")});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (BubbleSegment{"bubble-1", 0, 2000, 0.5, 0.5, 0.3, "circle", false, false, false, ShapeLook{}}));
  EXPECT_EQ(list[1], (BubbleSegment{"bubble-2", 2000, 5000, 0.5, 0.5, 0.3, "not a shape", true, false, true, wide_look}));

  // Cut points shared, repeated or outside a segment; the latest earlier
  // change wins for each piece.
  list = {seg("x", 0, 1000), seg("y", 1000, 3000)};
  // The 9000 change lies outside both segments, the two 2000 changes make one cut with the later
  // portrait winning, and the 1000–2000 piece takes cutout from the change at 500.
  apply_look_changes(list, {change(2000, "square"), change(500, "cutout"), change(2000, "portrait"), change(9000, "circle")});
  std::vector<std::string> got;
  for (const auto& s : list) got.push_back(s.id + ":" + std::to_string(s.start_ms) + "-" + std::to_string(s.end_ms) + ":" + s.shape);
  EXPECT_EQ(got, (std::vector<std::string>{"bubble-1:0-500:circle", "bubble-2:500-1000:cutout",
                                           "bubble-3:1000-2000:cutout", "bubble-4:2000-3000:portrait"}));

  // With no changes the id stays as it was.
  list = {seg("keep", 0, 10)};
  apply_look_changes(list, {});
  EXPECT_EQ(list[0].id, "keep");

  // A recorded look that is not finite is made finite, not carried into a file.
  ShapeLook broken;
  broken.scale = kNaN;
  list = {seg("x", 0, 10)};
  // The NaN scale is replaced, so the look equals the default ShapeLook.
  apply_look_changes(list, {BubbleLookChange{"circle", broken, 0, false, false, false}});
  EXPECT_EQ(list[0].look, ShapeLook{});
}

}  // namespace
}  // namespace corv::project
