#include <gtest/gtest.h>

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
  EXPECT_EQ(json::to_compact(json::to_value(plain)),
            R"({"button":0,"display_id":1,"id":"c1","kind":"single","time_ms":1500,"x":-20,"y":640})");

  ClickEvent zoomed = plain;
  zoomed.key = "a";
  zoomed.zoom = ZoomEdit{0.8f, 800, "ease-in-out"};
  EXPECT_EQ(json::to_compact(zoomed),
            R"({"id":"c1","time_ms":1500,"x":-20,"y":640,"display_id":1,"button":0,"kind":"single","key":"a",)"
            R"("zoom":{"magnitude":0.8,"duration_ms":800,"easing":"ease-in-out"}})");
  EXPECT_EQ(json::from_text<ClickEvent>(json::to_pretty(zoomed)), zoomed);
  EXPECT_EQ(json::from_value<ClickEvent>(json::to_value(zoomed)), zoomed);
}

TEST(ClickEventRecord, NullAndShortArraysReadAsAbsent) {
  auto nulls = read_ok<ClickEvent>(
      R"({"id":"c","time_ms":1,"x":2,"y":3,"display_id":4,"button":5,"kind":"drag","key":null,"zoom":null})");
  EXPECT_FALSE(nulls.key);
  EXPECT_FALSE(nulls.zoom);

  auto seven = read_ok<ClickEvent>(R"(["c",1,2,3,4,5,"key"])");
  EXPECT_EQ(seven, (ClickEvent{"c", 1, 2, 3, 4, 5, "key", std::nullopt, std::nullopt}));
  auto eight = read_ok<ClickEvent>(R"(["c",1,2,3,4,5,"key","k"])");
  EXPECT_EQ(eight.key, "k");
  auto nine = read_ok<ClickEvent>(R"(["c",1,2,3,4,5,"single",null,[1,20,"linear"]])");
  EXPECT_EQ(nine.zoom, (ZoomEdit{1.0f, 20, "linear"}));
}

TEST(ClickEventRecord, ReadErrors) {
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

}  // namespace
}  // namespace corv::project
