/*
 * Tests the changes made to a display's camera bubble and its per-shape looks. Switching shapes
 * saves the outgoing shape's size and border into that shape's stored look and loads the incoming
 * shape's look. Failing checks stop an update at a fixed step and leave earlier writes as they
 * are. Look switches such as shadow take an explicit flag over the value, numeric fields are
 * capped, and the hide shortcut acts on display 1 when no display is given.
 */
#include <gtest/gtest.h>

#include "corv/studio/bubble_changes.hpp"
#include "corv/studio/camera_bubbles.hpp"
#include "corv/studio/shape_settings.hpp"
#include "corv/test_support/numbers.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using project::CameraBubble;
using project::ShapeLook;

using corv::test_support::kNaN;

class BubbleChanges : public testing::HomeTest {
 protected:
  // The two files the tests read back to check what a change did or left alone.
  std::filesystem::path bubbles() const { return data() / "camera-bubbles.json"; }
  std::filesystem::path looks() const { return data() / "camera-shape-settings.json"; }

  // Records any failure with its error text and returns a default bubble, so the test goes on to
  // its remaining checks instead of stopping.
  CameraBubble update(const CameraBubbleChange& change) {
    auto r = update_camera_bubble(data(), change);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : CameraBubble{};
  }
};

TEST_F(BubbleChanges, EachShapeKeepsItsLookAcrossSwitches) {
  // Sets up display 2 as a bordered circle of size 0.4, then stores a crop of 2.0 in the circle's
  // look for that display.
  update({.x = 0.5, .y = 0.5, .size = 0.4, .shape = "circle", .display_id = 2, .border = true});
  ASSERT_TRUE(apply_shape_field_change(data(), 2, "circle", "crop", 2.0, std::nullopt));

  // To a square without a size: the bubble takes the square's look, stored
  // with its defaults when the display's row was made (size 0.22, no border).
  auto square = update({.shape = " SQUARE ", .display_id = 2});
  // The shape text " SQUARE " is trimmed and lower-cased to "square", and the bubble takes the
  // size and border of the square's stored look.
  EXPECT_EQ(square.shape, "square");
  EXPECT_EQ(square.size, 0.22);
  EXPECT_FALSE(square.border);
  // The fallback arguments 0.1 and false do not come back: the circle's look holds the crop set
  // above and the size 0.4 saved when the bubble left the circle.
  auto circle_look = read_display_shape_look(data(), 2, "circle", 0.1, false);
  EXPECT_EQ(circle_look.crop, 2.0);
  EXPECT_EQ(circle_look.size, 0.4);

  // The square's look is stored with the bubble; back to the circle, which
  // brings its own size and border back.
  update({.size = 0.2, .display_id = 2, .border = false});
  // Switching back gives the circle's saved size 0.4 and border, not the 0.2 and no border the
  // square just had.
  auto circle = update({.shape = "circle", .display_id = 2});
  EXPECT_EQ(circle.size, 0.4);
  EXPECT_TRUE(circle.border);
  // The fallbacks 0.5 and true are not used, because the square's look kept the size 0.2 and no
  // border set just before the switch.
  auto square_look = read_display_shape_look(data(), 2, "square", 0.5, true);
  EXPECT_EQ(square_look.size, 0.2);
  EXPECT_FALSE(square_look.border);
}

