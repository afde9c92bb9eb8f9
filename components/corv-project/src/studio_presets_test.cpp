/*
 * Tests the studio preset store through a fixture that parses a JSON payload and stores it into
 * its own catalog. A fresh catalog gets the "Studio" project and its first preset; the tests then
 * cover the limit and in-place replacement, name rules, how each payload member falls back to a
 * default, and how displays, names and project looks are stored and then loaded back. One case
 * also checks the start and end of the JSON answer from studio_catalog_action_dispatch.
 */
#include "corv/project/studio_presets.hpp"

#include <gtest/gtest.h>

#include "corv/project/catalog_actions.hpp"

namespace corv::project {
namespace {

class Presets : public ::testing::Test {
 protected:
  // Fails the test on payload JSON that does not parse, but returns the store result so that
  // refusals can be checked.
  std::expected<StudioPreset, std::string> store(std::string_view payload) {
    auto value = json::parse(payload);
    EXPECT_TRUE(value) << payload;
    return store_studio_preset(catalog_, *value);
  }
  // Expects success; on failure it returns an empty preset so the test can go on and report the
  // rest.
  StudioPreset stored(std::string_view payload) {
    auto preset = store(payload);
    EXPECT_TRUE(preset) << payload << ": " << (preset ? "" : preset.error());
    return preset ? *preset : StudioPreset{};
  }

