/*
 * Tests the studio picture: startup loading from remembered storage settings and a saved picture
 * file, field-by-field merging and snapping, the three-way overlay, parsing rules for the object
 * and array forms, pretty writing and round trips, and the scene helpers. StudioStartupTest writes
 * its files under the fixture's home_ folder.
 */
#include "corv/settings/studio_picture.hpp"

#include "corv/settings/storage_settings.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

// Only the required keys. Ids, lists, camera indexes and the bubble display are left out. Tests
// splice values into it or append members before its closing brace.
constexpr std::string_view kRequiredOnly =
    R"({"scene": "camera", "layout": "grid", "microphone": true, "system_audio": false, "show_cursor": false,
        "hide_self": false, "camera_overlay": false, "codec": "hevc", "output_long_edge": 2560, "fps": 60,
        "high_quality": true})";

// A saved set-up with every switch off and no size or rate.
StudioState picture_of(std::string scene, std::string layout) {
  StudioState picture;
  picture.system_audio = picture.show_cursor = picture.hide_self = picture.camera_overlay = false;
  // Zero size and rate make merge keep the state's own values unless a test sets them.
  picture.output_long_edge = picture.fps = 0;
  picture.scene = capture::SceneText(scene);
  picture.layout = capture::LayoutText(layout);
  picture.codec = capture::CodecText("h264");
  return picture;
}

class StudioStartupTest : public testing::HomeTest {
 protected:
  std::filesystem::path library() const { return home_ / "library"; }
  // The file name matches the one load_studio_picture reads from the library folder.
  void save_picture(std::string_view text) const { write(library() / "studio-live.json", text); }
  // Settings that remember camera 2 with the overlay off, at revision 9.
  void remember_settings() const {
    // Revision 9 is what layout_seen takes when a saved picture has a non-blank layout.
    write(storage_settings_path(home_),
          R"({"folder": "/lib", "camera_overlay": false, "camera_index": 2, "layout_revision": 9})");
  }
  // What startup gives when there is no usable saved picture.
  StudioState settings_defaults() const {
    StudioState state = default_studio_picture();
    state.camera_overlay = false;
    state.camera_index = 2;
    return state;
  }
};

TEST_F(StudioStartupTest, DefaultsTakeTheRememberedCameraAndOverlay) {
  StudioState defaults = default_studio_picture();
  EXPECT_EQ(defaults.scene.text(), "screen");
  EXPECT_EQ(defaults.layout.text(), "pip");
  EXPECT_EQ(defaults.codec.text(), "h264");
  EXPECT_EQ(defaults.output_long_edge, 1920u);
  EXPECT_EQ(defaults.fps, 30u);
  EXPECT_TRUE(defaults.system_audio && defaults.show_cursor && defaults.hide_self && defaults.camera_overlay);
  EXPECT_FALSE(defaults.microphone || defaults.high_quality || defaults.recording);
  EXPECT_EQ(defaults.camera_index, std::nullopt);

  // With settings but no picture file, startup takes only the camera and overlay from the
  // settings.
  remember_settings();
  auto startup = load_startup_studio(home_, library());
  EXPECT_EQ(startup.studio, settings_defaults());
  EXPECT_EQ(startup.layout_seen, std::nullopt) << "no saved picture: the first sync takes the default layout";
}

TEST_F(StudioStartupTest, UnusableSavedPicturesKeepTheDefaults) {
  remember_settings();
  // Each row fails to parse: empty, blank, no keys, cut off, missing codec, or a key whose case
  // differs from "scene". So each leaves the settings defaults and no layout seen.
  const std::string_view rows[] = {
      "",
      " \n ",
      "{}",
      "{\"scene\": \"camera\"",  // cut off while being written
      R"({"scene": "camera", "layout": "grid", "microphone": true, "system_audio": false, "show_cursor": false,
          "hide_self": false, "camera_overlay": false, "output_long_edge": 2560, "fps": 60, "high_quality": true})",
      R"({"Scene": "camera", "layout": "grid", "microphone": true, "system_audio": false, "show_cursor": false,
          "hide_self": false, "camera_overlay": false, "codec": "h264", "output_long_edge": 2560, "fps": 60,
          "high_quality": true})",
  };
  for (auto text : rows) {
    save_picture(text);
    auto startup = load_startup_studio(home_, library());
    EXPECT_EQ(startup.studio, settings_defaults()) << text;
    EXPECT_EQ(startup.layout_seen, std::nullopt) << text;
  }
  // Non-space text after the object makes the file unreadable, while trailing line breaks still
  // parse.
  save_picture(std::string(kRequiredOnly) + " x");
  EXPECT_EQ(load_startup_studio(home_, library()).studio, settings_defaults()) << "text after the object";
  save_picture(std::string(kRequiredOnly) + "\n\n");
  EXPECT_NE(load_startup_studio(home_, library()).studio, settings_defaults()) << "line breaks after it are fine";
}

