/*
 * Checks how a studio picture becomes a recording request, how display and device ids are chosen
 * and merged, and how the current project in a studio catalog under a temporary home fills in
 * levels, mutes, cameras and displays. The ProjectSetup fixture writes the catalog through
 * change_studio_catalog before each call to apply_project_setup.
 */
#include "corv/studio/studio_request.hpp"

#include "corv/project/catalog_store.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using capture::Layout;
using capture::SceneKind;
using Ids = std::vector<std::uint32_t>;
using Id = std::optional<std::uint32_t>;

// A baseline picture with grid layout, screen scene, h264 codec and one region, which later tests
// alter field by field.
StudioState picture() {
  StudioState p;
  p.system_audio = p.show_cursor = p.hide_self = p.camera_overlay = false;
  p.scene = capture::SceneText("screen");
  p.layout = capture::LayoutText("grid");
  p.codec = capture::CodecText("h264");
  p.output_long_edge = 2560;
  p.fps = 30;
  p.regions = {{0, 0, 10000, 10000}};
  return p;
}

TEST(RecordingRequestFromPicture, CopiesThePictureAndTidiesRateAndCodec) {
  StudioState p = picture();
  p.microphone = true;
  p.microphone_ids = {"mic"};
  p.system_audio = false;
  p.exclude_apps = {"Zoom"};
  p.camera_index = 2;
  p.high_quality = true;
  p.window_id = 0;
  p.display_id = 4;
  auto r = recording_request_from_picture("/lib/take.mp4", p, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->output, "/lib/take.mp4");
  EXPECT_EQ(r->layout, Layout::grid);
  // No layout is passed, so the default is used and grid's implied screen_and_camera scene is not
  // applied.
  EXPECT_EQ(r->scene, SceneKind::screen) << "the picture's own layout implies nothing";
  EXPECT_EQ(r->regions, p.regions);
  EXPECT_EQ(r->display_id, 4u);
  // A zero window id turns into no window.
  EXPECT_EQ(r->window_id, std::nullopt);
  EXPECT_EQ(r->long_edge, 2560u);
  EXPECT_TRUE(r->microphone && !r->system_audio && r->high_quality);
  EXPECT_EQ(r->camera_index, 2u);
  EXPECT_EQ(r->exclude_apps, p.exclude_apps);

  struct Rate {
    std::uint32_t fps, request;
  } rates[] = {{0, 1}, {120, 60}, {45, 45}};
  for (auto rate : rates) {
    p.fps = rate.fps;
    EXPECT_EQ(recording_request_from_picture("x", p, std::nullopt)->fps, rate.request) << rate.fps;
  }
  struct Codec {
    const char* codec;
    bool hevc;
  } codecs[] = {{"HEVC", true}, {"Hevc", true}, {"h264", false}, {"hev1", false}, {"hevc ", false}};
  for (auto c : codecs) {
    p.codec = capture::CodecText(c.codec);
    EXPECT_EQ(recording_request_from_picture("x", p, std::nullopt)->hevc, c.hevc) << c.codec;
  }
}

TEST(RecordingRequestFromPicture, AGivenLayoutWinsWithItsSceneAndWithoutRegions) {
  // Surrounding spaces are trimmed and the name is matched regardless of case.
  auto r = recording_request_from_picture("x", picture(), "  Full Camera ");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->layout, Layout::full_camera);
  EXPECT_EQ(r->scene, SceneKind::camera);
  EXPECT_FALSE(r->composite_camera);
  // A layout given by the caller drops the picture's regions.
  EXPECT_TRUE(r->regions.empty());

  r = recording_request_from_picture("x", picture(), "side-by-side");
  EXPECT_EQ(r->scene, SceneKind::screen_and_camera);
  EXPECT_TRUE(r->composite_camera);

  r = recording_request_from_picture("x", picture(), "   ");
  EXPECT_EQ(r->layout, Layout::grid) << "a blank layout counts as none";
  EXPECT_EQ(r->regions.size(), 1u);

  // An unknown layout given by the caller is refused, unlike an unknown stored one below.
  auto refused = recording_request_from_picture("x", picture(), " diagonal ");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "unknown layout: diagonal");

  StudioState stored = picture();
  stored.layout = capture::LayoutText("diagonal");
  EXPECT_EQ(recording_request_from_picture("x", stored, std::nullopt)->layout, Layout::pip)
      << "a stored layout nobody knows reads as pip";
  // Scene names are matched case-sensitively, so "Screen" is refused.
  stored.scene = capture::SceneText("Screen");
  EXPECT_EQ(recording_request_from_picture("x", stored, std::nullopt).error(), "unknown scene: Screen");
}

