// Reading and writing the catalog document and the records it holds: what
// each record demands, what it supplies for a missing key, and its errors.
#include <gtest/gtest.h>

#include <limits>

#include "corv/project/catalog.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

using test::ErrorCase;
using test::read_error;
using test::read_ok;
using test::value_error;

// An empty object or array gives the default mix. The array form fills fields in order and leaves
// the rest at their defaults.
TEST(CatalogLooks, DefaultsFormsAndLevels) {
  EXPECT_EQ(read_ok<AudioMix>("{}"), AudioMix{});
  EXPECT_EQ(read_ok<AudioMix>("[]"), AudioMix{});
  EXPECT_EQ(read_ok<AudioMix>("[0.5, true]"), (AudioMix{0.5, true, 1.0, false, 1.0, false}));
  // "micMute" is not a key, so the mute stays off and the result equals the default.
  EXPECT_EQ(read_ok<AudioMix>(R"({"mic": 1, "micMute": true})"), AudioMix{});  // keys are snake_case

  EXPECT_EQ(read_ok<CameraRoles>("{}"), default_camera_roles());
  // A null primary inside a short array still yields the default roles.
  EXPECT_EQ(read_ok<CameraRoles>("[null]"), default_camera_roles());
  // Reading does not refuse repeated secondaries or rename the program; only set_roles does that.
  EXPECT_EQ(read_ok<CameraRoles>(R"([0, [1, 1], "picture_in_picture"])"),
            (CameraRoles{0u, {1, 1}, "picture_in_picture"}));
  EXPECT_EQ(json::to_compact(CameraRoles{}), R"({"primary":null,"secondaries":[],"program":"pip"})");

  EXPECT_EQ(read_ok<PrompterScript>("{}"), default_prompter_script());
  // Reading accepts a speed of 0 even though set_prompter_text_and_speed refuses it.
  EXPECT_EQ(read_ok<PrompterScript>(R"({"speed": 0})").speed, 0u);
  EXPECT_EQ(json::to_compact(PrompterScript{}),
            R"({"text":"","speed":140,"excluded_from_capture":true,"font_size":48,"mirror":false,"paused":false,)"
            R"("align":"center","font":"","color":"#ffffff","margin":24})");

  // 1.7 clamps to 1.0, -0.3 clamps to 0.0, and the muted 0.4 becomes 0.0.
  EXPECT_EQ(mix_levels(AudioMix{1.7, false, -0.3, false, 0.4, true}), (std::array<double, 3>{1.0, 0.0, 0.0}));
}

TEST(CatalogLooks, ReadErrors) {
  // For CameraRoles an empty array is refused, while a one-element array reads. Positions are
  // reported as line and column in the text.
  const ErrorCase text_cases[] = {
      {"[]", "invalid length 0, expected struct CameraRoles with 3 elements at line 1 column 2"},
      {R"({"primary": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 14"},
      {R"({"primary": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
      {"null", "invalid type: null, expected struct CameraRoles at line 1 column 4"},
      {R"({"program": null})", "invalid type: null, expected a string at line 1 column 16"},
  };
  for (const auto& c : text_cases) EXPECT_EQ(read_error<CameraRoles>(c.text), c.error) << c.text;
  EXPECT_EQ(read_error<AudioMix>(R"({"mic": "1"})"), "invalid type: string \"1\", expected f64 at line 1 column 11");
  // From text, the seventh element is reported as trailing characters. Reading a parsed value
  // reports the length instead, with no position.
  EXPECT_EQ(read_error<AudioMix>("[1,false,1,false,1,false,1]"), "trailing characters at line 1 column 26");
  EXPECT_EQ(value_error<AudioMix>("[1,false,1,false,1,false,1]"), "invalid length 7, expected fewer elements in array");
  EXPECT_EQ(value_error<CameraRoles>("[]"), "invalid length 0, expected struct CameraRoles with 3 elements");
  // A float with a zero fraction is still refused where an unsigned integer is expected.
  EXPECT_EQ(read_error<PrompterScript>(R"({"speed": 140.0})"),
            "invalid type: floating point `140.0`, expected u32 at line 1 column 15");
}

TEST(CatalogRecords, LibraryRecordsTakeTheirDefaultsAndWriteEveryKey) {
  // created_unix_ms holds the full unsigned 64-bit range, and writing emits every key, defaults
  // included.
  auto row = read_ok<LibraryRow>(R"(["a.mp4", "screen", 18446744073709551615])");
  EXPECT_EQ(row.created_unix_ms, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(json::to_compact(row),
            R"({"path":"a.mp4","scene":"screen","created_unix_ms":18446744073709551615,"thumbnail":"",)"
            R"("folder_id":"","category_id":"","tags":[],"project_id":"","title":"","trashed":false})");
  auto entry = read_ok<TrashEntry>(R"({"id": "trash-1", "kind": "take", "project": null})");
  EXPECT_EQ(json::to_compact(entry),
            R"({"id":"trash-1","kind":"take","path":"","project":null,"row":null,"clip":null})");
  auto project = read_ok<NamedProject>(R"(["proj-1", "Launch"])");
  // A two-element array fills id and name; brand_kit_id takes its nonempty default and roles take
  // the default roles.
  EXPECT_EQ(project.brand_kit_id, "corvanta");
  EXPECT_EQ(project.roles, default_camera_roles());
  EXPECT_EQ(json::from_text<NamedProject>(json::to_pretty(project)), project);
}

TEST(CatalogRecords, ReadErrors) {
  struct Case {
    std::string (*read)(std::string_view);
    const char* text;
    const char* error;
  };
  // Keys are case-sensitive, so "Path" leaves path missing. A missing field is reported at the
  // closing brace. An array too short for the required fields quotes the full field count.
  const Case cases[] = {
      {read_error<LibraryRow>, R"({"path":"a","scene":""})", "missing field `created_unix_ms` at line 1 column 23"},
      {read_error<LibraryRow>, R"({"created_unix_ms":1})", "missing field `path` at line 1 column 21"},
      {read_error<LibraryRow>, R"({"Path":"a","scene":"","created_unix_ms":1})", "missing field `path` at line 1 column 43"},
      {read_error<LibraryRow>, R"({"path":"a","scene":"","created_unix_ms":1,"thumbnail":null})",
       "invalid type: null, expected a string at line 1 column 59"},
      {read_error<LibraryRow>, R"({"path":"a","scene":"","created_unix_ms":1.5})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 44"},
      {read_error<LibraryRow>, R"(["a","x"])", "invalid length 2, expected struct LibraryRow with 10 elements at line 1 column 9"},
      {read_error<TrashEntry>, R"({"id":"t"})", "missing field `kind` at line 1 column 10"},
      {read_error<RecoveryOffer>, R"({"id":"r","kind":"edit"})", "missing field `path` at line 1 column 24"},
      {read_error<NamedProject>, R"({"id":"p","name":"a","name":"b"})", "duplicate field `name` at line 1 column 27"},
      {read_error<NamedProject>, R"(["p"])", "invalid length 1, expected struct NamedProject with 10 elements at line 1 column 5"},
      {read_error<NamedProject>, R"({"id":"p","name":"a","brand_kit_id":null})",
       "invalid type: null, expected a string at line 1 column 40"},
      {read_error<NamedProject>, R"({"id":"p","name":"a","categories":[{"id":"c"}]})",
       "missing field `name` at line 1 column 45"},
      {read_error<ShortcutMap>, "{}", "missing field `bindings` at line 1 column 2"},
      {read_error<ShortcutMap>, "[]", "invalid length 0, expected struct ShortcutMap with 1 element at line 1 column 2"},
      {read_error<StudioSettings>, R"({"displays":[1.5]})", "invalid type: floating point `1.5`, expected u32 at line 1 column 16"},
      {read_error<StudioSettings>, R"({"recording_folder":null})", "invalid type: null, expected a string at line 1 column 24"},
      {read_error<CaptionDocument>, "[]", "invalid length 0, expected struct CaptionDocument with 2 elements at line 1 column 2"},
      {read_error<CaptionDocument>, R"({"status":{"state":"ready","reason":""}})", "missing field `cues` at line 1 column 39"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.error) << c.text;
}

TEST(CatalogRecords, SettingsShortcutsAndCaptions) {
  EXPECT_EQ(json::to_compact(read_ok<StudioSettings>("{}")),
            R"({"recording_folder":"","camera_default":"","displays":[],"bubble_display":null})");
  EXPECT_EQ(read_ok<StudioSettings>(R"({"displays":[4294967295]})").displays, std::vector<std::uint32_t>{4294967295u});
  auto shortcuts = read_ok<ShortcutMap>(R"({"bindings":{"record":"A","bubble_hide":"B","record":"C"}})");
  // A repeated binding keeps its last value, and the map is written in key order.
  EXPECT_EQ(json::to_compact(shortcuts), R"({"bindings":{"bubble_hide":"B","record":"C"}})");
  auto document = read_ok<CaptionDocument>(R"({"status":{"state":"ready","reason":"","cues":[]},"style":{"size":48}})");
  // A partial style fills only the size; the other style fields keep their defaults.
  EXPECT_EQ(document.style, (CaptionStyle{"Geist", 48, "#FFFFFF", "#111111", "bottom"}));
}

TEST(StudioPresetRecord, DefaultsAndForms) {
  auto preset = read_ok<StudioPreset>(R"(["preset-1", "Demo"])");
  StudioPreset expected;
  expected.id = "preset-1";
  expected.name = "Demo";
  EXPECT_EQ(preset, expected);
  EXPECT_EQ(preset.bubble, (PresetBubble{0, "circle", 1.0, 1.0, 0.22, false, false, false, "balanced"}));
  EXPECT_TRUE(preset.system_audio);
  auto written = json::to_compact(preset);
  // Camera indices are written under camelCase keys, as null when unset.
  EXPECT_NE(written.find(R"("cameraIndex":null,"cameraBIndex":null)"), std::string::npos);
  EXPECT_EQ(json::from_text<StudioPreset>(json::to_pretty(preset)), preset);

  auto shaped = read_ok<StudioPreset>(
      R"({"id":"p","name":"n","bubble":[],"shapes":[{"shape":"circle"}],"displayNames":{"display:1":"A","display:1":"B"},"system_audio":false})");
  EXPECT_EQ(shaped.shapes, (std::vector<PresetShape>{{"circle", ShapeLook{}}}));
  EXPECT_EQ(shaped.display_names.at("display:1"), "B");
  EXPECT_TRUE(shaped.system_audio);

  const ErrorCase cases[] = {
      {R"({"id":"p"})", "missing field `name` at line 1 column 10"},
      {R"({"name":"n"})", "missing field `id` at line 1 column 12"},
      {"[]", "invalid length 0, expected struct StudioPreset with 24 elements at line 1 column 2"},
      {R"({"id":"p","name":"n","scene":null})", "invalid type: null, expected a string at line 1 column 33"},
      {R"({"id":"p","name":"n","fps":29.97})", "invalid type: floating point `29.97`, expected u32 at line 1 column 32"},
      {R"({"id":"p","name":"n","bubble":"circle"})",
       "invalid type: string \"circle\", expected struct PresetBubble at line 1 column 38"},
      {R"({"id":"p","name":"n","shapes":[{}]})", "missing field `shape` at line 1 column 33"},
      {R"({"id":"p","name":"n","shapes":[{"shape":"circle","look":{}}]})", "missing field `size` at line 1 column 58"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<StudioPreset>(c.text), c.error) << c.text;
}

TEST(CatalogDocument, MissingKeysTakeMemberDefaultsNotTheDefaultCatalog) {
  // Missing keys take member defaults, so there are no brand kits here. default_catalog, by
  // contrast, carries the default kit.
  auto empty = read_catalog("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, Catalog{});
  EXPECT_TRUE(empty->kits.empty());
  EXPECT_EQ(empty->shortcuts, default_shortcut_bindings());
  EXPECT_EQ(read_catalog("[]"), empty);
  // Unknown keys, including the differently cased "Seq" and deep nesting, are skipped.
  EXPECT_EQ(read_catalog(R"({"seq":7,"Seq":9,"extra":{"deep":[[[1]]]}})")->seq, 7u);
  EXPECT_EQ(default_catalog().kits, std::vector<BrandKit>{default_brand_kit()});

  // A repeated caption path keeps its last document.
  auto twice = read_catalog(R"({"captions":{"a":{"status":{"state":"x","reason":"","cues":[]}},"a":{"status":{"state":"y","reason":"","cues":[]}}}})");
  EXPECT_EQ(twice->captions.at("a").status.state, "y");
  // The positional form follows the written key order checked below. An empty bindings object
  // stays empty rather than falling back to the default shortcuts.
  auto positional = read_catalog(R"([3,"proj-1",[],[],[],[],[],["gone.mp4"],[],{"bindings":{}},[],{},{},[],"preset-2"])");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->active_preset, "preset-2");
  EXPECT_TRUE(positional->shortcuts.bindings.empty());
}

TEST(CatalogDocument, ReadErrors) {
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"1", "invalid type: integer `1`, expected struct Catalog at line 1 column 1"},
      {R"({"seq":1,"seq":2})", "duplicate field `seq` at line 1 column 14"},
      {R"({"seq":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 9"},
      {R"({"seq":1e3})", "invalid type: floating point `1000.0`, expected u64 at line 1 column 10"},
      {R"({"current_project":null})", "invalid type: null, expected a string at line 1 column 23"},
      {R"({"projects":null})", "invalid type: null, expected a sequence at line 1 column 16"},
      {R"({"captions":[]})", "invalid type: sequence, expected a map at line 1 column 12"},
      {R"([0,"",[],[],[],[],[],[],[],{"bindings":{}},[],{},{},[],"",1])", "trailing characters at line 1 column 59"},
      {"{} x", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto read = read_catalog(c.text);
    // "(read fine)" makes an unexpected success show up as a mismatch with the expected error.
    EXPECT_EQ(read ? std::string("(read fine)") : read.error(), c.error) << c.text;
  }
  // Trailing whitespace after the document is accepted.
  EXPECT_TRUE(read_catalog("{}\n\n"));
}

TEST(CatalogDocument, WrittenTextReadsBackEqual) {
  Catalog catalog = default_catalog();
  catalog.seq = 9;
  // The path mixes quotes, a tab and a two-byte UTF-8 letter, so escaping can be checked both
  // ways.
  catalog.rows.push_back(LibraryRow{"b \"q\"\t\xC3\xA9.mp4", "screen", 5, "", "", "", {"x"}, "", "", true});
  catalog.trash.push_back(TrashEntry{"trash-2", "clip", "b.mp4", std::nullopt, std::nullopt, TimelineClip{"c", 1, 2}});
  catalog.captions["b.mp4"] = CaptionDocument{no_local_transcriber(), default_caption_style()};
  catalog.settings.bubble_display = 3;
  StudioPreset preset;
  preset.id = "preset-1";
  preset.name = "One";
  catalog.presets.push_back(preset);
  auto text = catalog_text(catalog);
  EXPECT_EQ(text.substr(0, 15), "{\n  \"seq\": 9,\n ");
  EXPECT_EQ(text.back(), '}');
  // The tab and quotes are escaped, while the UTF-8 bytes are written as they are.
  EXPECT_NE(text.find(R"("path": "b \"q\"\t)" "\xC3\xA9" R"(.mp4")"), std::string::npos);
  std::size_t at = 0;
  // Each key must appear after the previous one, which fixes the written key order.
  for (std::string_view key : {"seq", "current_project", "projects", "folders", "categories", "rows", "trash",
                               "discarded", "kits", "shortcuts", "recovery", "settings", "captions", "presets",
                               "active_preset"}) {
    auto found = text.find(fmt::format("\n  \"{}\": ", key), at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found;
  }
  EXPECT_EQ(read_catalog(text), catalog);
}

TEST(CatalogIds, OneCounterForEveryKindAndNoRepeatAtTheTop) {
  Catalog catalog;
  catalog.seq = 3;
  // One counter serves every kind: the counter goes up before the id is formed, so seq 3 gives
  // folder-4 and then trash-5.
  EXPECT_EQ(next_catalog_id(catalog, "folder"), "folder-4");
  EXPECT_EQ(next_catalog_id(catalog, "trash"), "trash-5");
  catalog.seq = std::numeric_limits<std::uint64_t>::max() - 1;
  EXPECT_EQ(next_catalog_id(catalog, "proj"), "proj-18446744073709551615");
  // At the largest value no id is handed out and the counter stays put, so an id is never
  // repeated.
  auto refused = next_catalog_id(catalog, "proj");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the studio catalog has no ids left: its counter is at its largest value");
  EXPECT_EQ(catalog.seq, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace corv::project
