/*
 * Test place_capture_bubble and start_capture_bubble chained as the request builder chains them
 * for a 1920 x 1080 screen. Each test reads the bubble stored in the test home's data folder, then
 * checks the changed request and the live bubble snapshot. TearDown ends any live bubble so one
 * started in a test does not stay running into the next.
 */
#include "corv/studio/capture_bubble.hpp"

#include "corv/capture/live_bubble.hpp"
#include "corv/studio/camera_bubbles.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using capture::Layout;
using capture::NormRect;
using capture::SceneKind;

class CaptureBubble : public testing::HomeTest {
 protected:
  void TearDown() override {
    (void)capture::finish_live_bubble(0);
    HomeTest::TearDown();
  }
  // A composite pip screen_and_camera request with no regions is exactly the case
  // place_capture_bubble lays out.
  static capture::RecordingRequest pip() {
    capture::RecordingRequest r;
    r.output = "/takes/take-1.mp4";
    r.scene = SceneKind::screen_and_camera;
    r.composite_camera = true;
    r.layout = Layout::pip;
    return r;
  }
  // Places and starts as the request builder does for a 1920 x 1080 screen.
  capture::LiveBubbleView start(capture::RecordingRequest& r, bool overlay = true) {
    auto bubble = load_camera_bubble(data(), 1);
    double scale = bubble.shape == "cutout" ? read_cutout_look_value(data(), 1) : 1.0;
    auto placed = place_capture_bubble(r, bubble, 1920, 1080, scale);
    auto notice = start_capture_bubble(r, overlay, data(), placed);
    EXPECT_TRUE(notice) << notice.error();
    return capture::live_bubble_snapshot().value_or(capture::LiveBubbleView{});
  }
  // Reads the live render state for a 16:9 frame and answers the bubble rectangle's width in the
  // 0..10000 units.
  std::uint32_t fixed_width() { return capture::live_bubble_render_state(16, 9)->rect.width; }
};

TEST_F(CaptureBubble, TheDefaultBubbleIsPlacedAndGoesLive) {
  auto r = pip();
  auto live = start(r);
  EXPECT_EQ(r.layout, Layout::custom);
  // The default widescreen bubble at x = y = 1 with size 0.22 becomes a 2200-wide region in the
  // bottom-right corner, and the request turns custom.
  EXPECT_EQ(r.regions, (std::vector<NormRect>{{0, 0, 10000, 10000}, {7200, 7200, 2200, 2200}}));
  EXPECT_FALSE(r.round_bubble);
  EXPECT_EQ(live.bubble.shape, "widescreen");
  EXPECT_DOUBLE_EQ(live.bubble.x, 7200.0 / 7800.0);
  EXPECT_DOUBLE_EQ(live.bubble.y, 7200.0 / 7800.0);
  EXPECT_DOUBLE_EQ(live.bubble.size, 0.22);
  EXPECT_EQ(fixed_width(), 2200u);
}

TEST_F(CaptureBubble, ShapesOfTheirOwn) {
  ASSERT_TRUE(store_camera_bubble(data(), {"cutout", 1, 1, 0.34, 1, false, false, false, "fast"}));
  auto r = pip();
  auto live = start(r);
  // The cutout region is taller than it is wide and reaches the right edge: 6600 + 3400 = 10000.
  EXPECT_EQ(r.regions[1], (NormRect{6600, 3956, 3400, 6044}));
  EXPECT_EQ(live.bubble.shape, "cutout");
  EXPECT_DOUBLE_EQ(live.bubble.x, 1.0);
  EXPECT_DOUBLE_EQ(live.bubble.size, 0.34);
  EXPECT_EQ(live.bubble.cutout_quality, "fast");

  ASSERT_TRUE(store_camera_bubble(data(), {"circle", 1, 1, 0.22, 1, true, false, false, "balanced"}));
  r = pip();
  live = start(r);
  EXPECT_TRUE(r.round_bubble);
  EXPECT_EQ(live.bubble.shape, "circle");
}

TEST_F(CaptureBubble, OnlyAScreenWithTheCameraOverItGetsALiveBubble) {
  auto r = pip();
  (void)start(r);
  ASSERT_TRUE(capture::live_bubble_snapshot());
  auto off = pip();
  (void)start(off, false);
  EXPECT_EQ(off.regions.size(), 2u) << "the placement stays in the request";
  EXPECT_FALSE(capture::live_bubble_snapshot()) << "but no live bubble runs (a running one is ended)";

  auto screen = pip();
  screen.scene = SceneKind::screen;
  screen.composite_camera = false;
  (void)start(screen);
  EXPECT_TRUE(screen.regions.empty());
  EXPECT_FALSE(capture::live_bubble_snapshot());

  // side_by_side gets no region, so the live bubble uses the stored size 0.22, and its width of
  // 2200 comes from that size.
  auto beside = pip();
  beside.layout = Layout::side_by_side;
  auto live = start(beside);
  EXPECT_TRUE(beside.regions.empty());
  EXPECT_EQ(beside.layout, Layout::side_by_side);
  EXPECT_DOUBLE_EQ(live.bubble.size, 0.22) << "the bubble's own place and size";
  EXPECT_EQ(fixed_width(), 2200u) << "computed, not fixed: a 0.22 widescreen";

  // A custom request already holding one region is skipped by place_capture_bubble.
  // start_capture_bubble sees fewer than two regions and places the bubble itself, putting a
  // full-frame region first and taking the stored mirror.
  ASSERT_TRUE(store_camera_bubble(data(), {"square", 0, 0, 0.3, 1, true, false, false, "balanced"}));
  auto one = pip();
  one.layout = Layout::custom;
  one.regions = {NormRect{0, 0, 5000, 5000}};
  (void)start(one);
  EXPECT_EQ(one.regions.size(), 2u) << "the start places it where the builder did not";
  EXPECT_EQ(one.regions[0], (NormRect{0, 0, 10000, 10000}));
  EXPECT_TRUE(one.mirror_camera) << "and takes the bubble's mirror";
}

}  // namespace
}  // namespace corv::desktop
