/*
 * Drives the preset bridge against a real session in a temporary home. Presets are stored straight
 * through the catalog service, applied by id, and checked through the studio state and the camera
 * bubble and shape files in the data folder. The cases cover how the source and bubble display are
 * chosen, what a preset does to the bubble and looks, and which studio fields are replaced or
 * kept. They also cover what refusals and failures leave behind, the payload built from the live
 * studio, and the JSON list helpers.
 */
#include "corv/studio/studio_preset_bridge.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "corv/base/fs.hpp"
#include "corv/studio/camera_bubbles.hpp"
#include "corv/studio/shape_settings.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/project/catalog_service.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::shell {
namespace {

namespace fs = std::filesystem;

// Parses text expected to hold a JSON array, for the list helper tests.
json::Value::Array array_of(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value());
  return *v->as_array();
}
using json::Value;

class StudioPresetBridge : public ::testing::Test {
 protected:
  // The library folder must exist before the session is built over it, and each test starts with a
  // default studio.
  void SetUp() override {
    fs::create_directories(home_ / "library");
    session_ = std::make_unique<AppSession>(desktop::AppPaths::under(home_), desktop::StudioState{}, home_ / "library",
                                            std::nullopt);
  }

  // Stores a preset straight through the catalog and answers its id.
  std::string stored(std::string_view payload) {
    auto answer = project::catalog_service_dispatch(home_ / "library", "save_studio_preset", json::parse(payload).value());
    EXPECT_TRUE(answer) << answer.error();
    // Answers an empty id when the catalog refuses the payload, after recording the failed
    // expectation.
    return answer ? *(*answer)["preset"]["id"].as_string() : "";
  }
  std::string apply(const std::string& id) {
    auto r = apply_studio_preset(*session_, id);
    // Errors come back as their text so tests can compare them directly.
    return r ? "ok" : r.error();
  }
  std::string active() {
    auto text = read_file(home_ / "library" / "studio-catalog.json").value_or("");
    auto doc = json::parse(text);
    // Answers "?" when the catalog file is missing or unparseable, or has no active preset text.
    return doc ? (*doc)["active_preset"].as_string() ? *(*doc)["active_preset"].as_string() : "?" : "?";
  }
  desktop::StudioState studio() { return session_->capturing.studio.copy(); }
  // This is the data folder where the bubble, shape and settings files land for this home.
  fs::path data() const { return home_ / ".corvanta"; }

  test_support::TempFolder temp_{"corv-presets"};
  // Declared after temp_ because members are initialised in declaration order and home_ reads
  // temp_'s path.
  fs::path home_ = temp_.path();
  std::unique_ptr<AppSession> session_;
};

TEST_F(StudioPresetBridge, SourceAndDisplayChoice) {
  struct Case {
    std::string payload;
    std::optional<std::uint32_t> display;
    std::optional<std::uint32_t> window;
    std::uint32_t bubble_display;  // where the preset's bubble and looks go
  };
  // The cases run in this order. Display 7 is listed, so it is kept. Display 9 is not listed, so
  // the first listed display, 3, is used. A window with displays listed puts the bubble on its
  // listed displayId 7. A window with displayId 0 and no displays uses 1. "any" with nothing
  // listed chooses no display and bubble display 1. Display 5 with no list is kept.
  const Case cases[] = {
      {R"({"sourceKind":"display","sourceId":7,"displays":[3,7]})", 7, std::nullopt, 7},
      {R"({"sourceKind":"display","sourceId":9,"displays":[3,7]})", 3, std::nullopt, 3},
      {R"({"sourceKind":"window","sourceId":42,"displays":[3,7],"bubble":{"displayId":7}})", std::nullopt, 42, 7},
      {R"({"sourceKind":"window","sourceId":42,"bubble":{"displayId":0}})", std::nullopt, 42, 1},
      {R"({"sourceKind":"any"})", std::nullopt, std::nullopt, 1},
      {R"({"sourceKind":"display","sourceId":5})", 5, std::nullopt, 5},
  };
  // Between cases the catalog's display list is emptied and the data folder removed, so each case
  // sees only its own displays and one stored bubble.
  for (const auto& c : cases) {
    // Each preset leaves its display list in the studio settings; start clean.
    (void)project::catalog_service_dispatch(home_ / "library", "set_displays",
                                            json::parse(R"({"displays":[]})").value());
    fs::remove_all(data());
    std::string id = stored(c.payload);
    ASSERT_EQ(apply(id), "ok") << c.payload;
    EXPECT_EQ(studio().display_id, c.display) << c.payload;
    EXPECT_EQ(studio().window_id, c.window) << c.payload;
    auto bubbles = json::parse(read_file(data() / "camera-bubbles.json").value_or(""));
    ASSERT_TRUE(bubbles && bubbles->as_array() && bubbles->as_array()->size() == 1) << c.payload;
    // The single stored bubble must sit under the expected bubble display.
    EXPECT_EQ(bubbles->as_array()->front()["display_id"].as_u64(), c.bubble_display) << c.payload;
    (void)delete_studio_preset(*session_, id);
  }
}

