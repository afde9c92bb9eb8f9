/*
 * Tests how build_capture_request turns the session's studio state, the catalog's setup, the
 * stored camera bubble, the settings and the backend's source listing into one capture request.
 * The tests also check what the request leaves behind: the captured picture in the library, the
 * studio's own state, and the process-wide live bubble. Each test sets the fake backend's listing
 * and the stores first, then edits the studio through `capturing.studio.with`, because the request
 * reads them all when it is built. The fixture ends any live bubble a request started, so one test
 * cannot leave a running bubble for the next.
 */
#include "corv/studio/capture_request.hpp"

#include "corv/capture/live_bubble.hpp"
#include "corv/studio/camera_bubbles.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/studio/studio_test_support.hpp"

namespace corv::shell {
namespace {

using capture::BackendListing;
using capture::BackendSource;
using capture::CaptureError;
using Ids = std::vector<std::uint32_t>;

class CaptureRequest : public testing::StudioCommandsTest {
 protected:
  // A request built over a pip picture with the camera overlay on starts the live bubble (see the
  // last test), so teardown ends it before the shared fixture tears down.
  void TearDown() override {
    (void)capture::finish_live_bubble(0);  // the slot is the process's own
    StudioCommandsTest::TearDown();
  }
};

// Builds a listed 1920 by 1080 screen named after its id, so a case can list displays by number
// alone.
BackendSource display(std::uint32_t id) { return {"Screen " + std::to_string(id), id, 1920, 1080, false}; }
using testing::window;

// Table of cases. Each case feeds one listing, one setup and one studio choice, then expects one
// display and one display list. For example, in the third case the studio's display 9 is not in
// the listing of 1 and 2, so the bubble's display 2 is used and not the listing's automatic 1.
TEST_F(CaptureRequest, TheDisplayComesFromTheStudioTheSetupAndTheListing) {
  struct Case {
    const char* name;
    std::expected<BackendListing, CaptureError> listing;
    Ids setup_displays;
    std::optional<std::uint32_t> bubble_display;
    std::optional<std::uint32_t> studio_display;
    std::optional<std::uint32_t> studio_window;
    // The display the request should capture, which is also the display stored with the picture.
    std::optional<std::uint32_t> display;
    // The displays the request should carry. When the backend cannot list sources they come from
    // the setup, such as {3, 2}. Otherwise, in the cases here, they hold only the chosen display,
    // or the setup's list when a window is chosen.
    Ids display_ids;
  };
  // A listing that fails as unsupported still lets the request build. The display then comes only
  // from the setup, taking its first entry, 3.
  const auto unlisted = std::unexpected(CaptureError::unsupported("no listing"));
  const Case cases[] = {
      {"the setup's first display", unlisted, {3, 2}, std::nullopt, std::nullopt, std::nullopt, 3, {3, 2}},
      {"nothing to go by", unlisted, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
      {"the bubble's display when the studio's is gone", BackendListing{{display(1), display(2)}, "Auto", 1u}, {},
       2, 9, std::nullopt, 2, {2}},
      {"the listing's automatic display", BackendListing{{display(1), display(2)}, "Auto", 2u}, {}, std::nullopt,
       std::nullopt, std::nullopt, 2, {2}},
      {"a listed window and no display", BackendListing{{display(1), window(40)}, "Auto", 1u}, {5}, 1,
       std::nullopt, 40, std::nullopt, {5}},
  };
  // Every case runs on the same fixture, so each one sets every input again rather than relying on
  // defaults.
  for (const auto& c : cases) {
    backend_->set_listing(c.listing);
    catalog([&](project::Catalog& cat) {
      cat.settings.displays = c.setup_displays;
      cat.settings.bubble_display = c.bubble_display;
    });
    session_->capturing.studio.with([&](desktop::StudioState& s) {
      s.display_id = c.studio_display;
      s.window_id = c.studio_window;
    });
    // With no layout given, the studio's stored layout is used.
    auto request = build_capture_request(*session_, "live.mp4", std::nullopt);
    ASSERT_TRUE(request) << c.name << ": " << request.error();
    EXPECT_EQ(request->output, "live.mp4") << c.name;
    EXPECT_EQ(request->display_id, c.display) << c.name;
    // The studio's window passes through unchanged. In the last case a listed window 40 leaves the
    // request with no display at all.
    EXPECT_EQ(request->window_id, c.studio_window) << c.name;
    EXPECT_EQ(request->display_ids, c.display_ids) << c.name;
    // The picture is stored as captured; the studio keeps its own choice.
    auto stored = desktop::load_studio_picture(lib());
    ASSERT_TRUE(stored) << c.name;
    EXPECT_EQ(stored->display_id, c.display) << c.name;
    // The studio's choice survives the request. In the third case it stays 9 although the capture
    // used 2.
    EXPECT_EQ(studio().display_id, c.studio_display) << c.name;
  }
}

TEST_F(CaptureRequest, ALayoutGivenForOneCaptureLeavesTheStudiosLayout) {
  session_->capturing.studio.with([](desktop::StudioState& s) {
    s.layout = capture::LayoutText("grid");
    s.regions = {{1, 2, 3, 4}};
  });
  // A layout of only spaces counts as none given. The studio's grid and its region are used as
  // they stand.
  auto own = build_capture_request(*session_, "take.mp4", " ");
  ASSERT_TRUE(own) << own.error();
  EXPECT_EQ(own->layout, capture::Layout::grid);
  EXPECT_EQ(own->regions, (std::vector<capture::NormRect>{{1, 2, 3, 4}}));

  // Layout text given for one capture is matched without regard to case or surrounding spaces. A
  // full-camera layout also sets the camera scene and drops the studio's regions.
  auto camera = build_capture_request(*session_, "take.mp4", " Full Camera ");
  ASSERT_TRUE(camera) << camera.error();
  EXPECT_EQ(camera->layout, capture::Layout::full_camera);
  EXPECT_EQ(camera->scene, capture::SceneKind::camera);
  EXPECT_TRUE(camera->regions.empty());
  EXPECT_EQ(studio().layout.text(), "grid");

  // An unknown layout named by the caller is refused. The same text stored in the studio falls
  // back to pip instead, as the next request shows.
  EXPECT_EQ(build_capture_request(*session_, "take.mp4", "diagonal").error(), "unknown layout: diagonal");
  session_->capturing.studio.with([](desktop::StudioState& s) { s.layout = capture::LayoutText("diagonal"); });
  auto stored_layout = build_capture_request(*session_, "take.mp4", std::nullopt);
  ASSERT_TRUE(stored_layout) << "a stored layout that names none captures as pip";
  EXPECT_EQ(stored_layout->layout, capture::Layout::pip);

  // The studio file is removed first, so the check below can show that the refused request writes
  // no picture.
  std::filesystem::remove(studio_file());
  // Scene text must match exactly. "Screen" is refused, while "screen" is accepted further down.
  session_->capturing.studio.with([](desktop::StudioState& s) { s.scene = capture::SceneText("Screen"); });
  EXPECT_EQ(build_capture_request(*session_, "take.mp4", std::nullopt).error(), "unknown scene: Screen");
  EXPECT_FALSE(std::filesystem::exists(studio_file())) << "nothing stored for a request that failed";
}

TEST_F(CaptureRequest, MirrorFromTheBubbleCamerasFromTheProjectAndTheSettingsDefaultLayout) {
  // Without a listing, nothing from the backend can override the studio's display 5, which is the
  // display the bubble below is stored for.
  backend_->set_listing(std::unexpected(CaptureError::unsupported("no listing")));
  ASSERT_TRUE(desktop::store_camera_bubble(data(), {"circle", 0.5, 0.5, 0.3, 5, true, false, false, "balanced"}));
  catalog([](project::Catalog& c) {
    project::NamedProject p;
    p.id = "p1";
    p.name = "Launch";
    // The current project's roles give the cameras: primary 4 becomes the request's camera and the
    // first secondary, 6, becomes the second camera.
    p.roles = {.primary = 4u, .secondaries = {6}};
    c.projects = {p};
    c.current_project = "p1";
  });
  // The settings' default layout, written after the studio was set up, replaces the studio's
  // layout both in the request and in the studio itself.
  ASSERT_TRUE(desktop::store_default_layout(home_, "side_by_side"));
  session_->capturing.studio.with([](desktop::StudioState& s) {
    s.display_id = 5;
    s.scene = capture::SceneText("screen_and_camera");
  });

  auto request = build_capture_request(*session_, "take.mp4", std::nullopt);
  ASSERT_TRUE(request) << request.error();
  EXPECT_TRUE(request->mirror_camera) << "display 5's bubble is mirrored";
  EXPECT_EQ(request->layout, capture::Layout::side_by_side) << "the settings' new default layout";
  EXPECT_EQ(studio().layout.text(), "side_by_side");
  EXPECT_EQ(request->camera_index, 4u);
  EXPECT_EQ(request->camera_b_index, 6u);
  // The project's camera reaches only the request and the stored picture, never the live studio
  // state.
  EXPECT_EQ(studio().camera_index, std::nullopt);
  EXPECT_EQ(desktop::load_studio_picture(lib())->camera_index, 4u) << "stored with the camera it captured";

  session_->capturing.studio.with([](desktop::StudioState& s) { s.scene = capture::SceneText("screen"); });
  // The same mirrored bubble gives no mirroring once the scene has no camera.
  EXPECT_FALSE(build_capture_request(*session_, "take.mp4", std::nullopt)->mirror_camera)
      << "a screen alone shows no camera";
}

TEST_F(CaptureRequest, TheBubbleIsLaidIntoAPipPictureAndTheLiveBubbleStarts) {
  backend_->set_listing(BackendListing{{display(1)}, "Auto", 1u});
  // The bubble is stored at the far corner of display 1, the display the listing offers
  // automatically.
  ASSERT_TRUE(desktop::store_camera_bubble(data(), {"circle", 1.0, 1.0, 0.3, 1, true, false, false, "balanced"}));
  session_->capturing.studio.with([](desktop::StudioState& s) {
    s.scene = capture::SceneText("screen_and_camera");
    s.layout = capture::LayoutText("pip");
    s.regions.clear();
  });
  auto placed = build_capture_request(*session_, "take.mp4", std::nullopt);
  ASSERT_TRUE(placed) << placed.error();
  // With no regions of its own, the pip picture becomes a custom layout of two regions: the full
  // frame first, then the bubble.
  EXPECT_EQ(placed->layout, capture::Layout::custom);
  ASSERT_EQ(placed->regions.size(), 2u);
  EXPECT_EQ(placed->regions[0], (capture::NormRect{0, 0, 10000, 10000}));
  // The test treats 10000 as the far edge of the frame, so the bubble's right and bottom edges
  // touch the frame's edges.
  EXPECT_EQ(placed->regions[1].x + placed->regions[1].width, 10000u) << "the bubble sits in the right corner";
  EXPECT_EQ(placed->regions[1].y + placed->regions[1].height, 10000u);
  EXPECT_TRUE(placed->round_bubble);
  EXPECT_EQ(capture::live_bubble_shape(), "circle");
  EXPECT_EQ(capture::live_bubble_display(), 1u);
  EXPECT_EQ(studio().layout.text(), "pip") << "the studio keeps its pip picture";

  // Regions the studio already holds are passed through as they are, and the bubble is not laid
  // over them.
  const std::vector<capture::NormRect> own = {{0, 0, 5000, 5000}, {6000, 6000, 2000, 2000}};
  session_->capturing.studio.with([&](desktop::StudioState& s) { s.regions = own; });
  auto kept = build_capture_request(*session_, "take.mp4", std::nullopt);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->regions, own) << "regions of the picture's own are kept";
  EXPECT_TRUE(capture::live_bubble_snapshot()) << "the live bubble still starts";

  session_->capturing.studio.with([](desktop::StudioState& s) { s.camera_overlay = false; });
  ASSERT_TRUE(build_capture_request(*session_, "take.mp4", std::nullopt));
  // With the overlay off, the request leaves no live bubble running, although the earlier request
  // had started one.
  EXPECT_FALSE(capture::live_bubble_snapshot()) << "no overlay, no live bubble";
}

}  // namespace
}  // namespace corv::shell