TEST(RecordingRequestFromPicture, TheBubbleDisplayStandsInOnlyWithoutDisplayAndWindow) {
  StudioState p = picture();
  p.bubble_display = 3;
  p.display_id = 0;
  EXPECT_EQ(recording_request_from_picture("x", p, std::nullopt)->display_id, 3u);
  p.bubble_display = 0;
  // A zero bubble display means none, so no display is set.
  EXPECT_EQ(recording_request_from_picture("x", p, std::nullopt)->display_id, std::nullopt);
  p.bubble_display = 3;
  p.window_id = 8;
  auto r = recording_request_from_picture("x", p, std::nullopt);
  // A chosen window keeps the bubble display out.
  EXPECT_EQ(r->display_id, std::nullopt);
  EXPECT_EQ(r->window_id, 8u);
}

TEST(DisplayChoice, GatePreferredFallbackThenTheList) {
  struct Case {
    Id preferred, gate, fallback;
    Ids devices;
    Id chosen;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, {0, 5, 7}, 5},
      {2, std::nullopt, 9, {5}, 2},
      {0, std::nullopt, 9, {5}, 9},
      {std::nullopt, 1, std::nullopt, {5}, std::nullopt},  // a gate keeps the list out
      {4, 1, std::nullopt, {5}, 4},
      {std::nullopt, std::nullopt, std::nullopt, {0, 0}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_display_id(c.preferred, c.gate, c.fallback, c.devices), c.chosen);

  EXPECT_EQ(keep_or_first_device_id(5u, std::nullopt, {1, 5}), 5u);
  EXPECT_EQ(keep_or_first_device_id(7u, std::nullopt, {1, 5}), 1u);
  EXPECT_EQ(keep_or_first_device_id(7u, std::nullopt, {}), 7u);
  // Zero is the only device, so there is nothing to pick and nothing current to keep.
  EXPECT_EQ(keep_or_first_device_id(std::nullopt, std::nullopt, {0}), std::nullopt);
  // The gate keeps 7 even though only device 1 is listed.
  EXPECT_EQ(keep_or_first_device_id(7u, 2u, {1}), 7u);
}

TEST(DisplayChoice, MergeFillsAnEmptyListAndPutsTheDisplayFirst) {
  capture::RecordingRequest r;
  // Duplicates and zero are dropped, leaving {5, 7}.
  merge_display_ids(r, {0, 5, 5, 7});
  EXPECT_EQ(r.display_ids, (Ids{5, 7}));
  r.display_id = 9;
  // The list is no longer empty, so device 1 is ignored and only display 9 is put in front.
  merge_display_ids(r, {1});
  EXPECT_EQ(r.display_ids, (Ids{9, 5, 7}));
  // A zero display is not put in front, and an empty device list fills nothing.
  r.display_id = 0;
  r.display_ids.clear();
  merge_display_ids(r, {});
  EXPECT_TRUE(r.display_ids.empty());
}