TEST_F(StudioStartupTest, SavedPictureMergesFieldByField) {
  remember_settings();
  // Empty scene and codec, display 0, an unoffered size and rate, and an unknown key, which the
  // parser ignores.
  save_picture(R"({
    "scene": "", "layout": "side_by_side", "microphone": true, "microphone_ids": ["mic-1"],
    "system_audio": false, "show_cursor": false, "hide_self": false, "exclude_apps": ["Zoom"],
    "display_id": 0, "window_id": 77, "camera_index": null, "camera_b_index": 4,
    "regions": [{"x": 0, "y": 0, "width": 10000, "height": 10000}, [6600, 5800, 3000, 3600]],
    "camera_overlay": true, "codec": "", "output_long_edge": 2000, "fps": 44, "high_quality": true,
    "bubble_display": 3, "from_a_newer_version": {"ignored": [1, 2]}
  })");
  auto startup = load_startup_studio(home_, library());

  StudioState expected = settings_defaults();
  expected.layout = capture::LayoutText("side_by_side");  // empty scene and codec keep "screen" and "h264"
  expected.microphone = true;
  expected.microphone_ids = {"mic-1"};
  expected.system_audio = false;
  expected.show_cursor = false;
  expected.hide_self = false;
  expected.exclude_apps = {"Zoom"};
  expected.window_id = 77;         // a saved display 0 is no display
  expected.camera_index = std::nullopt;  // the saved picture's none wins over the remembered camera
  expected.camera_b_index = 4;
  expected.regions = {{0, 0, 10000, 10000}, {6600, 5800, 3000, 3600}};
  expected.camera_overlay = true;
  expected.high_quality = true;  // 2000 is no output size: 1920 stays; 44 fps snaps to 30
  EXPECT_EQ(startup.studio, expected);
  // The layout is not blank, so layout_seen takes the remembered revision 9.
  EXPECT_EQ(startup.layout_seen, 9u);
}

TEST_F(StudioStartupTest, BlankSavedLayoutIsTakenButLeavesTheDefaultLayoutUnseen) {
  remember_settings();
  std::string picture(kRequiredOnly);
  // Swaps the 6-character "grid" with its quotes for a string of three spaces.
  picture.replace(picture.find("\"grid\""), 6, "\"   \"");
  save_picture(picture);
  auto startup = load_startup_studio(home_, library());
  EXPECT_EQ(startup.studio.layout.text(), "   ");
  EXPECT_EQ(startup.layout_seen, std::nullopt);
}

TEST(MergeStudioPicture, OutputSizeAndRateSnapToWhatTheStudioOffers) {
  struct Row {
    std::uint32_t saved_edge, edge;
    std::uint32_t saved_fps, fps;
  };
  // Traced through merge: 2000 is not offered, so the default 1920 stays; fps 0 keeps 30; 1 and 44
  // give 30; 45 and 120 give 60.
  const Row rows[] = {
      {2560, 2560, 0, 30}, {1280, 1280, 44, 30}, {3840, 3840, 45, 60}, {2000, 1920, 120, 60}, {0, 1920, 1, 30},
  };
  for (const auto& row : rows) {
    StudioState state = default_studio_picture();
    StudioState saved = picture_of("screen", "pip");
    saved.output_long_edge = row.saved_edge;
    saved.fps = row.saved_fps;
    merge_studio_picture(state, saved);
    EXPECT_EQ(state.output_long_edge, row.edge) << row.saved_edge;
    EXPECT_EQ(state.fps, row.fps) << row.saved_fps;
  }
}

// What one copy changed since the base goes over the other copy; the other
// copy's own changes stay, and where both changed one field the changed copy
// wins. The live-only recording flag is never carried over.
TEST(StudioPictureOverlay, ChangedFieldsGoOverTheOtherCopy) {
  const StudioState base = default_studio_picture();
  StudioState onto = base;  // another process changed the rate and the camera
  onto.fps = 60;
  onto.camera_index = 2;
  onto.recording = true;
  StudioState changed = base;  // this one changed the sound, the regions and the second camera
  changed.system_audio = false;
  changed.regions = {{5000, 0, 5000, 10000}};
  changed.camera_b_index = 1;

  StudioState expected = onto;
  expected.system_audio = false;
  expected.regions = changed.regions;
  expected.camera_b_index = 1;
  EXPECT_EQ(overlay_changes(onto, base, changed), expected);
  // Both copies now changed the camera, so the changed copy's 3 wins over onto's 2.
  changed.camera_index = 3;
  expected.camera_index = 3;
  EXPECT_EQ(overlay_changes(onto, base, changed), expected);
  EXPECT_EQ(overlay_changes(onto, base, base), onto) << "nothing changed: the other copy as it is";
  changed.recording = true;
  onto.recording = false;
  // The flag comes from onto, so changed's true is not carried over.
  EXPECT_FALSE(overlay_changes(onto, base, changed).recording);
}

