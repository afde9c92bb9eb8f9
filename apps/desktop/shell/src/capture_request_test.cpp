/*
 * Tests build_capture_request on the shared studio test session. The catalog settings choose the
 * display, an optional layout name overrides the studio's layout for one capture only, and a
 * screen-and-camera scene gets bubble regions and a live bubble. Each request also stores the
 * studio picture in the library folder, which the tests read back.
 */
#include "corv/shell/capture_request.hpp"

#include "corv/capture/live_bubble.hpp"
#include "corv/desktop/camera_bubbles.hpp"
#include "corv/desktop/studio_picture.hpp"
#include "studio_test_support.hpp"

namespace corv::shell {
namespace {

using capture::Layout;
using capture::SceneKind;
class CaptureRequest : public testing::StudioCommandsTest {
 protected:
  // Ends any live bubble a request started, ignoring the result, so it does not carry into the
  // next test.
  void TearDown() override {
    (void)capture::finish_live_bubble(0);
    StudioCommandsTest::TearDown();
  }
};

TEST_F(CaptureRequest, TheDisplayComesFromTheSetupWithoutAListing) {
  // With displays {3, 2}, the first one, 3, becomes display_id and the whole list goes into
  // display_ids.
  catalog([](project::Catalog& c) { c.settings.displays = {3, 2}; });
  auto request = build_capture_request(*session_, lib() / "take-1.mp4", std::nullopt);
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->display_id, 3u);
  EXPECT_EQ(request->display_ids, (std::vector<std::uint32_t>{3, 2}));
  EXPECT_EQ(desktop::load_studio_picture(lib())->display_id, 3u) << "the picture is stored as captured";

  // With no displays in the settings, display_id stays empty.
  catalog([](project::Catalog& c) { c.settings.displays.clear(); });
  request = build_capture_request(*session_, lib() / "take-2.mp4", std::nullopt);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->display_id, std::nullopt) << "the listing's automatic display, which the test back end lacks";
}

TEST_F(CaptureRequest, ALayoutForThisCaptureOnly) {
  // Both an absent and an all-blank layout fall back to the studio's pip with a screen scene,
  // while "full_camera" also switches the scene to camera.
  struct Case {
    std::optional<std::string_view> layout;
    Layout want;
    SceneKind scene;
  } cases[] = {
      {std::nullopt, Layout::pip, SceneKind::screen},
      {"  ", Layout::pip, SceneKind::screen},
      {"full_camera", Layout::full_camera, SceneKind::camera},
  };
  for (const auto& c : cases) {
    auto request = build_capture_request(*session_, lib() / "take.mp4", c.layout);
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->layout, c.want);
    EXPECT_EQ(request->scene, c.scene);
  }
  // The per-capture layout never writes back into the studio state.
  EXPECT_EQ(studio().layout, "pip") << "the studio keeps its own layout";
  EXPECT_EQ(build_capture_request(*session_, lib() / "take.mp4", "hexagon").error(), "unknown layout: hexagon");
}

TEST_F(CaptureRequest, TheBubbleIsPlacedOnlyOverAScreenWithoutRegions) {
  // A current project whose primary role is 4 supplies the camera index when the picture has none.
  catalog([](project::Catalog& c) {
    project::NamedProject p;
    p.id = "p1";
    p.roles.primary = 4;
    c.projects.push_back(p);
    c.current_project = "p1";
  });
  ASSERT_TRUE(desktop::store_camera_bubble(data(), {"circle", 0.5, 0.5, 0.3, 1, true, false, false, "balanced"}));
  // With no regions of its own, this scene yields a custom layout with two regions.
  session_->studio.with([](desktop::StudioState& s) { s.scene = "screen_and_camera"; });
  auto request = build_capture_request(*session_, lib() / "take.mp4", std::nullopt);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->layout, Layout::custom);
  EXPECT_EQ(request->regions.size(), 2u);
  EXPECT_TRUE(request->round_bubble);
  EXPECT_TRUE(request->mirror_camera) << "the bubble's mirror";
  EXPECT_EQ(request->camera_index, 4u) << "the project's primary camera";
  EXPECT_EQ(desktop::load_studio_picture(lib())->camera_index, 4u) << "stored for a picture that had none";
  EXPECT_EQ(capture::live_bubble_shape(), "circle");

  // Regions set in the studio pass through to the request unchanged.
  session_->studio.with([](desktop::StudioState& s) { s.regions = {{0, 0, 5000, 5000}, {6000, 6000, 2000, 2000}}; });
  request = build_capture_request(*session_, lib() / "take.mp4", std::nullopt);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->regions, (std::vector<capture::NormRect>{{0, 0, 5000, 5000}, {6000, 6000, 2000, 2000}}));
  EXPECT_TRUE(capture::live_bubble_snapshot()) << "the live bubble still starts";

  // Turning the camera overlay off still builds a request, but no live bubble starts.
  session_->studio.with([](desktop::StudioState& s) { s.camera_overlay = false; });
  ASSERT_TRUE(build_capture_request(*session_, lib() / "take.mp4", std::nullopt));
  EXPECT_FALSE(capture::live_bubble_snapshot()) << "no overlay, no live bubble";
}

}  // namespace
}  // namespace corv::shell