// Each test gets its own home folder, with the library and its catalog placed under it.
class ProjectSetup : public testing::HomeTest {
 protected:
  std::filesystem::path lib() const { return home_ / "lib"; }
  void catalog(const std::function<void(project::Catalog&)>& change) const {
    auto changed = project::change_studio_catalog(lib(), [&](project::Catalog& c) -> std::expected<void, std::string> {
      change(c);
      return {};
    });
    ASSERT_TRUE(changed) << changed.error();
  }
  // The project always has id "p1", which the tests make the current project.
  static project::NamedProject project_with(project::AudioMix mix, project::CameraRoles roles) {
    project::NamedProject p;
    p.id = "p1";
    p.name = "Launch";
    p.mix = mix;
    p.roles = std::move(roles);
    return p;
  }
};

TEST_F(ProjectSetup, LevelsAndMutesOfTheCurrentProject) {
  catalog([](project::Catalog& c) {
    // As the expectations below show, the first pair is the microphone at 0.8 and muted, then the
    // system at 0.0005, then the camera at 1.0.
    c.projects = {project_with({0.8, true, 0.0005, false, 1.0, false}, {})};
    c.current_project = "p1";
  });
  capture::RecordingRequest r;
  apply_project_setup(r, lib(), false);
  EXPECT_EQ(r.microphone_level, 0u) << "a muted source is at 0";
  EXPECT_TRUE(r.microphone_muted);
  EXPECT_EQ(r.system_level, 1u) << "0.5 thousandths round away from zero";
  EXPECT_FALSE(r.system_muted);
  EXPECT_EQ(r.camera_level, 1000u);
  EXPECT_FALSE(r.camera_muted);
}

TEST_F(ProjectSetup, CamerasFromTheProjectsRolesAndTheSetupsDisplays) {
  catalog([](project::Catalog& c) {
    // The primary also appears among the secondaries, and 4 is listed twice, so picking and
    // listing must skip both repeats.
    c.projects = {project_with({}, {.primary = 2u, .secondaries = {2, 4, 4, 6}})};
    c.current_project = "p1";
    // Zero and the duplicated 3 are kept as stored in the setup.
    c.settings.displays = {0, 3, 3};
  });
  struct Case {
    Id camera, camera_b;
    Id camera_after, camera_b_after;
  } cases[] = {
      {std::nullopt, std::nullopt, 2, 4},  // the primary, then the first other secondary
      {5, 5, 5, 2},                         // a second camera equal to the first is replaced
      {5, 9, 5, 9},                         // a different one stays
  };
  for (const auto& c : cases) {
    capture::RecordingRequest r;
    r.camera_index = c.camera;
    r.camera_b_index = c.camera_b;
    apply_project_setup(r, lib(), true);
    EXPECT_EQ(r.camera_index, c.camera_after);
    EXPECT_EQ(r.camera_b_index, c.camera_b_after);
    EXPECT_EQ(r.camera_ids, (Ids{2, 4, 6}));
    EXPECT_EQ(r.display_ids, (Ids{0, 3, 3})) << "copied as the setup holds them";
  }

  // Lists the request already holds are left as they are, both cameras and displays.
  capture::RecordingRequest kept;
  kept.display_ids = {8};
  kept.camera_ids = {1};
  apply_project_setup(kept, lib(), true);
  EXPECT_EQ(kept.display_ids, (Ids{8}));
  EXPECT_EQ(kept.camera_ids, (Ids{1}));
  capture::RecordingRequest without_displays;
  // Without use_displays the catalog's displays are not copied.
  apply_project_setup(without_displays, lib(), false);
  EXPECT_TRUE(without_displays.display_ids.empty());
}

// No catalog file exists yet in the fresh home.
TEST_F(ProjectSetup, NoProjectOrNoCatalogChangesNoCamera) {
  capture::RecordingRequest untouched;
  apply_project_setup(untouched, lib(), true);
  EXPECT_EQ(untouched, capture::RecordingRequest{}) << "no catalog";
  // An unreadable catalog is treated like a missing one.
  write(lib() / "studio-catalog.json", "{broken");
  apply_project_setup(untouched, lib(), true);
  EXPECT_EQ(untouched, capture::RecordingRequest{});
}

}  // namespace
}  // namespace corv::desktop