TEST_F(StudioPresetBridge, ApplyStoresThePresetsBubbleAndLooks) {
  // Another display's bubble and looks stay as they are.
  ASSERT_TRUE(desktop::store_camera_bubble(data(), {"square", 0, 0, 0.4, 1, false, false, false, "balanced"}));
  ASSERT_TRUE(desktop::apply_preset_shape_look(data(), 1, "square", project::ShapeLook{.radius = 0.05}));
  const auto display_1 = read_file(data() / "camera-bubbles.json").value_or("");

  project::ShapeLook rounded{.size = 0.3, .crop = 1.5, .radius = 0.3, .border = true, .shadow = true};
  // These are out-of-range values, expected back as clamp_shape_look returns them.
  project::ShapeLook wild{.size = 5, .crop = 9, .scale = 0, .pan_x = -4, .radius = 2, .feather = 100};
  // The preset names bubble display 9 but source display 2, so the chosen display wins. The looks
  // use a spaced, capitalised shape name and an out-of-range look.
  std::string id = stored(
      R"({"sourceKind":"display","sourceId":2,"bubble":{"displayId":9,"shape":"rounded-square","x":0.1,"y":0.9,)"
      R"("size":0.35,"mirror":true,"border":true,"hidden":false,"cutoutQuality":"FAST"},"shapes":[)"
      R"({"shape":" Rounded ","look":)" + json::to_compact(project::write_shape_look(rounded)) + "},"
      R"({"shape":"cutout","look":)" + json::to_compact(project::write_shape_look(wild)) + "}]}");
  ASSERT_EQ(apply(id), "ok");

  EXPECT_EQ(desktop::load_camera_bubble(data(), 2),
            (project::CameraBubble{"rounded-square", 0.1, 0.9, 0.35, 2, true, true, false, "fast"}));
  EXPECT_EQ(desktop::load_camera_bubble(data(), 1).shape, "square");
  auto looks = desktop::load_shape_settings(data(), 2);
  ASSERT_EQ(looks.size(), 4u);
  EXPECT_EQ(looks[1], (project::NamedLook{"rounded-square", rounded}));
  EXPECT_EQ(looks[3], (project::NamedLook{"cutout", project::clamp_shape_look(wild)}));
  EXPECT_EQ(looks[2], (project::NamedLook{"square", project::default_shape_look("square", 0.35, true)}))
      << "a shape the preset leaves out follows the new bubble's size and border";
  EXPECT_EQ(desktop::load_shape_settings(data(), 1)[2].second.radius, 0.05);

  // Saving from the files gives the preset back its bubble and looks.
  session_->capturing.studio.with([](desktop::StudioState& s) { s.display_id = 2; });
  Value payload = studio_preset_payload(*session_, std::nullopt, std::nullopt);
  // Keys come out in byte order, and the quality stays lowercase.
  EXPECT_EQ(json::to_compact(payload["bubble"]),
            R"({"border":true,"cutoutQuality":"fast","displayId":2,"hidden":false,"mirror":true,)"
            R"("shape":"rounded-square","size":0.35,"x":0.1,"y":0.9})");
  const Value& second_shape = payload["shapes"].as_array()->at(1);
  EXPECT_EQ(second_shape["shape"], Value("rounded-square"));
  EXPECT_EQ(json::from_value<project::ShapeLook>(second_shape["look"]), rounded);
}

