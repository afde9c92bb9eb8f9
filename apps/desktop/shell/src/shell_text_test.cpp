/*
 * Checks the shell's text and list helpers against listing entries and literal JSON arrays. Local
 * ListedEntry values reach the code under test through as_listed, and rank_in builds the pin
 * ranking that order_sources_by_pins takes. Most tests are case tables that spell out which inputs
 * are kept, dropped or reordered, and in what order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/shell/shell_text.hpp"

namespace corv::shell {
namespace {

// A back-end entry of the kind the capture listing gives.
struct ListedEntry {
  // Tests also use other spellings and kinds, to show that grouping and id lists ignore case.
  std::string kind;  // "Display" or "Window"
  std::uint32_t id = 0;
  std::string label;
};

// The adapter the listing functions take to read an entry's kind, id and label.
ListedSource as_listed(const ListedEntry& e) { return ListedSource{e.kind, e.id, e.label}; }

ListedEntry display(std::uint32_t id) { return {"Display", id, "Display " + std::to_string(id)}; }
ListedEntry window(std::uint32_t id) { return {"Window", id, "Window " + std::to_string(id)}; }

// The place of "kind:id" in the pin list, the largest value when absent.
auto rank_in(std::vector<std::string> pins) {
  // Pins written in lowercase match entries listed as "Window", so the cases rely on the kind
  // arriving lowercase. Unpinned sources get the largest value, which sorts them after every
  // pinned one.
  return [pins = std::move(pins)](std::string_view kind, std::uint32_t id) -> std::size_t {
    const std::string key = std::string(kind) + ":" + std::to_string(id);
    for (std::size_t i = 0; i < pins.size(); ++i)
      if (pins[i] == key) return i;
    return std::numeric_limits<std::size_t>::max();
  };
}

std::vector<std::string> labels(const std::vector<ListedEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.label);
  return out;
}

json::Value::Array array_of(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value());
  return *v->as_array();
}

// Each kind keeps the slots it held in the listing. Within those slots, pinned sources come first
// in pin order, then unpinned ones in listed order. In the first case, displays at slots 0 and 2
// become 2 then 1, and windows at slots 1 and 3 become 9 then 7.
TEST(ShellText, OrderSourcesByPinsKeepsKindPositions) {
  struct Case {
    const char* what;
    std::vector<ListedEntry> listed;
    std::vector<std::string> pins;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"pins reorder within each kind only",
       {display(1), window(7), display(2), window(9)},
       {"window:9", "display:2"},
       {"Display 2", "Window 9", "Display 1", "Window 7"}},
      {"pin order, not list order, decides",
       {window(11), display(1), window(12), display(2)},
       {"window:12", "display:2"},
       {"Window 12", "Display 2", "Window 11", "Display 1"}},
      {"no pins keep the back end's order", {display(1), window(7), display(2)}, {}, {"Display 1", "Window 7", "Display 2"}},
      {"pins of unlisted sources change nothing",
       {display(1), window(7)},
       {"window:99", "display:5"},
       {"Display 1", "Window 7"}},
      {"unpinned windows keep their order whatever the display pins",
       {window(5), display(1), window(3), display(2)},
       {"display:2", "display:1"},
       {"Window 5", "Display 2", "Window 3", "Display 1"}},
      {"several pinned, then the rest in listed order",
       {window(1), window(2), window(3), window(4)},
       {"window:4", "window:2"},
       {"Window 4", "Window 2", "Window 1", "Window 3"}},
  };
  for (const auto& c : cases) {
    auto sources = c.listed;
    order_sources_by_pins(sources, as_listed, rank_in(c.pins));
    EXPECT_EQ(labels(sources), c.expected) << c.what;
  }
}

// "WINDOW" and "window" share the window slots 0 and 2. The pinned window 2 takes the first of
// them, so "b" stays between.
TEST(ShellText, OrderSourcesGroupsKindsWithoutRegardToCase) {
  std::vector<ListedEntry> sources = {{"WINDOW", 1, "a"}, {"Display", 1, "b"}, {"window", 2, "c"}};
  order_sources_by_pins(sources, as_listed, rank_in({"window:2"}));
  EXPECT_EQ(labels(sources), (std::vector<std::string>{"c", "b", "a"}));
}

// Window ids match whatever the kind's case and keep id 0. Display ids skip 0 but keep duplicates.
// Only source_kind_ids lists the camera, and it lowercases every kind.
TEST(ShellText, SourceIdsByKind) {
  const std::vector<ListedEntry> sources = {display(0), window(0), {"WINDOW", 4, "w"}, display(2), display(2), {"Camera", 9, "c"}};
  // A window with id 0 is kept, a display with id 0 is not.
  EXPECT_EQ(window_source_ids(sources, as_listed), (std::vector<std::uint32_t>{0, 4}));
  EXPECT_EQ(display_ids_in_list(sources, as_listed), (std::vector<std::uint32_t>{2, 2}));
  const std::vector<std::pair<std::string, std::uint32_t>> kind_ids = {
      {"display", 0}, {"window", 0}, {"window", 4}, {"display", 2}, {"display", 2}, {"camera", 9}};
  EXPECT_EQ(source_kind_ids(sources, as_listed), kind_ids);
}

// The negative, fractional and string entries are dropped.
TEST(ShellText, JsonIdList) {
  // 4294967297 keeps its low 32 bits: 1.
  EXPECT_EQ(json_id_list(array_of(R"([1, -2, 3.5, "4", 4294967297, 7])")), (std::vector<std::uint32_t>{1, 1, 7}));
  // Only the final 0 survives: numbers written as 1.0, 1e2 or -0, and every non-number, are
  // dropped.
  EXPECT_EQ(json_id_list(array_of(R"([1.0, 1e2, -0, null, true, [3], {"id": 3}, 0])")), (std::vector<std::uint32_t>{0}));
  EXPECT_TRUE(json_id_list({}).empty());
}

// Only string elements are kept, with duplicates, empty and padded texts unchanged.
TEST(ShellText, JsonStringList) {
  EXPECT_EQ(json_string_list(array_of(R"(["a", "", 3, null, "a", " b ", ["c"]])")),
            (std::vector<std::string>{"a", "", "a", " b "}));
}

// Of the eight items only the first and the one with x 4294967297 survive. A missing height, the
// array form, a negative, fractional or string field, and null all reject their item.
TEST(ShellText, CollectRegionRects) {
  using project::PlacedRegion;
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

// "Microphone" with a capital is not taken, and an empty path is still returned.
TEST(ShellText, MicrophoneTrackPathsMatchKindExactly) {
  const std::vector<project::TimelineTrack> tracks = {{"v", "Screen", "video", "/t/screen.mp4"},
                                                      {"m1", "Mic", "microphone", "/t/mic.wav"},
                                                      {"m2", "Mic 2", "Microphone", "/t/mic2.wav"},
                                                      {"m3", "Mic 3", "microphone", ""}};
  auto paths = microphone_track_paths(tracks);
  ASSERT_EQ(paths, (std::vector<std::string_view>{"/t/mic.wav", ""}));
  // Equal data pointers show that the view refers into the track's own string.
  EXPECT_EQ(paths[0].data(), tracks[1].path.data());  // borrowed, not copied
}

// Each input maps to the words expected after splitting on '|' and dropping empty pieces and the
// exact marker "held".
TEST(ShellText, SourceSpecWords) {
  const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> cases = {
      {"display|held|2|", {"display", "2"}},
      {"held", {}},
      {"Held", {"Held"}},  // the marker is matched exactly
      {"", {}},
      {"||window|||7", {"window", "7"}},
      {" a |b", {" a ", "b"}},  // not trimmed
      {"heldheld|held ", {"heldheld", "held "}},
  };
  for (const auto& [input, words] : cases) EXPECT_EQ(source_spec_words(input), words) << input;
}

TEST(ShellText, MissingCredentialFieldsKeepOrder) {
  // Every name except the API secret counts as missing, and the result follows the order of
  // kXCredentialNames.
  auto missing = [](std::string_view name) { return name != "CORVANTA_X_API_SECRET"; };
  EXPECT_EQ(missing_credential_fields(kXCredentialNames, missing),
            (std::vector<std::string>{"CORVANTA_X_API_KEY", "CORVANTA_X_ACCESS_TOKEN", "CORVANTA_X_ACCESS_TOKEN_SECRET"}));
  EXPECT_TRUE(missing_credential_fields(kYouTubeCredentialNames, [](std::string_view) { return false; }).empty());
}

TEST(ShellText, ShapeLookRowsAndPresetValues) {
  project::ShapeLook square;
  square.radius = 0.1;
  square.shadow = true;
  const std::vector<NamedShapeLook> looks = {{"circle", project::ShapeLook{}}, {"square", square}};

  EXPECT_EQ(shape_look_rows(looks), (std::vector<ShapeLookEntry>{{"circle", project::ShapeLook{}}, {"square", square}}));

  // The first look is the default and the second sets radius and shadow; the serialised text must
  // show both changes.
  auto values = preset_shape_values(looks);
  ASSERT_EQ(values.size(), 2u);
  // A value tree: keys in ascending byte order, "look" before "shape".
  EXPECT_EQ(json::to_compact(values[1]),
            R"({"look":{"border":false,"crop":1.0,"edge":0.35,"feather":0.0,"feather_opacity":1.0,"pan_x":0.0,)"
            R"("pan_y":0.0,"radius":0.1,"scale":1.0,"shadow":true,"size":0.22,"threshold":0.45},"shape":"square"})");
  EXPECT_EQ(values[0]["shape"], json::Value("circle"));
  // An empty span gives an empty array.
  EXPECT_TRUE(preset_shape_values({}).empty());
}

}  // namespace
}  // namespace corv::shell
