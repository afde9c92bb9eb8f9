/*
 * Checks the shape settings file against a stored camera bubble. It covers the default looks
 * before any file exists, and writes that stay compact and keep entries they do not own. It also
 * covers preset looks that accept loose shape names, limit out-of-range values, and leave the file
 * untouched on an unknown shape.
 */
#include <gtest/gtest.h>

#include "corv/studio/camera_bubbles.hpp"
#include "corv/studio/shape_settings.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using project::ShapeLook;

class ShapeSettings : public testing::HomeTest {
 protected:
  std::filesystem::path file() const { return data() / "camera-shape-settings.json"; }
};

TEST_F(ShapeSettings, DefaultsFollowTheDisplaysBubble) {
  ASSERT_TRUE(store_camera_bubble(data(), {"circle", 0, 0, 0.3, 2, false, true, false, "balanced"}));
  auto looks = load_shape_settings(data(), 2);
  // There are four shapes in a fixed order. Each default takes the bubble's size of 0.3, and only
  // the radius differs by shape.
  ASSERT_EQ(looks.size(), 4u);
  const std::pair<const char*, double> want[] = {{"circle", 0.5}, {"rounded-square", 0.22}, {"square", 0.0}, {"cutout", 0.0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(looks[i].first, want[i].first);
    EXPECT_EQ(looks[i].second, (ShapeLook{0.3, 1.0, 1.0, 0.0, 0.0, want[i].second, 0.0, 1.0, 0.35, 0.45, true, false}));
  }
  // Loading defaults must not create the settings file.
  EXPECT_FALSE(std::filesystem::exists(file()));
  // Display 0 is display 1, whose bubble is the default one (size 0.22).
  EXPECT_EQ(load_shape_settings(data(), 0)[0].second.size, 0.22);
}

TEST_F(ShapeSettings, StoresAreCompactAndKeepForeignContent) {
  write(file(), R"(["keep",{"display_id":1,"mine":true,"circle":{"size":0.3}}])");
  ShapeLook look;
  // Crop 9 is out of range and comes back as 2.5 when read below.
  look.crop = 9;
  ASSERT_TRUE(write_shape_settings(data(), 1, "cutout", look, 0.3, false));
  auto text = read(file());
  // The "keep" entry stays first, and this display's object is written compactly with the new
  // cutout key after circle.
  EXPECT_EQ(text.substr(0, 43), R"(["keep",{"circle":{"size":0.3},"cutout":{"b)");
  EXPECT_NE(text.find(R"("mine":true)"), std::string::npos);
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(read_display_shape_look(data(), 1, "cutout", 0.3, false).crop, 2.5);
  // A shape that was never written still reads as its default look.
  EXPECT_EQ(read_display_shape_look(data(), 1, "circle", 0.3, false), project::default_shape_look("circle", 0.3, false));
}

TEST_F(ShapeSettings, PresetLooksTakeAnyNameOfTheShape) {
  ASSERT_TRUE(store_camera_bubble(data(), {"circle", 0, 0, 0.4, 1, false, true, false, "balanced"}));
  ShapeLook look;
  look.radius = 3;
  // Display 0 maps to display 1, " Rounded " maps to rounded-square, and radius 3 is limited to
  // 0.5.
  ASSERT_TRUE(apply_preset_shape_look(data(), 0, " Rounded ", look));
  EXPECT_EQ(read_display_shape_look(data(), 1, "rounded-square", 0.1, false).radius, 0.5);
  // The other shapes got their defaults with the bubble's size and border.
  EXPECT_EQ(read_display_shape_look(data(), 1, "square", 0.1, false), project::default_shape_look("square", 0.4, true));

  auto before = read(file());
  // An unknown shape must leave the file exactly as it was.
  EXPECT_EQ(apply_preset_shape_look(data(), 1, "Hexagon", look).error(), "unknown camera shape hexagon");
  EXPECT_EQ(read(file()), before);
}

}  // namespace
}  // namespace corv::desktop
