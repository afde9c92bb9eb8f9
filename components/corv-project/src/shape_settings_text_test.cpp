/*
 * Tests how per-display look text is resolved and updated. The cases cover the choice of matching
 * row, clamping, fallbacks to defaults, and which parts of foreign or odd text an update leaves as
 * they are.
 */
#include <gtest/gtest.h>

#include "corv/project/shape_settings_text.hpp"
#include "corv/test_support/numbers.hpp"

namespace corv::project {
namespace {

using corv::test_support::kNaN;

// Builds a default look that differs only in radius and crop, so cases can tell stored looks from
// defaults.
ShapeLook look_with(double radius, double crop = 1.0) {
  ShapeLook look;
  look.radius = radius;
  look.crop = crop;
  return look;
}

std::string look_text(const ShapeLook& look) { return json::to_compact(write_shape_look(look)); }

TEST(ShapeSettingsText, ResolvesTheFirstRowOfTheDisplay) {
  // No rows: every look is its shape's default with the bubble's size and border.
  auto looks = resolve_shape_looks("[]", 2, 0.3, true);
  // The four looks arrive in table order: circle, rounded-square, square, cutout.
  ASSERT_EQ(looks.size(), 4u);
  const std::pair<const char*, double> radii[] = {{"circle", 0.5}, {"rounded-square", 0.22}, {"square", 0.0}, {"cutout", 0.0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(looks[i].first, radii[i].first);
    EXPECT_EQ(looks[i].second, (ShapeLook{0.3, 1.0, 1.0, 0.0, 0.0, radii[i].second, 0.0, 1.0, 0.35, 0.45, true, false}));
  }

  const std::string stored = look_text(look_with(0.1, 2.4));
  // A stray 7, a display 1.0 row, then two display-1 rows. Only the first display-1 row, holding
  // radius 0.1 and crop 2.4, should ever be used.
  const std::string text = R"([7,{"display_id":1.0,"circle":)" + look_text(look_with(0.4)) +
                           R"(},{"display_id":1,"circle":)" + stored + R"(},{"display_id":1,"circle":)" +
                           look_text(look_with(0.3)) + "}]";
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t display;
    const char* shape;
    ShapeLook want;
  };
  // The stored size 9 and radius 0.9 clamp to 0.6 and 0.5.
  ShapeLook clamped = look_with(0.5);
  clamped.size = 0.6;
  // "widescreen" maps to circle. The incomplete look lacks "shadow". The trailing " x" makes the
  // whole text fail to parse.
  const Case cases[] = {
      {"first row of display 1 (1.0 never matches)", text, 1, "circle", look_with(0.1, 2.4)},
      {"other shapes use the circle's look", text, 1, "widescreen", look_with(0.1, 2.4)},
      {"a shape the row lacks is its default", text, 1, "square", default_shape_look("square", 0.3, false)},
      {"no row", text, 3, "circle", default_shape_look("circle", 0.3, false)},
      {"stored looks are clamped", R"([{"display_id":4,"circle":[9,1,1,0,0,0.9,0,1,0.35,0.45,false,false]}])", 4,
       "circle", clamped},
      {"an incomplete look is the default",
       R"([{"display_id":4,"circle":{"size":0.3,"crop":1,"scale":1,"pan_x":0,"pan_y":0,"radius":0,"feather":0,"feather_opacity":1,"edge":0,"threshold":0,"border":true}}])",
       4, "circle", default_shape_look("circle", 0.3, false)},
      {"an object is no array", "{}", 1, "circle", default_shape_look("circle", 0.3, false)},
      {"text after the array", R"([{"display_id":1,"cutout":)" + look_text(look_with(0.1)) + "}] x", 1, "cutout",
       default_shape_look("cutout", 0.3, false)},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_shape_look(c.text, c.display, c.shape, 0.3, false), c.want) << c.name;
  // No row and a NaN size give the circle's own default size, 0.22.
  EXPECT_EQ(resolve_shape_look("{}", 1, "circle", kNaN, false).size, 0.22);
}

TEST(ShapeSettingsText, UpdateKeepsEverythingElse) {
  ShapeLook wild = look_with(0.1);
  wild.feather = 100;

  // A new row holds all four shapes, keys in byte order, no white space.
  auto fresh = update_shape_settings_text("", 2, "rounded-square", wild, 0.3, true);
  auto want_row = R"([{"circle":)" + look_text(default_shape_look("circle", 0.3, true)) + R"(,"cutout":)" +
                  look_text(default_shape_look("cutout", 0.3, true)) + R"(,"display_id":2,"rounded-square":)" +
                  look_text(clamp_shape_look(wild)) + R"(,"square":)" +
                  look_text(default_shape_look("square", 0.3, true)) + "}]";
  EXPECT_EQ(fresh, want_row);

  // Foreign elements, foreign keys, a later row of the same display and an
  // incomplete look all stay as they are.
  const std::string incomplete = R"({"size":0.3})";
  // A string element, an unreadable circle look, a foreign "zz" key and a second display-1 row
  // with a non-look value.
  const std::string text = R"(["note",{"display_id":1,"circle":)" + incomplete +
                           R"(,"zz":[1,2]},{"display_id":1,"square":1}])";
  auto updated = update_shape_settings_text(text, 1, "square", look_with(0.2), 0.25, false);
  // Only the first display-1 row changes. The incomplete circle stays as written, the missing
  // shapes are filled, and the second row is kept as is.
  EXPECT_EQ(updated, R"(["note",{"circle":{"size":0.3},"cutout":)" + look_text(default_shape_look("cutout", 0.25, false)) +
                         R"(,"display_id":1,"rounded-square":)" +
                         look_text(default_shape_look("rounded-square", 0.25, false)) + R"(,"square":)" +
                         look_text(look_with(0.2)) + R"(,"zz":[1,2]},{"display_id":1,"square":1}])");
  // The kept incomplete circle still resolves to the default.
  EXPECT_EQ(resolve_shape_look(updated, 1, "circle", 0.25, false), default_shape_look("circle", 0.25, false));
  // "Square" is no look-table name: it stands for the circle, whose look is
  // then replaced.
  updated = update_shape_settings_text(updated, 1, "Square", look_with(0.3), 0.25, false);
  EXPECT_EQ(resolve_shape_look(updated, 1, "circle", 0.25, false), look_with(0.3));
  EXPECT_EQ(resolve_shape_look(updated, 1, "square", 0.25, false), look_with(0.2));

  // A row of display 1.0 never matches; the new row goes after it.
  auto appended = update_shape_settings_text(R"([{"display_id":1.0}])", 1, "cutout", ShapeLook{}, 0.3, false);
  // The unmatched 1.0 row stays first and the new row, whose first key is "circle", follows it.
  EXPECT_EQ(appended.substr(0, 30), R"([{"display_id":1.0},{"circle":)");

  // Text that is not an array is dropped.
  EXPECT_EQ(update_shape_settings_text("{}", 2, "rounded-square", wild, 0.3, true), want_row);
}

}  // namespace
}  // namespace corv::project
