// The studio preset commands through the real program: saving the live
// studio, the five-preset limit, renaming, deleting, applying, and what the
// catalog file holds afterwards.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "../support/studio_cli.hpp"

namespace corv::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

// Each helper runs one `corvanta invoke` process; answer expects exit 0 and parses the output,
// while refusal expects exit 1 and returns the raw JSON text.
class StudioPresetCli : public StudioCli {
 protected:
  Value answer(std::string_view command, std::string args = "{}") {
    auto r = invoke(command, std::move(args));
    EXPECT_EQ(r.code, 0) << command << ": " << r.out;
    // Output that is not JSON gives a default Value, so the caller's comparisons fail instead of
    // passing on nothing.
    return json::parse(r.out).value_or(Value());
  }
  std::string refusal(std::string_view command, std::string args) {
    auto r = invoke(command, std::move(args));
    EXPECT_EQ(r.code, 1) << command << ": " << r.out;
    return r.out;
  }
  Value stored_catalog() {
    // A missing catalog reads as "", which does not parse and gives a default Value.
    return json::parse(read_file(home_ / ".corvanta" / "studio-catalog.json").value_or("")).value_or(Value());
  }
};

TEST_F(StudioPresetCli, SaveUpToFiveRenameDeleteAndApply) {
  // The name is trimmed, so "  Desk  " is stored as "Desk", and the saved preset becomes the
  // active one.
  Value first = answer("save_studio_preset", R"({"name":"  Desk  "})");
  std::string first_id = *first["preset"]["id"].as_string();
  EXPECT_EQ(first["preset"]["name"], Value("Desk"));
  EXPECT_EQ(first["activePreset"], Value(first_id));
  // What the live studio holds at start-up, written into the preset: display
  // 1's default bubble and its four default looks.
  EXPECT_EQ(json::to_compact(first["preset"]["bubble"]),
            R"({"border":false,"cutoutQuality":"balanced","displayId":1,"hidden":false,"mirror":false,"shape":"widescreen","size":0.22,"x":0.9230769230769231,"y":0.9230769230769231})");
  EXPECT_EQ(first["preset"]["shapes"].as_array()->size(), 4u);
  EXPECT_EQ(first["preset"]["sourceKind"], Value("any"));
  EXPECT_EQ(first["preset"]["layout"], Value("pip"));
  EXPECT_EQ(first["preset"]["longEdge"], Value::from_u64(1920));

  // A blank name with a null id falls back to "Preset 2", the number of the new preset in the
  // list.
  Value second = answer("save_studio_preset", R"({"name":" ","id":null})");
  EXPECT_EQ(second["preset"]["name"], Value("Preset 2"));
  // Three saves with no arguments bring the count to five.
  for (int i = 0; i < 3; ++i) answer("save_studio_preset");
  EXPECT_EQ(refusal("save_studio_preset", R"({"name":"Sixth"})"), R"("Five presets is the limit.")");
  // Replacing one by its id is not a sixth.
  Value replaced = answer("save_studio_preset", fmt::format(R"({{"name":"Desk again","id":"{}"}})", first_id));
  EXPECT_EQ(replaced["presets"].as_array()->size(), 5u);
  // An id that is not in the list is refused rather than added as a new preset.
  EXPECT_EQ(refusal("save_studio_preset", R"({"id":"preset-404"})"), R"("that preset is not in the list")");

  Value renamed = answer("rename_studio_preset", fmt::format(R"({{"id":"{}","name":"  Studio A "}})", first_id));
  EXPECT_EQ(renamed["preset"]["name"], Value("Studio A"));
  EXPECT_EQ(refusal("rename_studio_preset", fmt::format(R"({{"id":"{}","name":"  "}})", first_id)),
            R"("a preset needs a name")");
  // A name of 41 characters is one over the 40-character limit.
  EXPECT_EQ(refusal("rename_studio_preset", fmt::format(R"({{"id":"{}","name":"{}"}})", first_id, std::string(41, 'x'))),
            R"("a preset name is at most 40 letters")");
  // Without a name the argument check fails before the id is looked up.
  EXPECT_TRUE(refusal("rename_studio_preset", R"({"id":"x"})").starts_with(R"("invalid args `name`)"));

  std::string second_id = *second["preset"]["id"].as_string();
  Value applied = answer("apply_studio_preset", fmt::format(R"({{"id":"{}"}})", second_id));
  EXPECT_EQ(applied["activePreset"], Value(second_id));
  EXPECT_EQ(applied["preset"]["name"], Value("Preset 2"));
  EXPECT_EQ(refusal("apply_studio_preset", R"({"id":"preset-404"})"), R"("that preset is not in the list")");

  // Deleting drops the count from 5 to 4; deleting the same id a second time is refused.
  Value after_delete = answer("delete_studio_preset", fmt::format(R"({{"id":"{}"}})", second_id));
  EXPECT_EQ(after_delete["presets"].as_array()->size(), 4u);
  EXPECT_EQ(refusal("delete_studio_preset", fmt::format(R"({{"id":"{}"}})", second_id)),
            R"("that preset is not in the list")");

  // The catalog file holds exactly the presets the last answer listed.
  Value catalog = stored_catalog();
  // The answer uses activePreset while the file stores active_preset; both must hold the same id.
  EXPECT_EQ(catalog["presets"], after_delete["presets"]);
  EXPECT_EQ(catalog["active_preset"], after_delete["activePreset"]);
  std::string text = read_file(home_ / ".corvanta" / "studio-catalog.json").value_or("");
  // The catalog file is pretty-printed with two-space indentation, with presets as an array of
  // objects.
  EXPECT_NE(text.find("\n  \"presets\": [\n    {\n"), std::string::npos) << text.substr(0, 400);
}

// One look as "camera-shape-settings.json" holds it (keys in byte order).
std::string stored_look(std::string_view radius, std::string_view size, bool border) {
  // Keys are in byte order to match the file; fmt writes the bool as true or false.
  return fmt::format(R"({{"border":{},"crop":1.0,"edge":0.35,"feather":0.0,"feather_opacity":1.0,"pan_x":0.0,)"
                     R"("pan_y":0.0,"radius":{},"scale":1.0,"shadow":false,"size":{},"threshold":0.45}})",
                     border, radius, size);
}

TEST_F(StudioPresetCli, ApplyingAPresetWritesItsBubbleAndLooks) {
  auto bubbles = [&] { return read_file(home_ / ".corvanta" / "camera-bubbles.json").value_or("<missing>"); };
  auto looks = [&] { return read_file(home_ / ".corvanta" / "camera-shape-settings.json").value_or("<missing>"); };
  answer("set_camera_bubble", R"({"bubble":{"shape":"square","x":0.25,"y":0.75,"size":0.3,"border":true,"mirror":true}})");
  answer("set_shape_look", R"({"change":{"display_id":1,"shape":"square","field":"radius","value":0.1}})");
  std::string id = *answer("save_studio_preset", R"({"name":"Desk"})")["preset"]["id"].as_string();
  const std::string apply_args = fmt::format(R"({{"id":"{}"}})", id);
  // The file uses snake_case and adds the defaults hidden:false and cutout_quality "balanced" to
  // what set_camera_bubble sent.
  const std::string preset_bubbles =
      R"([{"shape":"square","x":0.25,"y":0.75,"size":0.3,"display_id":1,"mirror":true,"border":true,"hidden":false,"cutout_quality":"balanced"}])";
  // Look entries appear in byte order (circle, cutout, display_id, rounded-square, square); only
  // square changes, taking radius 0.1 from set_shape_look and size 0.3 from the bubble.
  const std::string preset_looks = R"([{"circle":)" + stored_look("0.5", "0.22", false) + R"(,"cutout":)" +
                                   stored_look("0.0", "0.22", false) + R"(,"display_id":1,"rounded-square":)" +
                                   stored_look("0.22", "0.22", false) + R"(,"square":)" +
                                   stored_look("0.1", "0.3", true) + "}]";
  // These baselines show that the setup commands already wrote both files before the preset was
  // saved.
  ASSERT_EQ(bubbles(), preset_bubbles);
  ASSERT_EQ(looks(), preset_looks);

  // The studio moves on, then the preset brings its bubble and looks back.
  answer("set_camera_bubble", R"({"bubble":{"shape":"circle","x":0,"y":0,"size":0.5,"border":false}})");
  answer("set_shape_look", R"({"change":{"display_id":1,"shape":"square","field":"radius","value":0.4}})");
  // Guards that the later changes took effect; otherwise the restore checks below would pass
  // without applying anything.
  ASSERT_NE(bubbles() + looks(), preset_bubbles + preset_looks);
  answer("apply_studio_preset", apply_args);
  EXPECT_EQ(bubbles(), preset_bubbles);
  EXPECT_EQ(looks(), preset_looks);

  // Into a data folder without either file.
  fs::remove(home_ / ".corvanta" / "camera-bubbles.json");
  fs::remove(home_ / ".corvanta" / "camera-shape-settings.json");
  // Applying a preset recreates both files when they are missing.
  answer("apply_studio_preset", apply_args);
  EXPECT_EQ(bubbles(), preset_bubbles);
  EXPECT_EQ(looks(), preset_looks);
}

TEST_F(StudioPresetCli, APreviewThatCannotRestartIsTheAnswerAfterThePresetIsApplied) {
  std::string id = *answer("save_studio_preset", R"({"name":"Desk"})")["preset"]["id"].as_string();
  // Only an edited catalog file can hold a scene the studio does not know.
  auto catalog_path = home_ / ".corvanta" / "studio-catalog.json";
  std::string text = read_file(catalog_path).value_or("");
  // The length 17 passed to replace is the length of `"scene": "screen"`: 7 for "scene", 1 for the
  // colon, 1 for the space, and 8 for "screen".
  auto at = text.find(R"("scene": "screen")");
  ASSERT_NE(at, std::string::npos) << text;
  // A capital S makes a scene name the studio does not know.
  text.replace(at, 17, R"("scene": "Screen")");
  ASSERT_TRUE(write_file_atomic(catalog_path, text));

  // The command fails with the scene error, yet the checks after it show the preset was still
  // applied: it is active, the bubbles file is written, and studio-live.json holds "Screen".
  EXPECT_EQ(refusal("apply_studio_preset", fmt::format(R"({{"id":"{}"}})", id)), R"("unknown scene: Screen")");
  EXPECT_EQ(stored_catalog()["active_preset"], Value(id));
  EXPECT_TRUE(fs::exists(home_ / ".corvanta" / "camera-bubbles.json"));
  auto studio = json::parse(read_file(home_ / ".corvanta" / "studio-live.json").value_or(""));
  ASSERT_TRUE(studio);
  EXPECT_EQ((*studio)["scene"], Value("Screen"));
}

}  // namespace
}  // namespace corv::testing