TEST_F(StudioPresetBridge, StudioFieldsCamerasAndMicrophones) {
  session_->capturing.studio.with([](desktop::StudioState& s) {
    s.camera_index = 2;
    s.camera_b_index = 4;
  });
  // This preset has no camera indexes, so camera A stays 2 and camera B is cleared. excludeApps
  // shows blanks dropped and a repeat that differs only in case and spaces removed.
  std::string keep = stored(R"({"name":"Keep","scene":"camera","layout":"side_by_side","codec":"hevc","longEdge":2560,
      "fps":60,"highQuality":true,"microphone":true,"microphoneIds":["mic-a"],"systemAudio":false,
      "excludeApps":[" Slack ","slack","","Zoom"],"regions":[{"x":1,"y":2,"width":3,"height":4}]})");
  ASSERT_EQ(apply(keep), "ok");
  auto s = studio();
  EXPECT_EQ(s.scene.text(), "camera");
  EXPECT_EQ(s.layout.text(), "side_by_side");
  EXPECT_EQ(s.codec.text(), "hevc");
  EXPECT_EQ(s.output_long_edge, 2560u);
  EXPECT_EQ(s.fps, 60u);
  EXPECT_TRUE(s.high_quality);
  EXPECT_EQ(s.camera_index, 2u);        // no camera in the preset: the first camera stays
  EXPECT_EQ(s.camera_b_index, std::nullopt);  // ... and the second goes
  EXPECT_TRUE(s.microphone);
  EXPECT_EQ(s.microphone_ids, (std::vector<std::string>{"mic-a"}));
  EXPECT_FALSE(s.system_audio);
  EXPECT_EQ(s.exclude_apps, (std::vector<std::string>{"Slack", "Zoom"}));
  EXPECT_EQ(s.regions, (std::vector<desktop::NormRect>{{1, 2, 3, 4}}));
  EXPECT_FALSE(fs::exists(home_ / ".corvanta" / "settings.json"));  // the camera did not change

  // The second preset sets camera 5 and an unsupported frame rate, and lists no microphones.
  std::string change = stored(R"({"name":"Change","cameraIndex":5,"fps":50})");
  ASSERT_EQ(apply(change), "ok");
  EXPECT_EQ(studio().camera_index, 5u);
  EXPECT_FALSE(studio().microphone);
  EXPECT_TRUE(studio().microphone_ids.empty());
  EXPECT_EQ(studio().fps, 30u);
  // A changed camera is remembered in the storage settings under the home.
  EXPECT_EQ(desktop::load_storage_settings(home_).camera_index, 5u);
}

TEST_F(StudioPresetBridge, RefusalsAndFailuresLeaveTheRightThingsBehind) {
  std::string first = stored(R"({"name":"First"})");
  std::string second = stored(R"({"name":"Second","layout":"grid",
      "shapes":[{"shape":"circle"},{"shape":"blob","look":{"size":0.3,"crop":1,"scale":1,"pan_x":0,"pan_y":0,
      "radius":0.2,"feather":0,"feather_opacity":1,"edge":0.3,"threshold":0.4,"border":false,"shadow":false}}]})");
  // The catalog leaves the last stored preset active.
  ASSERT_EQ(active(), second);

  // Recording and streaming are each switched on alone, and the refusal text names the one that
  // stops the apply.
  session_->capturing.studio.with([](desktop::StudioState& s) { s.recording = true; });
  EXPECT_EQ(apply(first), "Stop the recording before loading a preset.");
  session_->capturing.studio.with([](desktop::StudioState& s) { s.recording = false; });
  session_->live_stream.set(std::make_shared<StreamHandle>());
  EXPECT_EQ(apply(first), "Stop the live stream before loading a preset.");
  session_->live_stream.set(nullptr);
  // Neither refusal reached the catalog, so the active preset is unchanged.
  EXPECT_EQ(active(), second);

  // An unknown id fails in the catalog before the studio is touched.
  EXPECT_EQ(apply("preset-99"), "that preset is not in the list");
  EXPECT_EQ(studio().layout.text(), "pip");

  // The shape without a look is skipped; the unknown one stops the apply
  // after the catalog made the preset active.
  EXPECT_EQ(apply(second), "unknown camera shape blob");
  EXPECT_EQ(active(), second);
  // The layout stays "pip" because the failed look stops the apply before the studio fields are
  // replaced.
  EXPECT_EQ(studio().layout.text(), "pip");
}

