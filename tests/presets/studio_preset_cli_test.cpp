// The studio preset commands through the real program: saving the live
// studio, the five-preset limit, renaming, deleting, applying, and what the
// catalog file holds afterwards.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "../support/studio_cli.hpp"

namespace corv::testing {
namespace {

using json::Value;

class StudioPresetCli : public StudioCli {
 protected:
  Value answer(std::string_view command, std::string args = "{}") {
    auto r = invoke(command, std::move(args));
    EXPECT_EQ(r.code, 0) << command << ": " << r.out;
    return json::parse(r.out).value_or(Value());
  }
  std::string refusal(std::string_view command, std::string args) {
    auto r = invoke(command, std::move(args));
    EXPECT_EQ(r.code, 1) << command << ": " << r.out;
    return r.out;
  }
  Value stored_catalog() {
    return json::parse(read_file(home_ / ".corvanta" / "studio-catalog.json").value_or("")).value_or(Value());
  }
};

TEST_F(StudioPresetCli, SaveUpToFiveRenameDeleteAndApply) {
  Value first = answer("save_studio_preset", R"({"name":"  Desk  "})");
  std::string first_id = *first["preset"]["id"].as_string();
  EXPECT_EQ(first["preset"]["name"], Value("Desk"));
  EXPECT_EQ(first["activePreset"], Value(first_id));
  // What the live studio holds at start-up, written into the preset.
  EXPECT_EQ(json::to_compact(first["preset"]["bubble"]),
            R"({"border":false,"cutoutQuality":"balanced","displayId":1,"hidden":false,"mirror":false,"shape":"circle","size":0.22,"x":1.0,"y":1.0})");
  EXPECT_EQ(first["preset"]["sourceKind"], Value("any"));
  EXPECT_EQ(first["preset"]["layout"], Value("pip"));
  EXPECT_EQ(first["preset"]["longEdge"], Value::from_u64(1920));

  Value second = answer("save_studio_preset", R"({"name":" ","id":null})");
  EXPECT_EQ(second["preset"]["name"], Value("Preset 2"));
  for (int i = 0; i < 3; ++i) answer("save_studio_preset");
  EXPECT_EQ(refusal("save_studio_preset", R"({"name":"Sixth"})"), R"("Five presets is the limit.")");
  // Replacing one by its id is not a sixth.
  Value replaced = answer("save_studio_preset", fmt::format(R"({{"name":"Desk again","id":"{}"}})", first_id));
  EXPECT_EQ(replaced["presets"].as_array()->size(), 5u);
  EXPECT_EQ(refusal("save_studio_preset", R"({"id":"preset-404"})"), R"("that preset is not in the list")");

  Value renamed = answer("rename_studio_preset", fmt::format(R"({{"id":"{}","name":"  Studio A "}})", first_id));
  EXPECT_EQ(renamed["preset"]["name"], Value("Studio A"));
  EXPECT_EQ(refusal("rename_studio_preset", fmt::format(R"({{"id":"{}","name":"  "}})", first_id)),
            R"("a preset needs a name")");
  EXPECT_EQ(refusal("rename_studio_preset", fmt::format(R"({{"id":"{}","name":"{}"}})", first_id, std::string(41, 'x'))),
            R"("a preset name is at most 40 letters")");
  EXPECT_TRUE(refusal("rename_studio_preset", R"({"id":"x"})").starts_with(R"("invalid args `name`)"));

  std::string second_id = *second["preset"]["id"].as_string();
  Value applied = answer("apply_studio_preset", fmt::format(R"({{"id":"{}"}})", second_id));
  EXPECT_EQ(applied["activePreset"], Value(second_id));
  EXPECT_EQ(applied["preset"]["name"], Value("Preset 2"));
  EXPECT_EQ(refusal("apply_studio_preset", R"({"id":"preset-404"})"), R"("that preset is not in the list")");

  Value after_delete = answer("delete_studio_preset", fmt::format(R"({{"id":"{}"}})", second_id));
  EXPECT_EQ(after_delete["presets"].as_array()->size(), 4u);
  EXPECT_EQ(refusal("delete_studio_preset", fmt::format(R"({{"id":"{}"}})", second_id)),
            R"("that preset is not in the list")");

  // The catalog file holds exactly the presets the last answer listed.
  Value catalog = stored_catalog();
  EXPECT_EQ(catalog["presets"], after_delete["presets"]);
  EXPECT_EQ(catalog["active_preset"], after_delete["activePreset"]);
  std::string text = read_file(home_ / ".corvanta" / "studio-catalog.json").value_or("");
  EXPECT_NE(text.find("\n  \"presets\": [\n    {\n"), std::string::npos) << text.substr(0, 400);
}

}  // namespace
}  // namespace corv::testing
