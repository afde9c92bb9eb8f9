/*
 * Tests the camera region round trip in a temporary folder. Saving clamps and canonicalises, and
 * refused saves leave the earlier file as it was. Loading accepts only input that parses to a
 * finite region with a known shape. The last segment in list order supplies a region.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/project/camera_region.hpp"
#include "corv/test_support/numbers.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

using corv::test_support::kNaN;

using CameraRegion = test::TempFolderTest;

TEST_F(CameraRegion, SavedHeldInRangeAndPretty) {
  // Before the folder exists, saving is refused and loading finds nothing.
  EXPECT_EQ(save_camera_region(dir_, {0.5, 0.5, 0.3, "circle"}).error(), "that project is not on disk");
  std::filesystem::create_directories(dir_);
  EXPECT_EQ(load_camera_region(dir_), std::nullopt);

  // Traced: 1.4 clamps to 1.0, -0.2 to 0.0 and 0.9 to 0.6, and " Round " canonicalises to
  // "rounded-square".
  ASSERT_TRUE(save_camera_region(dir_, {1.4, -0.2, 0.9, " Round "}));
  EXPECT_EQ(read_file(dir_ / "camera-region.json").value_or(""),
            "{\n  \"x\": 1.0,\n  \"y\": 0.0,\n  \"size\": 0.6,\n  \"shape\": \"rounded-square\"\n}");
  EXPECT_EQ(load_camera_region(dir_), (ProjectCameraRegion{1.0, 0.0, 0.6, "rounded-square"}));

  // Refusals write nothing.
  EXPECT_EQ(save_camera_region(dir_, {0.5, 0.5, 0.3, "hexagon"}).error(), "unknown camera shape hexagon");
  // NaN in y is refused with the finite-number message, not clamped.
  EXPECT_EQ(save_camera_region(dir_, {0.5, kNaN, 0.3, "circle"}).error(), "camera position must be a finite number");
  // After both refusals, the region saved earlier still loads unchanged.
  EXPECT_EQ(load_camera_region(dir_), (ProjectCameraRegion{1.0, 0.0, 0.6, "rounded-square"}));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) left.push_back(e.path().filename());
  // Only the region file remains, so no temporary file from a save is left in the folder.
  EXPECT_EQ(left, std::vector<std::string>{"camera-region.json"});
}

TEST_F(CameraRegion, LoadsOnlyWhatHoldsUp) {
  std::filesystem::create_directories(dir_);
  struct Case {
    const char* text;
    std::optional<ProjectCameraRegion> region;
  };
  // An unknown member is ignored and size 0.05 rises to 0.12. The array form still loads, with 2
  // clamped to 1.0 and -1 to 0.0. A missing or unknown shape, x of 1e999, a duplicate key and a
  // leading byte-order mark each give none.
  const Case cases[] = {
      {R"({"x":0.2,"y":0.3,"size":0.05,"shape":"16:9","note":1})", ProjectCameraRegion{0.2, 0.3, 0.12, "widescreen"}},
      {R"([2,-1,0.3,"square"])", ProjectCameraRegion{1.0, 0.0, 0.3, "square"}},
      {R"({"x":0.2,"y":0.3,"size":0.3})", std::nullopt},
      {R"({"x":0.2,"y":0.3,"size":0.3,"shape":"hexagon"})", std::nullopt},
      {R"({"x":1e999,"y":0.3,"size":0.3,"shape":"circle"})", std::nullopt},
      {R"({"x":0.2,"x":0.2,"y":0.3,"size":0.3,"shape":"circle"})", std::nullopt},
      {"\xEF\xBB\xBF{\"x\":0.2,\"y\":0.3,\"size\":0.3,\"shape\":\"circle\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    std::ofstream(dir_ / "camera-region.json", std::ios::trunc) << c.text;
    EXPECT_EQ(load_camera_region(dir_), c.region) << c.text;
  }
  std::filesystem::remove(dir_ / "camera-region.json");
  // A directory under the file's name is not a regular file, so loading gives none.
  std::filesystem::create_directory(dir_ / "camera-region.json");
  EXPECT_EQ(load_camera_region(dir_), std::nullopt);
}

// Segments are built with size 0.05, which clamps to 0.12, and y 0.5.
TEST(CameraRegionFromSegments, TakesTheLastInListOrder) {
  auto seg = [](std::uint64_t start, double x, std::string shape) {
    return BubbleSegment{"s", start, start + 10, x, 0.5, 0.05, std::move(shape), true, true, false, ShapeLook{}};
  };
  EXPECT_EQ(camera_region_from_last_segment({}), std::nullopt);
  // The last element starts at 0, before the first one, yet it is still chosen. Its x of 1.5
  // clamps to 1.0 and "Wide" canonicalises to "widescreen".
  std::vector<BubbleSegment> list{seg(100, 0.9, "circle"), seg(0, 1.5, "Wide")};
  EXPECT_EQ(camera_region_from_last_segment(list), (ProjectCameraRegion{1.0, 0.5, 0.12, "widescreen"}));
  list.push_back(seg(200, kNaN, "widescreen"));
  EXPECT_EQ(camera_region_from_last_segment(list), std::nullopt);
  // "oval" is not a shape parse_bubble_shape accepts, so the last segment still gives none.
  list.back() = seg(200, 0.5, "oval");
  EXPECT_EQ(camera_region_from_last_segment(list), std::nullopt);
}

}  // namespace
}  // namespace corv::project
