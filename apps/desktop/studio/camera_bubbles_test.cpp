/*
 * Tests reading and storing per-display camera bubbles kept as a JSON array file. Reading takes
 * the first usable element for a display, or the display's default when there is none or the file
 * is unusable. Storing replaces or appends that display's element, keeps the other readable
 * elements and drops unreadable ones. A project's camera region lays its position, size and shape
 * over the stored bubble.
 */
#include <gtest/gtest.h>

#include "corv/studio/camera_bubbles.hpp"
#include "corv/project/camera_region.hpp"
#include "corv/test_support/numbers.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using project::CameraBubble;

using corv::test_support::kNaN;

class CameraBubbles : public testing::HomeTest {
 protected:
  std::filesystem::path file() const { return data() / "camera-bubbles.json"; }
};

TEST_F(CameraBubbles, MissingFileGivesTheDefaultAndWritesNothing) {
  // Display 3's default is a widescreen bubble at 12/13 on both axes, size 0.22, every flag off
  // and quality "balanced".
  EXPECT_EQ(load_camera_bubble(data(), 3),
            (CameraBubble{"widescreen", 12.0 / 13.0, 12.0 / 13.0, 0.22, 3, false, false, false, "balanced"}));
  EXPECT_EQ(load_camera_bubble(data(), 3).x, 0.9230769230769231);
  // Loading with no file creates nothing, not even the data folder.
  EXPECT_FALSE(std::filesystem::exists(data()));
}

TEST_F(CameraBubbles, ReadsTheFirstUsableElementOfTheDisplay) {
  struct Case {
    const char* name;
    std::string text;
    CameraBubble want;  // of display 2
  };
  const CameraBubble fallback = project::default_camera_bubble(2);
  // Each case checks display 2. Elements that fail, through a missing field, a non-integer
  // display, a repeated key or a number beyond the double range, are skipped for a later one.
  // Out-of-range x, y and size and any shape text are kept as they are, while quality is made
  // canonical or reset to "balanced". A five-value array takes defaults for the rest. Non-array
  // text, trailing text, a byte-order mark or invalid UTF-8 make the whole file yield the default.
  const Case cases[] = {
      {"an element without x is skipped",
       R"([{"shape":"circle","y":0,"size":0.3,"display_id":2},{"shape":"square","x":0.1,"y":0.2,"size":0.3,"display_id":2,"border":true,"extra":{}}])",
       {"square", 0.1, 0.2, 0.3, 2, false, true, false, "balanced"}},
      {"display 2.0 is no display 2", R"([{"shape":"circle","x":0,"y":0,"size":0.3,"display_id":2.0}])", fallback},
      {"a repeated key fails the element",
       R"([{"shape":"circle","x":0,"y":0,"size":0.3,"display_id":2,"x":1},{"shape":"cutout","x":0,"y":0,"size":0.3,"display_id":2}])",
       {"cutout", 0, 0, 0.3, 2, false, false, false, "balanced"}},
      {"a number beyond the double range fails the element",
       R"([{"shape":"circle","x":1e999,"y":0,"size":0.3,"display_id":2},{"shape":"cutout","x":0,"y":0,"size":1e999,"display_id":2}])",
       fallback},
      {"quality made canonical",
       R"([{"shape":"any text","x":2,"y":-1,"size":9,"display_id":2,"cutout_quality":"Accurate "}])",
       {"any text", 2, -1, 9, 2, false, false, false, "accurate"}},
      {"unknown quality", R"([{"shape":"circle","x":0,"y":0,"size":0.3,"display_id":2,"cutout_quality":"best"}])",
       {"circle", 0, 0, 0.3, 2, false, false, false, "balanced"}},
      {"array form with five values", R"( [ ["portrait",1,0,0.5,2] ] )",
       {"portrait", 1, 0, 0.5, 2, false, false, false, "balanced"}},
      {"not an array", R"({"shape":"circle","x":0,"y":0,"size":0.3,"display_id":2})", fallback},
      {"text after the array", R"([["portrait",1,0,0.5,2]] [])", fallback},
      {"a byte-order mark", "\xEF\xBB\xBF[[\"portrait\",1,0,0.5,2]]", fallback},
      {"not UTF-8", "[[\"portr\xFF\",1,0,0.5,2]]", fallback},
  };
  for (const auto& c : cases) {
    write(file(), c.text);
    EXPECT_EQ(load_camera_bubble(data(), 2), c.want) << c.name;
  }
  std::filesystem::remove(file());
  // A folder where the file should be also gives the default.
  std::filesystem::create_directory(file());
  EXPECT_EQ(load_camera_bubble(data(), 2), fallback) << "a folder in place of the file";
}