TEST(StudioPictureFile, ReadingRules) {
  auto required_only = parse_studio_picture(kRequiredOnly);
  ASSERT_TRUE(required_only) << required_only.error();
  EXPECT_TRUE(required_only->microphone_ids.empty() && required_only->exclude_apps.empty() &&
              required_only->regions.empty());
  EXPECT_EQ(required_only->display_id, std::nullopt);
  EXPECT_EQ(required_only->bubble_display, std::nullopt);

  // The array form may leave off only the bubble display.
  const std::string eighteen =
      R"(["screen", "pip", false, [], true, true, true, [], null, null, 1, null, [], true, "h264", 1920, 30, false)";
  // Eighteen elements parse, with the bubble display as none. Nineteen parse, twenty fail, and
  // seventeen fail with a message that names the nineteen expected.
  auto array = parse_studio_picture(eighteen + "]");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->camera_index, 1u);
  EXPECT_EQ(array->bubble_display, std::nullopt);
  EXPECT_TRUE(parse_studio_picture(eighteen + ", 2]"));
  EXPECT_FALSE(parse_studio_picture(eighteen + ", 2, 3]"));
  EXPECT_TRUE(parse_studio_picture(eighteen.substr(0, eighteen.rfind(',')) + "]")
                  .error()
                  .starts_with("invalid length 17, expected struct StudioPicture with 19 elements"));
  // Errors name the missing field and where parsing stopped.
  EXPECT_EQ(parse_studio_picture("{}").error(), "missing field `scene` at line 1 column 2");

  struct Row {
    const char* member;  // added to the required keys
    bool reads;
  };
  // A null display reads, but a negative one, one past the 32-bit range, a fraction or a string do
  // not. An extra region key is ignored, while a missing height, null regions or a repeated scene
  // key fail.
  const Row rows[] = {
      {R"("display_id": null)", true},
      {R"("display_id": -1)", false},
      {R"("display_id": 4294967296)", false},
      {R"("display_id": 1.5)", false},
      {R"("display_id": "3")", false},
      {R"("regions": [{"x": 1, "y": 2, "width": 3, "height": 4, "depth": 5}])", true},
      {R"("regions": [{"x": 1, "y": 2, "width": 3}])", false},
      {R"("regions": null)", false},
      {R"("scene": "screen")", false},  // a key given twice
  };
  for (const auto& row : rows) {
    std::string text(kRequiredOnly);
    // Inserts the member just before the object's final brace.
    text.insert(text.rfind('}'), std::string(", ") + row.member);
    EXPECT_EQ(parse_studio_picture(text).has_value(), row.reads) << row.member;
  }
}

TEST(StudioPictureFile, WritesEveryFieldInOrderAndReadsBack) {
  StudioState picture = picture_of("screen", "pip");
  picture.output_long_edge = 1920;
  picture.fps = 30;
  // Pretty output indents by two spaces and writes none ids as null and empty lists as [].
  auto empty = json::to_pretty(picture);
  EXPECT_NE(empty.find("  \"camera_b_index\": null,\n  \"regions\": [],\n  \"camera_overlay\": false,"),
            std::string::npos)
      << empty;

  picture.regions = {{0, 0, 10000, 10000}, {400, 5800, 2400, 3000}};
  picture.bubble_display = 2;
  auto text = json::to_pretty(picture);
  EXPECT_NE(text.find("  \"regions\": [\n    {\n      \"x\": 0,\n      \"y\": 0,\n      \"width\": 10000,\n"
                      "      \"height\": 10000\n    },\n    {\n"),
            std::string::npos)
      << text;
  // The pretty text parses back to an equal picture.
  auto back = parse_studio_picture(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, picture);
}

