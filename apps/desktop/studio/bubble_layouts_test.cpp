/*
 * Tests the remembered layout positions. Stores are ignored while remembering is off, and slots
 * are keyed by display and canonical layout name, with position clamping and error order. Any
 * damaged file reads as the empty book, while both the object and array record forms read. slots()
 * turns the answered positions into compact JSON so that whole results compare as strings.
 */
#include <gtest/gtest.h>

#include <limits>

#include "corv/studio/bubble_layouts.hpp"
#include "corv/test_support/numbers.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using corv::test_support::kNaN;
constexpr double kInf = std::numeric_limits<double>::infinity();

class BubbleLayouts : public testing::HomeTest {
 protected:
  std::filesystem::path file() const { return data() / "bubble-layout-positions.json"; }
  std::string slots(std::optional<std::uint32_t> display = std::nullopt) const {
    return json::to_compact(layout_bubble_positions(data(), display));
  }
};

TEST_F(BubbleLayouts, StoresAreIgnoredWhileRememberingIsOff) {
  // With remembering off, even a blank name with a NaN x succeeds, and no file is created.
  EXPECT_TRUE(store_layout_bubble(data(), 1, "pip", 0.5, 0.5));
  EXPECT_TRUE(store_layout_bubble(data(), 1, " ", kNaN, 0.5));
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_FALSE(remember_bubble_layouts(data()));
  EXPECT_EQ(slots(), "[]");
}

TEST_F(BubbleLayouts, RememberedPositionsPerDisplayAndLayout) {
  // "Picture-In-Picture" is stored as "pip", and x of 1 is written as 1.0.
  ASSERT_TRUE(set_remember_bubble_layouts(data(), true, 1, "Picture-In-Picture", 1, 0.5));
  EXPECT_EQ(read(file()), R"({"remember":true,"slots":[{"display_id":1,"layout":"pip","x":1.0,"y":0.5}]})");
  EXPECT_TRUE(remember_bubble_layouts(data()));

  struct Step {
    std::uint32_t display;
    const char* layout;
    double x;
    double y;
    const char* error;
  };
  const Step steps[] = {
      {0, "pip", 1.7, -0.2, nullptr},          // display 0 is 1; held within 0..1
      {2, "Three-Way", 0.1, 0.1, nullptr},
      {2, "three way", 0.3, 0.4, nullptr},     // the same layout name
      {2, "  My Layout ", 0.5, 0.5, nullptr},  // not a layout: kept, lower-cased
      {2, "grid", 0.5, kInf, "camera position must be a finite number"},
      {2, " \t", 0.5, 0.5, "layout name is empty"},
  };
  for (const auto& s : steps) {
    auto r = store_layout_bubble(data(), s.display, s.layout, s.x, s.y);
    // A step that should succeed must give an empty error, and a failing step must give exactly
    // its text.
    EXPECT_EQ(r ? "" : r.error(), s.error ? s.error : "") << s.layout;
  }
  // Display 1 has only step 0's slot, clamped to 1.0 and 0.0, and the two failing steps added
  // nothing.
  EXPECT_EQ(slots(), R"([{"layout":"pip","x":1.0,"y":0.0}])");
  EXPECT_EQ(slots(0), slots());
  // The "three way" step updated the "Three-Way" slot in place, so it keeps its first position
  // ahead of "my layout".
  EXPECT_EQ(slots(2), R"([{"layout":"three_way","x":0.3,"y":0.4},{"layout":"my layout","x":0.5,"y":0.5}])");

  // Switching off keeps every slot, and they are still answered.
  ASSERT_TRUE(set_remember_bubble_layouts(data(), false, 9, "", kNaN, kNaN));
  // Switching off succeeded despite display 9, an empty name and a NaN position, because no slot
  // is stored when turning off.
  EXPECT_FALSE(remember_bubble_layouts(data()));
  EXPECT_EQ(slots(2), R"([{"layout":"three_way","x":0.3,"y":0.4},{"layout":"my layout","x":0.5,"y":0.5}])");

  // A failed switch-on leaves the file as it was, switch included.
  auto before = read(file());
  // The NaN x fails the switch-on, and the file below still reads as off.
  EXPECT_EQ(set_remember_bubble_layouts(data(), true, 1, "pip", kNaN, 0).error(),
            "camera position must be a finite number");
  EXPECT_EQ(read(file()), before);
  EXPECT_FALSE(remember_bubble_layouts(data()));
}

TEST_F(BubbleLayouts, DamageAnywhereIsTheEmptyBook) {
  // In turn these are a slot without y, a repeated key, a y beyond the double range, text after
  // the object, and a remember that is not a boolean.
  const char* damaged[] = {
      R"({"remember":true,"slots":[{"display_id":1,"layout":"pip","x":0.5}]})",
      R"({"remember":true,"remember":true,"slots":[]})",
      R"({"remember":true,"slots":[{"display_id":1,"layout":"pip","x":0.5,"y":1e999}]})",
      R"({"remember":true,"slots":[]} x)",
      R"({"remember":1})",
  };
  for (const char* text : damaged) {
    write(file(), text);
    EXPECT_EQ(load_bubble_layout_book(data()), BubbleLayoutBook{}) << text;
  }
  // Both forms of the record, foreign keys skipped.
  write(file(), R"([true,[[3,"grid",0,1],{"y":0.5,"x":0.25,"layout":"pip","display_id":3,"z":null}]])");
  // The array form [remember, slots] with slot arrays [display, layout, x, y] reads alongside an
  // object slot with an unknown key.
  EXPECT_EQ(slots(3), R"([{"layout":"grid","x":0.0,"y":1.0},{"layout":"pip","x":0.25,"y":0.5}])");

  write(file(), damaged[0]);
  // The damaged book reads as remembering off, so the store succeeds and the file text stays
  // exactly as written.
  EXPECT_TRUE(store_layout_bubble(data(), 1, "grid", 0.5, 0.5));  // the empty book remembers nothing
  EXPECT_EQ(read(file()), damaged[0]);
  // Turning on replaces the damaged file with a fresh book that holds only the new slot.
  ASSERT_TRUE(set_remember_bubble_layouts(data(), true, 1, "grid", 0.5, 0.5));
  EXPECT_EQ(read(file()), R"({"remember":true,"slots":[{"display_id":1,"layout":"grid","x":0.5,"y":0.5}]})");
}

}  // namespace
}  // namespace corv::desktop
