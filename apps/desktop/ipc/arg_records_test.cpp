/*
 * Checks JSON decoding of the argument records and several project records. Each case parses the
 * text, decodes it with from_value, and compares either the compact re-encoding or the exact error
 * text. The cases show that these records accept either an object or a positional array. They also
 * show which fields may be left out, that numeric types are range-checked, and which alternative
 * keys each record knows.
 */
#include <gtest/gtest.h>

#include "corv/project/regions.hpp"
#include "corv/project/shape_look.hpp"
#include "corv/project/timeline.hpp"
#include "corv/ipc/arg_records.hpp"

namespace corv::shell {
namespace {

// Returns one of three strings: a marker for test JSON that does not parse, the compact
// re-encoding on success, or "error: " followed by the decode error.
template <class T>
std::string read(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return "(bad test JSON)";
  auto r = json::from_value<T>(*v);
  return r ? json::to_compact(*r) : "error: " + r.error().text();
}

struct RecordCase {
  const char* text;
  const char* result;
};

TEST(ArgRecords, CameraBubble) {
  // Left-out fields come back null except display_id, which defaults to 0; a short or empty array
  // is filled the same way. An integer x is re-encoded as 10.0. display_id must be an unsigned
  // integer that fits in 32 bits, so null, 1.0, -1 and 2^32 = 4294967296 all fail, as does a ninth
  // array element.
  const RecordCase cases[] = {
      {"null", "error: invalid type: null, expected struct CameraBubbleDto"},
      {R"({"x":10})",
       R"({"shape":null,"x":10.0,"y":null,"size":null,"display_id":0,"mirror":null,"border":null,"hidden":null})"},
      {"[]", R"({"shape":null,"x":null,"y":null,"size":null,"display_id":0,"mirror":null,"border":null,"hidden":null})"},
      {"[null,null,null,null,3,null,null,null]",
       R"({"shape":null,"x":null,"y":null,"size":null,"display_id":3,"mirror":null,"border":null,"hidden":null})"},
      {"[null,null,null,null,3,null,null,null,null]", "error: invalid length 9, expected fewer elements in array"},
      {R"({"display_id":null})", "error: invalid type: null, expected u32"},
      {R"({"display_id":1.0})", "error: invalid type: floating point `1.0`, expected u32"},
      {R"({"display_id":-1})", "error: invalid value: integer `-1`, expected u32"},
      {R"({"display_id":4294967296})", "error: invalid value: integer `4294967296`, expected u32"},
  };
  for (const auto& c : cases) EXPECT_EQ(read<CameraBubbleDto>(c.text), c.result) << c.text;
}

TEST(ArgRecords, ShapeFieldAndChosenSource) {
  // A left-out value decodes to 0.0, but an explicit null is refused. ChosenSource keeps its
  // camelCase keys on output, and a null cameraIndex stays null.
  const RecordCase shape_cases[] = {
      {R"({"shape":"circle","field":"size"})",
       R"({"display_id":0,"shape":"circle","field":"size","value":0.0,"flag":null})"},
      {R"({"shape":"circle","field":"size","value":null})", "error: invalid type: null, expected f64"},
      {"[]", "error: invalid length 1, expected struct ShapeFieldDto with 5 elements"},
  };
  for (const auto& c : shape_cases) EXPECT_EQ(read<ShapeFieldDto>(c.text), c.result) << c.text;
  const RecordCase source_cases[] = {
      {R"({"kind":"camera","label":"Cam","cameraIndex":null})",
       R"({"kind":"camera","label":"Cam","displayId":null,"cameraIndex":null})"},
      {"[]", "error: invalid length 0, expected struct ChosenSource with 4 elements"},
  };
  for (const auto& c : source_cases) EXPECT_EQ(read<ChosenSource>(c.text), c.result) << c.text;
}

TEST(ArgRecords, ClipsAndTheirAlternativeKeys) {
  // ClipArg takes "startMs" as well as "start_ms" but always writes snake_case. Giving both keys
  // is a duplicate, and id and start_ms are required.
  const RecordCase cases[] = {
      {R"({"id":"c","startMs":0,"end_ms":500})", R"({"id":"c","start_ms":0,"end_ms":500})"},
      {R"(["c",0,500])", R"({"id":"c","start_ms":0,"end_ms":500})"},
      {R"({"id":"c","start_ms":0,"startMs":0,"end_ms":5})", "error: duplicate field `start_ms`"},
      {R"({"id":"c","end_ms":500})", "error: missing field `start_ms`"},
      {R"({"start_ms":1})", "error: missing field `id`"},
      {R"({"id":"c","start_ms":1.5,"end_ms":5})", "error: invalid type: floating point `1.5`, expected u64"},
      {R"({"id":"c","start_ms":-5,"end_ms":5})", "error: invalid value: integer `-5`, expected u64"},
  };
  for (const auto& c : cases) EXPECT_EQ(read<ClipArg>(c.text), c.result) << c.text;
  // The export cuts' clips know no camelCase keys.
  EXPECT_EQ(read<project::TimelineClip>(R"({"id":"c","startMs":0,"end_ms":5})"), "error: missing field `start_ms`");
  EXPECT_EQ(read<std::vector<ClipArg>>(R"({"id":"c"})"), "error: invalid type: map, expected a sequence");
  // Array and object elements may be mixed; the error comes from the third, empty element.
  EXPECT_EQ(read<std::vector<ClipArg>>(R"([["a",0,1],{"id":"b","startMs":1,"endMs":2},[]])"),
            "error: invalid length 0, expected struct ClipArg with 3 elements");
}

TEST(ArgRecords, RegionsAndLooks) {
  // Regions take either four positional numbers or named fields, and every field is required.
  EXPECT_EQ(read<std::vector<project::PlacedRegion>>(R"([[0,0,640,360],{"x":1,"y":2,"width":3,"height":4}])"),
            R"([{"x":0,"y":0,"width":640,"height":360},{"x":1,"y":2,"width":3,"height":4}])");
  EXPECT_EQ(read<std::vector<project::PlacedRegion>>(R"([{"x":1,"y":2,"width":3}])"), "error: missing field `height`");
  // A ShapeLook decodes from 12 positional values; the object form fails without "shadow", so it
  // has no defaults.
  EXPECT_EQ(read<project::ShapeLook>("[1,1,1,0,0,0,0,0,0,0,true,false]").substr(0, 9), R"({"size":1)");
  EXPECT_EQ(read<project::ShapeLook>(
                R"({"size":1,"crop":1,"scale":1,"pan_x":0,"pan_y":0,"radius":0,"feather":0,"feather_opacity":0,"edge":0,"threshold":0,"border":true})"),
            "error: missing field `shadow`");
}

}  // namespace
}  // namespace corv::shell
