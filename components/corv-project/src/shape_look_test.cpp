#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corv/project/bubbles.hpp"
#include "corv/project/shape_look.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

using test::ErrorCase;
using test::read_error;
using test::read_ok;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ShapeLookClamp, BringsEveryNumberIntoRange) {
  ShapeLook wild{0.05, 3, 0.1, -3, 1.5, 0.7, 100, -0.2, kInf, kNaN, true, true};
  ShapeLook held = clamp_shape_look(wild);
  EXPECT_EQ(held, (ShapeLook{0.12, 2.5, 0.5, -1.0, 1.0, 0.5, 64.0, 0.0, 0.35, 0.45, true, true}));

  // Not finite is replaced by the default first, then held in range.
  ShapeLook nan_size;
  nan_size.size = kNaN;
  EXPECT_EQ(clamp_shape_look(nan_size).size, 0.22);
  nan_size.size = -kInf;
  EXPECT_EQ(clamp_shape_look(nan_size).size, 0.22);
  ShapeLook high{0.6, 2.5, 3.0, 1.0, 1.0, 0.5, 64.0, 1.0, 1.0, 1.0, false, false};
  EXPECT_EQ(clamp_shape_look(high), high);
}

constexpr std::string_view kLookObject =
    R"({"size":5,"crop":1,"scale":1,"pan_x":0,"pan_y":0,"radius":0.5,"feather":0,"feather_opacity":1,)"
    R"("edge":0.35,"threshold":0.45,"border":false,"shadow":true,"other":[1]})";

TEST(ShapeLookRecord, ReadsBothFormsUnclampedAndWritesInTwoOrders) {
  auto look = read_ok<ShapeLook>(kLookObject);
  EXPECT_EQ(look.size, 5.0);
  EXPECT_TRUE(look.shadow);
  EXPECT_EQ(read_ok<ShapeLook>("[0.22,1,1,0,0,0.22,0,1,0.35,0.45,false,false]"), ShapeLook{});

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

TEST(BubbleSegmentRecord, OptionalTailTakesDefaults) {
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
