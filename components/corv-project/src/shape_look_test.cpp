/*
 * Tests the look clamps, the look record's two JSON forms (an object with named keys, or a
 * 12-element array in field order), the shape name table and default looks, and a BubbleSegment
 * whose tail fields may be left out. Reading is checked to keep values unclamped. Writing is
 * checked to use declaration order when done directly and sorted keys when done through a
 * json::Value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corv/project/bubbles.hpp"
#include "corv/project/shape_look.hpp"
#include "corv/test_support/numbers.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

using test::ErrorCase;
using test::read_error;
using test::read_ok;

constexpr double kInf = std::numeric_limits<double>::infinity();
using corv::test_support::kNaN;

TEST(ShapeLookClamp, BringsEveryNumberIntoRange) {
  // The fields are positional: size, crop, scale, pan_x, pan_y, radius, feather, feather_opacity,
  // edge, threshold, border, shadow. The infinite edge becomes its default 0.35, not the bound
  // 1.0, and the NaN threshold becomes 0.45.
  ShapeLook wild{0.05, 3, 0.1, -3, 1.5, 0.7, 100, -0.2, kInf, kNaN, true, true};
  ShapeLook held = clamp_shape_look(wild);
  EXPECT_EQ(held, (ShapeLook{0.12, 2.5, 0.5, -1.0, 1.0, 0.5, 64.0, 0.0, 0.35, 0.45, true, true}));

  // Not finite is replaced by the default first, then held in range.
  ShapeLook nan_size;
  nan_size.size = kNaN;
  EXPECT_EQ(clamp_shape_look(nan_size).size, 0.22);
  nan_size.size = -kInf;
  EXPECT_EQ(clamp_shape_look(nan_size).size, 0.22);
  // Each upper bound is inclusive, so a look sitting on every maximum comes back unchanged.
  ShapeLook high{0.6, 2.5, 3.0, 1.0, 1.0, 0.5, 64.0, 1.0, 1.0, 1.0, false, false};
  EXPECT_EQ(clamp_shape_look(high), high);
}

// The size of 5 is out of range and "other" is a key the record lacks; neither stops the read.
constexpr std::string_view kLookObject =
    R"({"size":5,"crop":1,"scale":1,"pan_x":0,"pan_y":0,"radius":0.5,"feather":0,"feather_opacity":1,)"
    R"("edge":0.35,"threshold":0.45,"border":false,"shadow":true,"other":[1]})";

TEST(ShapeLookRecord, ReadsBothFormsUnclampedAndWritesInTwoOrders) {
  auto look = read_ok<ShapeLook>(kLookObject);
  EXPECT_EQ(look.size, 5.0);
  EXPECT_TRUE(look.shadow);
  // The array form must list all 12 fields in declaration order.
  EXPECT_EQ(read_ok<ShapeLook>("[0.22,1,1,0,0,0.22,0,1,0.35,0.45,false,false]"), ShapeLook{});

  // Written directly, keys follow declaration order. Written through to_value (next check), they
  // come out sorted, so "border" leads and "threshold" ends.
  auto direct = json::to_compact(ShapeLook{});
  EXPECT_EQ(direct,
            R"({"size":0.22,"crop":1.0,"scale":1.0,"pan_x":0.0,"pan_y":0.0,"radius":0.22,"feather":0.0,)"
            R"("feather_opacity":1.0,"edge":0.35,"threshold":0.45,"border":false,"shadow":false})");
  auto sorted = json::to_compact(json::to_value(ShapeLook{}));
  EXPECT_EQ(sorted.substr(0, 10), R"({"border":)");
  EXPECT_EQ(sorted.substr(sorted.size() - 17), R"("threshold":0.45})");
  EXPECT_EQ(json::from_value<ShapeLook>(json::to_value(look)), look);
}

TEST(ShapeLookRecord, ReadErrors) {
  // Every field is required in both forms: a missing shadow, 11 or 13 elements, null numbers and
  // integer booleans all fail, each with a line and column.
  const ErrorCase cases[] = {
      {R"({"size":1,"crop":1,"scale":1,"pan_x":0,"pan_y":0,"radius":0,"feather":0,"feather_opacity":1,"edge":0,"threshold":0,"border":false})",
       "missing field `shadow` at line 1 column 130"},
      {"[0.22,1,1,0,0,0.22,0,1,0.35,0.45,false]",
       "invalid length 11, expected struct ShapeLook with 12 elements at line 1 column 39"},
      {"[0.22,1,1,0,0,0.22,0,1,0.35,0.45,false,false,1]", "trailing characters at line 1 column 46"},
      {R"({"size":null})", "invalid type: null, expected f64 at line 1 column 12"},
      {R"({"border":1})", "invalid type: integer `1`, expected a boolean at line 1 column 11"},
      {"true", "invalid type: boolean `true`, expected struct ShapeLook at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<ShapeLook>(c.text), c.error) << c.text;
}

TEST(ShapeLookTable, NamesAndDefaultLooks) {
  // Only exact table names map to themselves. Case, spaces, the empty string and unknown shapes
  // such as "widescreen" all become "circle".
  const std::pair<const char*, const char*> names[] = {
      {"square", "square"}, {"Square", "circle"},    {" cutout", "circle"},
      {"widescreen", "circle"}, {"portrait", "circle"}, {"rounded-square", "rounded-square"},
      {"", "circle"},       {"cutout", "cutout"},
  };
  for (const auto& [name, look] : names) EXPECT_EQ(look_shape_name(name), look) << name;

  struct Case {
    const char* shape;
    double size;
    bool border;
    double want_size;
    double want_radius;
  };
  // "portrait" takes the circle's radius 0.5 but keeps its finite size 0.3. A size of 0.01 is
  // raised to 0.12, and -inf falls back to the circle's own 0.22.
  const Case cases[] = {
      {"square", kNaN, true, 0.25, 0.0},
      {"cutout", 0.9, false, 0.6, 0.0},
      {"portrait", 0.3, false, 0.3, 0.5},
      {"rounded-square", kNaN, false, 0.28, 0.22},
      {"circle", -kInf, false, 0.22, 0.5},
      {"circle", 0.01, false, 0.12, 0.5},
  };
  for (const auto& c : cases) {
    ShapeLook want;
    want.size = c.want_size;
    want.radius = c.want_radius;
    want.border = c.border;
    EXPECT_EQ(default_shape_look(c.shape, c.size, c.border), want) << c.shape << " " << c.size;
  }
}

TEST(ShapeLookTable, FiniteLookReplacesOnlyWhatIsNotFinite) {
  // No clamping happens here: size 5, pan_x -3 and feather_opacity 2 stay; only NaN and the
  // infinities become defaults.
  ShapeLook wild{5, kNaN, 0.1, -3, kInf, 0.7, -kInf, 2, 0.35, 0.45, true, false};
  EXPECT_EQ(finite_shape_look(wild), (ShapeLook{5, 1.0, 0.1, -3, 0.0, 0.7, 0.0, 2, 0.35, 0.45, true, false}));
}

TEST(ShapeLookTable, ValueFormsSortTheirKeys) {
  // The text reader needs the same 12 elements as read_ok.
  EXPECT_EQ(read_shape_look("[0.22,1,1,0,0,0.22,0,1,0.35,0.45]").error(),
            "invalid length 10, expected struct ShapeLook with 12 elements at line 1 column 33");
  auto value = json::parse(kLookObject);
  ASSERT_TRUE(value);
  EXPECT_EQ(shape_look_from_value(*value)->size, 5.0);
  // The value-form error carries no line or column, and it words a long array differently from the
  // text reader.
  EXPECT_EQ(shape_look_from_value(*json::parse("[0.22,1,1,0,0,0.22,0,1,0.35,0.45,false,false,1]")).error(),
            "invalid length 13, expected fewer elements in array");
  auto text = json::to_compact(write_shape_look(ShapeLook{}));
  EXPECT_EQ(text,
            R"({"border":false,"crop":1.0,"edge":0.35,"feather":0.0,"feather_opacity":1.0,"pan_x":0.0,"pan_y":0.0,)"
            R"("radius":0.22,"scale":1.0,"shadow":false,"size":0.22,"threshold":0.45})");
  EXPECT_EQ(*read_shape_look(text), ShapeLook{});
}

TEST(BubbleSegmentRecord, OptionalTailTakesDefaults) {
  // Seven array elements are enough; the four tail fields take false and a default ShapeLook.
  auto seg = read_ok<BubbleSegment>(R"(["bubble-1",0,5000,1,1,0.22,"widescreen"])");
  EXPECT_EQ(seg, (BubbleSegment{"bubble-1", 0, 5000, 1.0, 1.0, 0.22, "widescreen", false, false, false, ShapeLook{}}));
  auto obj = read_ok<BubbleSegment>(
      R"({"id":"b","start_ms":0,"end_ms":1,"x":0.5,"y":0.5,"size":0.3,"shape":"circle","hidden":true})");
  EXPECT_TRUE(obj.hidden);
  EXPECT_EQ(obj.look, ShapeLook{});
  EXPECT_EQ(json::from_text<BubbleSegment>(json::to_pretty(obj)), obj);

  const ErrorCase cases[] = {
      {R"(["b",0,1,0,0,0.2])", "invalid length 6, expected struct BubbleSegment with 11 elements at line 1 column 17"},
      {R"({"id":"b","start_ms":0,"end_ms":1,"x":0,"y":0,"size":0.2})", "missing field `shape` at line 1 column 57"},
      {R"({"id":"b","start_ms":0,"end_ms":1,"x":0,"y":0,"size":0.2,"shape":"circle","look":{}})",
       "missing field `size` at line 1 column 83"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<BubbleSegment>(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace corv::project