  // Starts empty for each test, and is reset per case where a test needs it.
  Catalog catalog_;
};

TEST_F(Presets, AFreshCatalogGetsTheStudioProjectAndPresetOne) {
  catalog_.settings.displays = {3};
  auto preset = stored("{}");
  EXPECT_EQ(catalog_.projects.size(), 1u);
  // The project takes proj-1 and the first preset takes preset-2, so these two kinds of id share
  // one counter.
  EXPECT_EQ(catalog_.projects[0].id, "proj-1");
  EXPECT_EQ(catalog_.projects[0].name, "Studio");
  StudioPreset expected;
  expected.id = "preset-2";
  expected.name = "Preset 1";
  expected.displays = {3};
  EXPECT_EQ(preset, expected);
  EXPECT_EQ(catalog_.active_preset, "preset-2");
  EXPECT_EQ(catalog_.current_project, "proj-1");
  // Without "displays" the settings' list is copied into the preset and left as it was.
  EXPECT_EQ(catalog_.settings.displays, std::vector<std::uint32_t>{3});

  // The answer of the three preset actions, keys in byte order.
  auto answer = studio_catalog_action_dispatch(catalog_, "rename_studio_preset",
                                               *json::parse(R"({"id":"preset-2","name":"Main"})"));
  ASSERT_TRUE(answer);
  auto text = json::to_compact(*answer);
  // 53 is the length of the expected start, which holds the first two keys in byte order.
  EXPECT_EQ(text.substr(0, 53), R"({"activePreset":"preset-2","currentProject":"proj-1",)");
  // The last 51 characters: no bubble display has been set, so it is null.
  EXPECT_EQ(text.substr(text.size() - 51), R"(],"settings":{"bubbleDisplay":null,"displays":[3]}})");
}

TEST_F(Presets, LimitReplacementAndNames) {
  for (int i = 0; i < 5; ++i) stored("{}");
  EXPECT_EQ(catalog_.presets.back().name, "Preset 5");
  EXPECT_EQ(store(R"({"name":"Six"})"), std::unexpected(std::string("Five presets is the limit.")));
  // Replacing is not limited; without a name the replaced preset is renamed too.
  auto replaced = stored(R"({"id":" preset-3 "})");
  EXPECT_EQ(replaced.id, "preset-3");
  EXPECT_EQ(replaced.name, "Preset 6");
  // Index 1 holds preset-3, which was replaced in place.
  EXPECT_EQ(catalog_.presets[1].id, "preset-3");
  EXPECT_EQ(store(R"({"id":"preset-99"})"), std::unexpected(std::string("that preset is not in the list")));

  // Activation does not trim the id, unlike store.
  EXPECT_EQ(activate_studio_preset(catalog_, " preset-3 "), std::unexpected(std::string("that preset is not in the list")));
  EXPECT_EQ(rename_stored_preset(catalog_, "preset-3", "  Demo  ")->name, "Demo");
  // The name is refused before the unknown id is looked up.
  EXPECT_EQ(rename_stored_preset(catalog_, "nope", "   "), std::unexpected(std::string("a preset needs a name")));
  EXPECT_EQ(rename_stored_preset(catalog_, "nope", "Fine"), std::unexpected(std::string("that preset is not in the list")));

  std::string forty_e_acute;
  for (int i = 0; i < 40; ++i) forty_e_acute += "\xC3\xA9";
  EXPECT_EQ(check_preset_name(forty_e_acute), forty_e_acute);
  // Cases: a forty-first letter, a tab, the C1 control U+0085, and DEL.
  for (std::string bad : {forty_e_acute + "e", std::string("a\tb"), std::string("a\xC2\x85") + "b", std::string("a\x7F")})
    EXPECT_EQ(check_preset_name(bad), std::unexpected(std::string("a preset name is at most 40 letters"))) << bad;

  catalog_.active_preset = "preset-3";
  // Removing another preset leaves the active one set.
  ASSERT_TRUE(remove_studio_preset(catalog_, "preset-4"));
  EXPECT_EQ(catalog_.active_preset, "preset-3");
  ASSERT_TRUE(remove_studio_preset(catalog_, "preset-3"));
  EXPECT_EQ(catalog_.active_preset, "");
  EXPECT_EQ(remove_studio_preset(catalog_, "preset-3"), std::unexpected(std::string("that preset is not in the list")));
}

TEST_F(Presets, PayloadMembersFallBackInsteadOfFailing) {
  struct Case {
    const char* payload;
    // The lambdas below capture nothing, so each one converts to this function pointer.
    std::string (*field)(const StudioPreset&);
    const char* value;
  };
  auto scene = [](const StudioPreset& p) { return p.scene; };
  auto layout = [](const StudioPreset& p) { return p.layout; };
  auto codec = [](const StudioPreset& p) { return p.codec; };
  auto kind = [](const StudioPreset& p) { return p.source_kind; };
  auto edge = [](const StudioPreset& p) { return std::to_string(p.long_edge); };
  auto fps = [](const StudioPreset& p) { return std::to_string(p.fps); };
  auto quality = [](const StudioPreset& p) { return p.bubble.cutout_quality; };
  auto bubble = [](const StudioPreset& p) { return json::to_compact(p.bubble); };
  auto mics = [](const StudioPreset& p) { return json::to_compact(p.microphone_ids); };
  // A displayId of -1 and a "square" shape make the bubble unreadable, so every member takes its
  // default.
  const Case cases[] = {
      {R"({"scene":"both"})", scene, "screen_and_camera"},
      {R"({"scene":"Camera"})", scene, "screen"},
      {R"({"layout":"Side-By-Side"})", layout, "side_by_side"},
      {R"({"layout":"three-way"})", layout, "three_way"},
      {R"({"layout":"full screen"})", layout, "full"},
      {R"({"layout":" Grid "})", layout, "grid"},
      {R"({"layout":"picture in picture"})", layout, "pip"},
      {R"({"layout":"wide"})", layout, "pip"},
      {R"({"codec":"HEVC"})", codec, "hevc"},
      {R"({"codec":"h265"})", codec, "h264"},
      {R"({"sourceKind":"Window"})", kind, "any"},
      {R"({"longEdge":100})", edge, "320"},
      {R"({"longEdge":10000})", edge, "7680"},
      {R"({"longEdge":1280.0})", edge, "1920"},
      {R"({"longEdge":"1280"})", edge, "1920"},
      {R"({"fps":59})", fps, "30"},
      {R"({"fps":60})", fps, "60"},
      {R"({"bubble":{"cutoutQuality":"FAST"}})", quality, "fast"},
      {R"({"bubble":{"cutoutQuality":"best"}})", quality, "balanced"},
      {R"({"bubble":{"displayId":-1,"shape":"square"}})", bubble, R"({"displayId":0,"shape":"circle","x":1.0,"y":1.0,"size":0.22,"mirror":false,"border":false,"hidden":false,"cutoutQuality":"balanced"})"},
      {R"({"bubble":{"x":"left"}})", quality, "balanced"},
      {R"({"microphoneIds":["a",1]})", mics, "[]"},
      {R"({"microphoneIds":["a","b"]})", mics, R"(["a","b"])"},
  };
  for (const auto& c : cases) {
    // A fresh catalog per case keeps the 23 stores from reaching the preset limit.
    catalog_ = Catalog{};
    EXPECT_EQ(c.field(stored(c.payload)), c.value) << c.payload;
  }
}

TEST_F(Presets, DisplaysNamesAndProjectLooks) {
  auto preset = stored(R"({"displays":[2,0,2,3],"bubble":{"displayId":5},"displayNames":{"display:2":"Left"}})");
  // The bubble's display comes first, and the 0 and the second 2 are dropped.
  EXPECT_EQ(preset.displays, (std::vector<std::uint32_t>{5, 2, 3}));
  EXPECT_EQ(catalog_.settings.displays, (std::vector<std::uint32_t>{5, 2, 3}));
  EXPECT_EQ(catalog_.settings.bubble_display, 5u);

  // Without "displayNames" a replaced preset keeps its names; null empties them.
  auto kept = stored(R"({"id":"preset-2"})");
  EXPECT_EQ(kept.display_names.at("display:2"), "Left");
  EXPECT_EQ(kept.displays, (std::vector<std::uint32_t>{5, 2, 3}));  // the settings' list
  EXPECT_TRUE(stored(R"({"id":"preset-2","displayNames":null})").display_names.empty());

  // The project's own looks stand in for missing or unreadable ones.
  catalog_.projects[0].mix.mic = 0.25;
  // "loud" does not read, so the project's mix at 0.25 is kept; the roles read as given.
  auto looks = stored(R"({"mix":{"mic":"loud"},"roles":{"primary":3},"prompter":[]})");
  EXPECT_EQ(looks.mix.mic, 0.25);
  EXPECT_EQ(looks.roles.primary, 3u);
  EXPECT_EQ(looks.prompter, PrompterScript{});

  // Loading copies the looks into the current project and the displays into the settings.
  catalog_.presets[0].displays = {0, 4, 4, 1};
  catalog_.presets[0].bubble.display_id = 0;
  catalog_.presets[0].roles.program = "cut";
  ASSERT_TRUE(activate_studio_preset(catalog_, "preset-2"));
  EXPECT_EQ(catalog_.settings.displays, (std::vector<std::uint32_t>{4, 1}));
  // A bubble display of 0 does not clear the earlier setting of 5.
  EXPECT_EQ(catalog_.settings.bubble_display, 5u);
  EXPECT_EQ(catalog_.projects[0].roles.program, "cut");
  EXPECT_EQ(catalog_.active_preset, "preset-2");
}

}  // namespace
}  // namespace corv::project