TEST_F(BubbleChanges, FailuresStopAtTheirStep) {
  update({.shape = "circle", .display_id = 1});
  auto bubbles_before = read(bubbles());

  // A bad shape fails before a bad position; nothing is stored.
  auto looks_before = read(looks());
  // Both the shape and x are bad here, and the error names the lower-cased shape, so the shape is
  // checked first and the position never is.
  EXPECT_EQ(update_camera_bubble(data(), {.x = kNaN, .shape = "Hexagon"}).error(), "unknown camera shape hexagon");
  EXPECT_EQ(read(looks()), looks_before);

  // With a new shape the old shape's look is already kept when the size fails.
  std::filesystem::remove(looks());
  // With the looks file removed, switching to a square with a NaN size still recreates the file
  // before the size check fails.
  EXPECT_EQ(update_camera_bubble(data(), {.size = kNaN, .shape = "square"}).error(),
            "camera size must be a finite number");
  EXPECT_TRUE(std::filesystem::exists(looks()));
  // A NaN y with no shape fails on position, and none of the three failures changed the bubbles
  // file.
  EXPECT_EQ(update_camera_bubble(data(), {.y = -kNaN}).error(), "camera position must be a finite number");
  EXPECT_EQ(read(bubbles()), bubbles_before);

  // The shape "circle" is known here but "size" is not a shape setting; the next call shows the
  // reverse case, a known field on an unknown shape "blob".
  EXPECT_EQ(apply_shape_field_change(data(), 1, "circle", "size", 0.5, std::nullopt).error(),
            "unknown shape setting size");
  EXPECT_EQ(apply_shape_field_change(data(), 1, "blob", "crop", 0.5, std::nullopt).error(),
            "unknown camera shape blob");
}

TEST_F(BubbleChanges, LookSwitchesTakeTheFlagOrTheValue) {
  struct Case {
    const char* field;
    double value;
    std::optional<bool> flag;
    bool shadow;
  };
  // Without a flag the value decides, so 0.7 turns shadow on and 0.49 leaves it off; a given flag
  // wins over the value either way, as with false over 1 and true over 0.
  const Case cases[] = {
      {"shadow", 0.7, std::nullopt, true},
      {"shadow", 1, false, false},
      {"shadow", 0.49, std::nullopt, false},
      {"shadow", 0, true, true},
  };
  for (const auto& c : cases) {
    auto look = apply_shape_field_change(data(), 1, "circle", c.field, c.value, c.flag);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->shadow, c.shadow) << c.value;
  }
  // A feather opacity of 7 is stored as 1.0.
  EXPECT_EQ(apply_shape_field_change(data(), 1, "widescreen", "feather_opacity", 7, std::nullopt)->feather_opacity, 1.0);
  EXPECT_EQ(read_display_shape_look(data(), 1, "circle", 0.3, false).feather_opacity, 1.0);
  // A radius of 0.9 is capped at 0.5. Read back, it is found under display 1 and the name
  // "rounded-square", so display 0 is display 1 and "Rounded Square" is made canonical.
  EXPECT_EQ(apply_shape_field_change(data(), 0, "Rounded Square", "radius", 0.9, std::nullopt)->radius, 0.5);
  EXPECT_EQ(read_display_shape_look(data(), 1, "rounded-square", 0.3, false).radius, 0.5);
}

TEST_F(BubbleChanges, HideShortcutFlipsDisplayOneWithoutALiveBubble) {
  // With no live bubble the shortcut flips display 1, and each call inverts the stored hidden
  // flag.
  auto hidden = toggle_bubble_hidden(data());
  ASSERT_TRUE(hidden);
  EXPECT_TRUE(hidden->hidden);
  EXPECT_EQ(hidden->display_id, 1u);
  EXPECT_TRUE(load_camera_bubble(data(), 1).hidden);
  EXPECT_FALSE(toggle_bubble_hidden(data())->hidden);
  EXPECT_FALSE(load_camera_bubble(data(), 1).hidden);

  // No display and display 0 both answer display 1's stored bubble, and a display with nothing
  // stored answers its default.
  EXPECT_EQ(current_camera_bubble(data(), std::nullopt), load_camera_bubble(data(), 1));
  EXPECT_EQ(current_camera_bubble(data(), 0), load_camera_bubble(data(), 1));
  EXPECT_EQ(current_camera_bubble(data(), 4), project::default_camera_bubble(4));
}

}  // namespace
}  // namespace corv::desktop