TEST_F(StudioPresetBridge, SavePayloadFromTheLiveStudio) {
  session_->capturing.studio.with([](desktop::StudioState& s) {
    s.window_id = 42;
    s.camera_index = 1;
    s.regions = {{5, 6, 7, 8}};
  });
  // A blank name and a spaced id show how each is passed on.
  Value payload = studio_preset_payload(*session_, std::string("  "), std::string(" preset-1 "));
  EXPECT_EQ(payload["sourceKind"], Value("window"));
  EXPECT_EQ(payload["sourceId"], Value::from_u64(42));
  EXPECT_EQ(payload["cameraIndex"], Value::from_u64(1));
  EXPECT_EQ(payload["cameraBIndex"], Value(nullptr));
  EXPECT_EQ(payload["bubble"]["displayId"], Value::from_u64(1));  // no display set: display 1
  // Region keys are written in byte order.
  EXPECT_EQ(json::to_compact(payload["regions"]), R"([{"height":8,"width":7,"x":5,"y":6}])");
  EXPECT_EQ(payload.get("name"), nullptr);  // blank: the catalog names it
  EXPECT_EQ(payload["id"], Value(" preset-1 "));

  // Saving under an id the catalog does not hold fails with the catalog's text.
  auto saved = save_studio_preset(*session_, std::nullopt, std::string("preset-404"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "that preset is not in the list");
}

TEST(ShellText, JsonIdList) {
  // 4294967297 keeps its low 32 bits: 1.
  EXPECT_EQ(json_id_list(array_of(R"([1, -2, 3.5, "4", 4294967297, 7])")), (std::vector<std::uint32_t>{1, 1, 7}));
  // Only the plain integer 0 passes here; 1.0, 1e2, -0 and the non-numbers are dropped.
  EXPECT_EQ(json_id_list(array_of(R"([1.0, 1e2, -0, null, true, [3], {"id": 3}, 0])")), (std::vector<std::uint32_t>{0}));
  EXPECT_TRUE(json_id_list({}).empty());
}

TEST(ShellText, JsonStringList) {
  // Non-strings and nested arrays are dropped, while empty strings, repeats and spaces are kept as
  // they are.
  EXPECT_EQ(json_string_list(array_of(R"(["a", "", 3, null, "a", " b ", ["c"]])")),
            (std::vector<std::string>{"a", "", "a", " b "}));
}

TEST(ShellText, CollectRegionRects) {
  using project::PlacedRegion;
  // Only the first item and the 4294967297 item are kept, the latter as 1. Missing fields, arrays,
  // negatives, fractions, strings and null are dropped.
  EXPECT_EQ(collect_region_rects(array_of(R"([{"x": 1, "y": 2, "width": 30, "height": 40, "extra": "ok"},
                                              {"x": 0, "y": 0, "width": 10},
                                              [0, 0, 10, 10],
                                              {"x": -1, "y": 0, "width": 10, "height": 10},
                                              {"x": 0, "y": 0, "width": 1.5, "height": 10},
                                              {"x": "0", "y": 0, "width": 10, "height": 10},
                                              {"x": 4294967297, "y": 0, "width": 10, "height": 10},
                                              null])")),
            (std::vector<PlacedRegion>{{1, 2, 30, 40}, {1, 0, 10, 10}}));
}

TEST(ShellText, ShapeLookRowsAndPresetValues) {
  project::ShapeLook square;
  square.radius = 0.1;
  square.shadow = true;
  const std::vector<NamedShapeLook> looks = {{"circle", project::ShapeLook{}}, {"square", square}};

  // shape_look_rows carries the pairs over unchanged and in order.
  EXPECT_EQ(shape_look_rows(looks), (std::vector<ShapeLookEntry>{{"circle", project::ShapeLook{}}, {"square", square}}));

  auto values = preset_shape_values(looks);
  ASSERT_EQ(values.size(), 2u);
  // A value tree: keys in ascending byte order, "look" before "shape".
  EXPECT_EQ(json::to_compact(values[1]),
            R"({"look":{"border":false,"crop":1.0,"edge":0.35,"feather":0.0,"feather_opacity":1.0,"pan_x":0.0,)"
            R"("pan_y":0.0,"radius":0.1,"scale":1.0,"shadow":true,"size":0.22,"threshold":0.45},"shape":"square"})");
  EXPECT_EQ(values[0]["shape"], json::Value("circle"));
  // An empty list gives an empty array.
  EXPECT_TRUE(preset_shape_values({}).empty());
}

}  // namespace
}  // namespace corv::shell