TEST_F(CameraBubbles, StoreReplacesTheDisplaysElementCompactly) {
  // The first store creates the data folder with mode 0700.
  ASSERT_TRUE(store_camera_bubble(data(), {"circle", 1.0, 0.5, 0.3, 1, true, false, false, "fast"}));
  EXPECT_EQ(mode_of(data()), 0700u);
  ASSERT_TRUE(store_camera_bubble(data(), {"square", 0, 0, 0.2, 2, false, false, true, "balanced"}));
  ASSERT_TRUE(store_camera_bubble(data(), {"rounded-square", 0.25, 1, 0.6, 1, false, true, false, "accurate"}));
  // Display 1's element is replaced in its first position, display 2's stays after it, and every
  // field is written in compact form.
  EXPECT_EQ(read(file()),
            R"([{"shape":"rounded-square","x":0.25,"y":1.0,"size":0.6,"display_id":1,"mirror":false,"border":true,"hidden":false,"cutout_quality":"accurate"},)"
            R"({"shape":"square","x":0.0,"y":0.0,"size":0.2,"display_id":2,"mirror":false,"border":false,"hidden":true,"cutout_quality":"balanced"}])");

  // A NaN size is refused before anything is written, so display 3 never appears.
  EXPECT_EQ(store_camera_bubble(data(), {"circle", 0, 0, kNaN, 3, false, false, false, "fast"}).error(),
            "camera position must be a finite number");
  EXPECT_EQ(read(file()).find("\"display_id\":3"), std::string::npos);
}

// One element that cannot be read must not cost every other display its
// bubble: it is left out, the others stay.
TEST_F(CameraBubbles, StoreSkipsOnlyTheElementsThatDoNotRead) {
  // Of these, display 4 lacks y and size and display 5 has x beyond the double range, so both are
  // dropped. Display 2's array form is kept and rewritten as an object, and display 3's element,
  // extra key included, is replaced by the stored bubble.
  write(file(),
        R"([{"shape":"circle","x":0.5,"display_id":4},["square",0.1,0.1,0.2,2],)"
        R"({"shape":"cutout","x":1e999,"y":0,"size":0.3,"display_id":5},{"shape":"circle","x":0,"y":0,"size":0.3,"display_id":3,"note":"x"}])");
  ASSERT_TRUE(store_camera_bubble(data(), {"portrait", 1, 1, 0.3, 3, false, false, false, "balanced"}));
  EXPECT_EQ(read(file()),
            R"([{"shape":"square","x":0.1,"y":0.1,"size":0.2,"display_id":2,"mirror":false,"border":false,"hidden":false,"cutout_quality":"balanced"},)"
            R"({"shape":"portrait","x":1.0,"y":1.0,"size":0.3,"display_id":3,"mirror":false,"border":false,"hidden":false,"cutout_quality":"balanced"}])");

  // A text that is no array at all starts an empty list.
  write(file(), "[{]");
  // "[{]" is not a well-formed array, so the store starts from an empty list.
  ASSERT_TRUE(store_camera_bubble(data(), {"circle", 0, 0, 0.3, 1, false, false, false, "balanced"}));
  EXPECT_EQ(read(file()),
            R"([{"shape":"circle","x":0.0,"y":0.0,"size":0.3,"display_id":1,"mirror":false,"border":false,"hidden":false,"cutout_quality":"balanced"}])");
}

TEST_F(CameraBubbles, ProjectRegionLaysOverTheDisplaysBubble) {
  ASSERT_TRUE(store_camera_bubble(data(), {"circle", 0.1, 0.2, 0.3, 1, true, true, true, "fast"}));
  auto project = home_ / "project";
  std::filesystem::create_directories(project);
  // Without a saved region the project changes nothing, and display 0 answers display 1's bubble.
  EXPECT_EQ(resolve_camera_bubble(data(), project, 0), load_camera_bubble(data(), 1));
  ASSERT_TRUE(project::save_camera_region(project, {0.9, 0.8, 0.5, "square"}));
  // The region replaces x, y, size and shape, while mirror, border, hidden and quality stay as
  // stored.
  EXPECT_EQ(resolve_camera_bubble(data(), project, 0),
            (CameraBubble{"square", 0.9, 0.8, 0.5, 1, true, true, true, "fast"}));
  EXPECT_EQ(resolve_camera_bubble(data(), std::nullopt, 1).shape, "circle");
}

}  // namespace
}  // namespace corv::desktop
