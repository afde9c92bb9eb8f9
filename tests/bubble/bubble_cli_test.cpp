// The camera bubble, shape look, remembered position and default layout
// commands through the real program in a fresh home: their answers, the exact
// bytes of the files they write, damaged files and foreign content.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/project/shape_look.hpp"
#include "../support/studio_cli.hpp"

namespace corv::testing {
namespace {

namespace fs = std::filesystem;
using project::ShapeLook;

// Runs the bubble, shape and layout commands through the program in the fixture's home, and reads
// and writes the files under .corvanta directly.
class BubbleCommands : public StudioCli {
 protected:
  fs::path path(std::string_view name) const { return home_ / ".corvanta" / name; }
  // A file that cannot be read comes back as "<missing>", so a test can assert that a command
  // wrote nothing.
  std::string file(std::string_view name) const { return read_file(path(name)).value_or("<missing>"); }
  void put(std::string_view name, std::string_view text) const {
    fs::create_directories(home_ / ".corvanta");
    // Binary mode with truncation makes the file hold exactly `text`, with no bytes left from an
    // earlier write.
    std::ofstream(path(name), std::ios::binary | std::ios::trunc) << text;
  }
  // The answer, or "error: " and the sentence.
  std::string call(std::string_view command, std::string args = "{}") {
    // A zero exit gives the answer text as it is. Otherwise the output is decoded as a JSON string
    // when it reads as one, and is kept raw when it does not.
    auto a = invoke(command, std::move(args));
    if (a.code == 0) return a.out;
    auto sentence = json::from_text<std::string>(a.out);
    return "error: " + (sentence ? *sentence : a.out);
  }
};

// The first bytes of an answer, as many as `prefix` has.
std::string head(const std::string& answer, std::string_view prefix) { return answer.substr(0, prefix.size()); }

// A look as the shape settings file holds it (keys in byte order).
std::string stored_look(double radius, double size, bool border, double crop = 1.0, bool shadow = false) {
  // crop 1.0 and shadow false match the default looks these tests expect, so most calls give only
  // radius, size and border.
  ShapeLook look;
  look.radius = radius;
  look.size = size;
  look.border = border;
  look.crop = crop;
  look.shadow = shadow;
  // write_shape_look followed by to_compact gives the exact text of one look inside
  // camera-shape-settings.json, which the expected file bytes are built from.
  return json::to_compact(project::write_shape_look(look));
}

// The answer for display 1 when no bubble has been stored.
const std::string kDefaultDto =
    R"({"shape":"widescreen","x":0.9230769230769231,"y":0.9230769230769231,"size":0.22,"display_id":1,"mirror":false,"border":false,"hidden":false})";

TEST_F(BubbleCommands, ReadingADisplaysBubbleWritesNothing) {
  // An empty object, a null displayId and displayId 0 all read display 1. displayId 3 is kept as
  // given, and -1 fails argument parsing because it is not a u32.
  for (const char* args : {"{}", R"({"displayId":null})", R"({"displayId":0})"})
    EXPECT_EQ(call("camera_bubble", args), kDefaultDto) << args;
  EXPECT_EQ(call("camera_bubble", R"({"displayId":3})"),
            R"({"shape":"widescreen","x":0.9230769230769231,"y":0.9230769230769231,"size":0.22,"display_id":3,"mirror":false,"border":false,"hidden":false})");
  EXPECT_EQ(call("camera_bubble", R"({"displayId":-1})"),
            "error: invalid args `displayId` for command `camera_bubble`: invalid value: integer `-1`, expected u32");
  // None of the reads above created the bubble file.
  EXPECT_EQ(file("camera-bubbles.json"), "<missing>");

  // Display 2 has a bubble of size 0.3 with a border: its looks follow it.
  put("camera-bubbles.json", R"([{"shape":"square","x":0,"y":0,"size":0.3,"display_id":2,"border":true}])");
  // The four looks come in the order circle, rounded-square, square, cutout. Each takes size 0.3
  // and border true from display 2's stored bubble, and the read still writes no settings file.
  auto looks = call("shape_settings", R"({"displayId":2})");
  EXPECT_EQ(looks,
            R"([{"shape":"circle","size":0.3,"crop":1.0,"scale":1.0,"pan_x":0.0,"pan_y":0.0,"radius":0.5,"feather":0.0,"feather_opacity":1.0,"edge":0.35,"threshold":0.45,"border":true,"shadow":false},)"
            R"({"shape":"rounded-square","size":0.3,"crop":1.0,"scale":1.0,"pan_x":0.0,"pan_y":0.0,"radius":0.22,"feather":0.0,"feather_opacity":1.0,"edge":0.35,"threshold":0.45,"border":true,"shadow":false},)"
            R"({"shape":"square","size":0.3,"crop":1.0,"scale":1.0,"pan_x":0.0,"pan_y":0.0,"radius":0.0,"feather":0.0,"feather_opacity":1.0,"edge":0.35,"threshold":0.45,"border":true,"shadow":false},)"
            R"({"shape":"cutout","size":0.3,"crop":1.0,"scale":1.0,"pan_x":0.0,"pan_y":0.0,"radius":0.0,"feather":0.0,"feather_opacity":1.0,"edge":0.35,"threshold":0.45,"border":true,"shadow":false}])");
  EXPECT_EQ(file("camera-shape-settings.json"), "<missing>");
  // A null displayId reads display 1, which has no stored bubble, so the circle look has the
  // default size 0.22.
  EXPECT_EQ(head(call("shape_settings", R"({"displayId":null})"), R"([{"shape":"circle","size":0.22,"crop":1.0,)"),
            R"([{"shape":"circle","size":0.22,"crop":1.0,)");
}

TEST_F(BubbleCommands, StoringABubbleAndItsLook) {
  // An empty change stores display 1's current (default) bubble and its look.
  EXPECT_EQ(call("set_camera_bubble", R"({"bubble":{}})"), kDefaultDto);
  // The stored bubble carries a cutout_quality key that the answer leaves out. The settings row
  // holds the four looks with its keys in byte order, so "display_id" falls between "cutout" and
  // "rounded-square".
  EXPECT_EQ(file("camera-bubbles.json"),
            R"([{"shape":"widescreen","x":0.9230769230769231,"y":0.9230769230769231,"size":0.22,"display_id":1,"mirror":false,"border":false,"hidden":false,"cutout_quality":"balanced"}])");
  EXPECT_EQ(file("camera-shape-settings.json"),
            R"([{"circle":{"border":false,"crop":1.0,"edge":0.35,"feather":0.0,"feather_opacity":1.0,"pan_x":0.0,"pan_y":0.0,"radius":0.5,"scale":1.0,"shadow":false,"size":0.22,"threshold":0.45},)"
            R"("cutout":)" + stored_look(0, 0.22, false) + R"(,"display_id":1,"rounded-square":)" +
                stored_look(0.22, 0.22, false) + R"(,"square":)" + stored_look(0, 0.22, false) + "}]");

  struct Case {
    std::string bubble;
    std::string answer;
  };
  // Each case starts from what the one before it left. The first clamps x to 1.0, y to 0.0 and
  // size 0.05 to 0.12, and turns " Circle " into circle. The second clamps size 0.9 to 0.6, keeps
  // circle and the border from before for a blank shape, and maps display_id 0 to 1. The third is
  // the positional array form and stores display 2. The last two are refused.
  const Case cases[] = {
      {R"({"x":1.5,"y":-0.2,"size":0.05,"shape":" Circle ","border":true})",
       R"({"shape":"circle","x":1.0,"y":0.0,"size":0.12,"display_id":1,"mirror":false,"border":true,"hidden":false})"},
      {R"({"x":-0.2,"size":0.9,"shape":"  ","mirror":true,"display_id":0})",
       R"({"shape":"circle","x":0.0,"y":0.0,"size":0.6,"display_id":1,"mirror":true,"border":true,"hidden":false})"},
      {R"(["portrait",null,null,null,2,null,null,true])",
       R"({"shape":"portrait","x":0.9230769230769231,"y":0.9230769230769231,"size":0.22,"display_id":2,"mirror":false,"border":false,"hidden":true})"},
      {R"({"shape":"hexagon","x":0.5})", "error: unknown camera shape hexagon"},
      {R"({"shape":"circle","mirror":1})",
       "error: invalid args `bubble` for command `set_camera_bubble`: invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& c : cases) {
    auto before = file("camera-bubbles.json") + file("camera-shape-settings.json");
    auto answer = call("set_camera_bubble", R"({"bubble":)" + c.bubble + "}");
    EXPECT_EQ(answer, c.answer) << c.bubble;
    // A refused change must leave both files byte for byte as they were.
    if (answer.starts_with("error: ")) {
      EXPECT_EQ(file("camera-bubbles.json") + file("camera-shape-settings.json"), before) << c.bubble;
    }
  }
  // Display 1 reads back the second case, the last change stored for it. The refusals after it
  // left nothing behind.
  EXPECT_EQ(call("camera_bubble", "{}"),
            R"({"shape":"circle","x":0.0,"y":0.0,"size":0.6,"display_id":1,"mirror":true,"border":true,"hidden":false})");
  // The circle's look followed the bubble's size and border; display 2's
  // portrait bubble stored the circle's look of display 2.
  auto settings = file("camera-shape-settings.json");
  // The circle look in the file now has the circle's radius 0.5 together with the bubble's size
  // 0.6 and border true.
  EXPECT_NE(settings.find(R"({"circle":)" + stored_look(0.5, 0.6, true) + R"(,"cutout":)"), std::string::npos) << settings;
  EXPECT_NE(settings.find(R"(,"display_id":2,)"), std::string::npos) << settings;

  // Circle to square without a size: the circle's look is kept, and the bubble
  // takes the square's stored look (stored with the row's first size).
  EXPECT_EQ(call("set_camera_bubble", R"({"bubble":{"shape":"1:1"}})"),
            R"({"shape":"square","x":0.0,"y":0.0,"size":0.22,"display_id":1,"mirror":true,"border":false,"hidden":false})");
  // Going back to circle without a size restores size 0.6 and border true from the circle look
  // kept in the file.
  EXPECT_EQ(call("set_camera_bubble", R"({"bubble":{"shape":"circle"}})"),
            R"({"shape":"circle","x":0.0,"y":0.0,"size":0.6,"display_id":1,"mirror":true,"border":true,"hidden":false})");
}

TEST_F(BubbleCommands, ChangingOneLookValue) {
  // Wraps one look change in the object that set_shape_look expects under "change".
  auto change = [&](std::string c) { return call("set_shape_look", R"({"change":)" + c + "}"); };
  // display_id 0 reads display 1, and radius 0.9 comes back as 0.5. The answer echoes "Rounded
  // Square" as given, while the file stores the look under "rounded-square" and fills in the other
  // three looks.
  EXPECT_EQ(change(R"({"display_id":0,"shape":"Rounded Square","field":"radius","value":0.9})"),
            R"({"shape":"Rounded Square","size":0.22,"crop":1.0,"scale":1.0,"pan_x":0.0,"pan_y":0.0,"radius":0.5,"feather":0.0,"feather_opacity":1.0,"edge":0.35,"threshold":0.45,"border":false,"shadow":false})");
  EXPECT_EQ(file("camera-shape-settings.json"),
            R"([{"circle":)" + stored_look(0.5, 0.22, false) + R"(,"cutout":)" + stored_look(0, 0.22, false) +
                R"(,"display_id":1,"rounded-square":)" + stored_look(0.5, 0.22, false) + R"(,"square":)" +
                stored_look(0, 0.22, false) + "}]");
  // A look change writes only the shape settings file.
  EXPECT_EQ(file("camera-bubbles.json"), "<missing>");

  struct Case {
    std::string change;
    std::string answer_tail;  // from "feather" on, or the error
  };
  // For shadow, with a null flag the value 0.7 turns it on, and flag false turns it off even with
  // value 1. The four-element array form leaves out the flag, and its feather_opacity of 7 comes
  // back as 1.0. "size" is refused as a look setting, and "Crop" is refused because field names
  // match exactly.
  const Case cases[] = {
      {R"({"shape":"circle","field":"shadow","value":0.7,"flag":null})",
       R"("feather":0.0,"feather_opacity":1.0,"edge":0.35,"threshold":0.45,"border":false,"shadow":true})"},
      {R"({"shape":"circle","field":"shadow","value":1,"flag":false})",
       R"("feather":0.0,"feather_opacity":1.0,"edge":0.35,"threshold":0.45,"border":false,"shadow":false})"},
      {R"([1,"cutout","feather_opacity",7])",
       R"("feather":0.0,"feather_opacity":1.0,"edge":0.35,"threshold":0.45,"border":false,"shadow":false})"},
      {R"({"shape":"circle","field":"size","value":0.5})", "error: unknown shape setting size"},
      {R"({"shape":"circle","field":"Crop","value":0.5})", "error: unknown shape setting Crop"},
      {R"({"shape":"oval","field":"crop","value":0.5})", "error: unknown camera shape oval"},
      {"[]", "error: invalid args `change` for command `set_shape_look`: invalid length 1, expected struct ShapeFieldDto with 5 elements"},
      {R"({"shape":"circle","field":"crop","value":null})",
       "error: invalid args `change` for command `set_shape_look`: invalid type: null, expected f64"},
  };
  for (const auto& c : cases) {
    auto before = file("camera-shape-settings.json");
    auto answer = change(c.change);
    // For a success only the part from "feather" on is compared, because the shapes and sizes
    // before it differ between cases.
    auto tail = answer.starts_with("error: ") ? answer : answer.substr(answer.find(R"("feather":)"));
    EXPECT_EQ(tail, c.answer_tail) << c.change;
    if (answer.starts_with("error: ")) {
      EXPECT_EQ(file("camera-shape-settings.json"), before) << c.change;
    }
  }

  // Widescreen bubbles use the circle's look.
  const std::string widescreen = R"({"shape":"widescreen","size":0.22,"crop":2.0,)";
  // The answer names widescreen, yet shape_settings then shows crop 2.0 on the circle, so the
  // change was written to the circle's look.
  EXPECT_EQ(head(change(R"({"shape":"widescreen","field":"crop","value":2.0})"), widescreen), widescreen);
  const std::string circle = R"([{"shape":"circle","size":0.22,"crop":2.0,)";
  EXPECT_EQ(head(call("shape_settings"), circle), circle);
}

TEST_F(BubbleCommands, DamagedFilesAndForeignContent) {
  // A bubble file element that does not read is left out; the others stay.
  put("camera-bubbles.json",
      R"([{"shape":"circle","display_id":4},{"shape":"square","x":0.1,"y":0.2,"size":0.3,"display_id":2,"theme":"x"}])");
  // Display 4's element has no x, y or size, so it does not read and display 4 gets the defaults.
  // Display 2's element still reads despite its extra "theme" key.
  EXPECT_EQ(call("camera_bubble", R"({"displayId":4})"),
            R"({"shape":"widescreen","x":0.9230769230769231,"y":0.9230769230769231,"size":0.22,"display_id":4,"mirror":false,"border":false,"hidden":false})");
  EXPECT_EQ(call("set_camera_bubble", R"({"bubble":{"display_id":3,"shape":"cutout"}})"),
            R"({"shape":"cutout","x":0.9230769230769231,"y":0.9230769230769231,"size":0.22,"display_id":3,"mirror":false,"border":false,"hidden":false})");
  // Storing display 3 rewrites the file from the elements that read. Display 2 comes back with
  // every field and cutout_quality and without "theme", and display 4's element is gone.
  EXPECT_EQ(file("camera-bubbles.json"),
            R"([{"shape":"square","x":0.1,"y":0.2,"size":0.3,"display_id":2,"mirror":false,"border":false,"hidden":false,"cutout_quality":"balanced"},)"
            R"({"shape":"cutout","x":0.9230769230769231,"y":0.9230769230769231,"size":0.22,"display_id":3,"mirror":false,"border":false,"hidden":false,"cutout_quality":"balanced"}])");

  // A bubble file that is no array reads as defaults and is replaced whole.
  put("camera-bubbles.json", "[{");
  // "[{" is not an array, so the read falls back to display 1's defaults.
  EXPECT_EQ(call("camera_bubble"), kDefaultDto);
  EXPECT_EQ(head(call("set_camera_bubble", R"({"bubble":{"hidden":true}})"), R"({"shape":"widescreen",)"),
            R"({"shape":"widescreen",)");
  // The store replaced the file whole, so display 2's bubble, which came from earlier content, is
  // gone.
  EXPECT_EQ(file("camera-bubbles.json").find(R"("display_id":2)"), std::string::npos);

  // Shape settings: foreign elements and keys stay; a row of display 1.0 never
  // matches; an incomplete look reads as its default and is kept as it is.
  put("camera-shape-settings.json",
      R"(["note",{"display_id":1.0,"circle":1},{"display_id":5,"circle":{"size":0.3},"theme":{"a":[1]}}])");
  // Only display 5's square edge is changed. The "note" string and the display 1.0 row stay, and
  // display 5 keeps its incomplete circle and its theme key, while the looks it lacked are filled
  // in.
  EXPECT_EQ(head(call("set_shape_look", R"({"change":{"display_id":5,"shape":"square","field":"edge","value":0.5}})"),
                 R"({"shape":"square","s)"),
            R"({"shape":"square","s)");
  // The expected square is the default for size 0.22 without a border, with only edge changed to
  // 0.5.
  ShapeLook square = project::default_shape_look("square", 0.22, false);
  square.edge = 0.5;
  // Every object is written with its keys in byte order, so "circle" moves ahead of "display_id"
  // even in the untouched row.
  EXPECT_EQ(file("camera-shape-settings.json"),
            R"(["note",{"circle":1,"display_id":1.0},{"circle":{"size":0.3},"cutout":)" + stored_look(0, 0.22, false) +
                R"(,"display_id":5,"rounded-square":)" + stored_look(0.22, 0.22, false) + R"(,"square":)" +
                json::to_compact(project::write_shape_look(square)) + R"(,"theme":{"a":[1]}}])");
  // The stored circle holds size 0.3, yet it reads with the default size 0.22.
  EXPECT_EQ(head(call("shape_settings", R"({"displayId":5})"), R"([{"shape":"circle","size":0.22,"crop":1.0,"scale":1.0,"pa)"),
            R"([{"shape":"circle","size":0.22,"crop":1.0,"scale":1.0,"pa)");

  // Content that is no array reads as defaults; the next store keeps one row.
  put("camera-shape-settings.json", "{}");
  const std::string crop = R"({"shape":"circle","size":0.22,"crop":1.5,)";
  // The circle's crop becomes 1.5 on top of the default look.
  EXPECT_EQ(head(call("set_shape_look", R"({"change":{"shape":"circle","field":"crop","value":1.5}})"), crop), crop);
  EXPECT_EQ(head(file("camera-shape-settings.json"), R"([{"circle":)"), R"([{"circle":)");
  // Without "},{" anywhere, the file holds a single row.
  EXPECT_EQ(file("camera-shape-settings.json").find(R"(},{)"), std::string::npos);
}

TEST_F(BubbleCommands, RememberedPositionsPerLayout) {
  const std::string positions = "bubble-layout-positions.json";
  // While remembering is off, storing answers null and writes nothing, even for a blank layout
  // name, which is refused once remembering is on.
  EXPECT_EQ(call("store_layout_bubble", R"({"displayId":1,"layout":"pip","x":0.5,"y":1})"), "null");
  EXPECT_EQ(call("store_layout_bubble", R"({"displayId":1,"layout":" ","x":0.5,"y":1})"), "null");
  EXPECT_EQ(file(positions), "<missing>");
  EXPECT_EQ(call("remember_bubble_layouts"), "false");
  // displayId is required here, unlike in the reading commands, where it may be left out.
  EXPECT_EQ(call("store_layout_bubble", R"({"layout":"pip","x":0.5,"y":1})"),
            "error: invalid args `displayId` for command `store_layout_bubble`: command store_layout_bubble missing "
            "required key displayId");

  // Turning remembering on stores the slot given with it at once. Display 0 becomes 1,
  // "Picture_In_Picture" becomes "pip", and x 10 is clamped to 1.0.
  EXPECT_EQ(call("set_remember_bubble_layouts", R"({"on":true,"displayId":0,"layout":"Picture_In_Picture","x":10,"y":0.5})"),
            "null");
  EXPECT_EQ(file(positions), R"({"remember":true,"slots":[{"display_id":1,"layout":"pip","x":1.0,"y":0.5}]})");
  EXPECT_EQ(call("remember_bubble_layouts"), "true");

  // "Three-Way" and "three way" both become three_way, so the second call replaces the first
  // slot's position with 0.25, 0.75. " My Layout " is trimmed and lowercased, and a blank name is
  // refused.
  EXPECT_EQ(call("store_layout_bubble", R"({"displayId":2,"layout":"Three-Way","x":-0.2,"y":1.7})"), "null");
  EXPECT_EQ(call("store_layout_bubble", R"({"displayId":2,"layout":"three way","x":0.25,"y":0.75})"), "null");
  EXPECT_EQ(call("store_layout_bubble", R"({"displayId":2,"layout":" My Layout ","x":0,"y":0})"), "null");
  EXPECT_EQ(call("store_layout_bubble", R"({"displayId":2,"layout":"  ","x":0,"y":0})"), "error: layout name is empty");
  EXPECT_EQ(file(positions),
            R"({"remember":true,"slots":[{"display_id":1,"layout":"pip","x":1.0,"y":0.5},)"
            R"({"display_id":2,"layout":"three_way","x":0.25,"y":0.75},{"display_id":2,"layout":"my layout","x":0.0,"y":0.0}]})");
  // Slots come back for one display in the order they were stored, without display_id. With no
  // displayId the read is for display 1.
  EXPECT_EQ(call("layout_bubble_slots", R"({"displayId":2})"),
            R"([{"layout":"three_way","x":0.25,"y":0.75},{"layout":"my layout","x":0.0,"y":0.0}])");
  EXPECT_EQ(call("layout_bubble_slots"), R"([{"layout":"pip","x":1.0,"y":0.5}])");

  // Turning remembering off answers null even with an empty layout name, and display 1's stored
  // slot still reads afterwards through display 0.
  EXPECT_EQ(call("set_remember_bubble_layouts", R"({"on":false,"displayId":7,"layout":"","x":0,"y":0})"), "null");
  EXPECT_EQ(call("remember_bubble_layouts"), "false");
  EXPECT_EQ(call("layout_bubble_slots", R"({"displayId":0})"), R"([{"layout":"pip","x":1.0,"y":0.5}])");

  // A slot without "y" makes the whole file the empty book.
  put(positions, R"({"remember":true,"slots":[{"display_id":1,"layout":"pip","x":0.5}]})");
  EXPECT_EQ(call("layout_bubble_slots"), "[]");
  // The empty book also has remembering off.
  EXPECT_EQ(call("remember_bubble_layouts"), "false");
  // Turning remembering on again replaces the empty book, so the file holds only the new slot.
  EXPECT_EQ(call("set_remember_bubble_layouts", R"({"on":true,"displayId":3,"layout":"grid","x":0.5,"y":0.5})"), "null");
  EXPECT_EQ(file(positions), R"({"remember":true,"slots":[{"display_id":3,"layout":"grid","x":0.5,"y":0.5}]})");
}

TEST_F(BubbleCommands, DefaultLayout) {
  EXPECT_EQ(call("default_layout"), R"("smart")");
  // The name is trimmed and lowercased. The whole settings file is written, with defaults around
  // it, layout_revision 1, and the data directory itself as the folder.
  EXPECT_EQ(call("set_default_layout", R"({"layout":" Side-By-Side "})"), R"("side-by-side")");
  EXPECT_EQ(file("settings.json"), fmt::format(R"({{
  "folder": {},
  "cloud_enabled": false,
  "endpoint": "",
  "bucket": "",
  "access_key_id": "",
  "secret_access_key": "",
  "region": "auto",
  "default_layout": "side-by-side",
  "layout_revision": 1,
  "camera_overlay": true,
  "camera_index": null
}})",
                                            json_text((home_ / ".corvanta").string())));
  EXPECT_EQ(call("default_layout"), R"("side-by-side")");
  // Unknown names are refused after trimming and lowercasing, and a blank name leaves nothing
  // after the colon.
  EXPECT_EQ(call("set_default_layout", R"({"layout":" Mosaic "})"), "error: unknown layout: mosaic");
  EXPECT_EQ(call("set_default_layout", R"({"layout":" "})"), "error: unknown layout: ");
  EXPECT_EQ(call("set_default_layout", R"({"layout":"PIP"})"), R"("pip")");
  auto settings = json::parse(file("settings.json"));
  ASSERT_TRUE(settings);
  EXPECT_EQ((*settings)["default_layout"], json::Value("pip"));
  // Each accepted default raises layout_revision by one, so the second one brings it from 1 to 2.
  EXPECT_EQ((*settings)["layout_revision"].as_u64(), 2u);

  // A stored name that is no layout reads as "smart".
  put("settings.json", R"({"folder":"","default_layout":"mosaic"})");
  // A hand-written file naming an unknown layout reads as smart instead of failing the command.
  EXPECT_EQ(call("default_layout"), R"("smart")");
}

}  // namespace
}  // namespace corv::testing