TEST(StudioPictureFile, OtherSpellingsAndUnknownTextsKeepTheirBytes) {
  // Texts outside the usual spellings are kept byte for byte when written and read back.
  StudioState picture = picture_of("Screen", "Picture-In-Picture");
  picture.codec = capture::CodecText("HEVC");
  auto text = json::to_pretty(picture);
  EXPECT_TRUE(text.starts_with("{\n  \"scene\": \"Screen\",\n  \"layout\": \"Picture-In-Picture\",")) << text;
  EXPECT_NE(text.find("\"codec\": \"HEVC\""), std::string::npos) << text;
  auto back = parse_studio_picture(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, picture);
  // "Screen" has no scene kind, while "Picture-In-Picture" and "HEVC" still map to a layout and a
  // codec.
  EXPECT_EQ(back->scene.kind(), std::nullopt) << "the scene is read exactly";
  EXPECT_EQ(back->layout.kind(), capture::Layout::pip);
  EXPECT_EQ(back->codec.kind(), capture::VideoCodec::hevc);

  std::string wrong(kRequiredOnly);
  // Puts the number 3 in place of the scene string, which is a type error reported with its
  // column.
  wrong.replace(wrong.find("\"camera\""), 8, "3");
  EXPECT_EQ(parse_studio_picture(wrong).error(), "invalid type: integer `3`, expected a string at line 1 column 11");
}

TEST_F(StudioStartupTest, SavingWritesTheSnapshotPrettyIntoAFolderItCreates) {
  StudioState state = default_studio_picture();
  state.display_id = 0;  // a snapshot never carries a zero id
  state.window_id = 9;
  state.regions = {{0, 0, 10000, 10000}};
  state.recording = true;  // not part of the picture
  // A bubble display of 0 is passed and becomes none, like the zero display id.
  auto picture = snapshot_studio_picture(state, 0u);
  EXPECT_EQ(picture.display_id, std::nullopt);
  EXPECT_EQ(picture.bubble_display, std::nullopt) << "bubble display 0 is none";
  EXPECT_EQ(snapshot_studio_picture(state, 3u).bubble_display, 3u);

  // The "new" folder does not exist yet, so saving creates it.
  ASSERT_TRUE(save_studio_picture(library() / "new", snapshot_studio_picture(state, 3u)));
  EXPECT_EQ(read(library() / "new" / "studio-live.json"), R"({
  "scene": "screen",
  "layout": "pip",
  "microphone": false,
  "microphone_ids": [],
  "system_audio": true,
  "show_cursor": true,
  "hide_self": true,
  "exclude_apps": [],
  "display_id": null,
  "window_id": 9,
  "camera_index": null,
  "camera_b_index": null,
  "regions": [
    {
      "x": 0,
      "y": 0,
      "width": 10000,
      "height": 10000
    }
  ],
  "camera_overlay": true,
  "codec": "h264",
  "output_long_edge": 1920,
  "fps": 30,
  "high_quality": false,
  "bubble_display": 3
})");

  // A folder cannot be made under a regular file, so the save fails.
  write(home_ / "file", "x");
  EXPECT_FALSE(save_studio_picture(home_ / "file" / "below", picture));
}

TEST(StudioScene, ProgramLayoutsThatShowTheCameraTurnTheScreenIntoScreenAndCamera) {
  struct Row {
    const char* scene;
    const char* layout;
    std::optional<std::int32_t> camera;
    const char* result;
  } rows[] = {
      {"screen", "full", 0, "screen"},
      {"screen", "FULL-CAMERA", 0, "screen"},
      {"screen", "SIDE-BY-SIDE", 0, "screen_and_camera"},
      {"screen", "grid", 3, "screen_and_camera"},
      {"screen", "diagonal", 0, "screen"},
      {"Screen", "pip", 0, "Screen"},
      {"screen", "pip", std::nullopt, "screen"},
      {"screen", "pip", -1, "screen"},
      {"camera", "pip", 1, "camera"},
      {"", "pip", 1, ""},
  };
  for (const auto& r : rows) {
    auto scene = scene_for_program(capture::SceneText(r.scene), capture::LayoutText(r.layout), r.camera);
    EXPECT_EQ(scene.text(), r.result) << r.layout;
  }

  StudioState state = default_studio_picture();
  // "Screen" has no scene kind, so it is refused and the scene stays "screen".
  ASSERT_FALSE(set_picture_scene(state, capture::SceneText("Screen")));
  EXPECT_EQ(set_picture_scene(state, capture::SceneText("Screen")).error(), "unknown scene: Screen");
  EXPECT_EQ(state.scene.text(), "screen");
  ASSERT_TRUE(set_picture_scene(state, capture::SceneText("camera")));
  EXPECT_EQ(set_picture_cameras(state, 2u).text(), "camera") << "only \"screen\" takes the camera in";
  ASSERT_TRUE(set_picture_scene(state, capture::SceneText("screen")));
  // A screen scene takes the camera in even when the camera index is none.
  EXPECT_EQ(set_picture_cameras(state, std::nullopt).text(), "screen_and_camera");
  EXPECT_EQ(state.camera_index, std::nullopt);
}

}  // namespace
}  // namespace corv::desktop
