/*
 * Tests the JSON form of the timeline records: defaults for absent keys and the full write-back,
 * the exact error texts for bad input in object and array form, the compact and pretty layouts,
 * sorted keys in generic values, and a byte-for-byte file round trip through save_timeline and
 * load_timeline in a temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "corv/project/timeline.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

using test::ErrorCase;
using test::read_error;
using test::read_ok;

// Only the three required keys; every other Timeline key may be absent when read.
constexpr std::string_view kMinimal = R"({"tracks":[],"graphics":[],"duration_ms":0})";

TEST(TimelineDocument, AbsentKeysTakeTheirDefaultsAndAreAllWrittenBack) {
  auto t = read_ok<Timeline>(kMinimal);
  EXPECT_EQ(t.transcript, (TranscriptStatus{"unavailable", "no local transcriber is installed", {}}));
  EXPECT_EQ(t.layout, "pip");
  // Writing emits every field, defaults included, in declaration order rather than sorted.
  EXPECT_EQ(json::to_pretty(t), R"({
  "tracks": [],
  "graphics": [],
  "duration_ms": 0,
  "transcript": {
    "state": "unavailable",
    "reason": "no local transcriber is installed",
    "cues": []
  },
  "trim_start_ms": 0,
  "trim_end_ms": 0,
  "clips": [],
  "layout": "pip",
  "layout_changes": [],
  "events": [],
  "bubbles": []
})");

  // The array form may stop after the three required values.
  auto short_form = read_ok<Timeline>("[[], [], 5000]");
  // The array form is positional: tracks, graphics and duration_ms, with the remaining eight of
  // the eleven fields at their defaults.
  EXPECT_EQ(short_form.duration_ms, 5000u);
  EXPECT_EQ(short_form.layout, "pip");
  EXPECT_EQ(short_form.transcript.state, "unavailable");

  // Defaults apply to absence only; a key the record lacks is dropped.
  auto given = read_ok<Timeline>(R"({"tracks":[],"graphics":[],"duration_ms":7,"layout":"","extra":{"a":1}})");
  // An explicit empty layout is kept; the "pip" default replaces only an absent key.
  EXPECT_EQ(given.layout, "");
  // Unknown keys such as "extra" are read past and never written back.
  EXPECT_EQ(json::to_compact(given).find("extra"), std::string::npos);
}

TEST(TimelineDocument, ReadErrorsNameTheRecordAndTheField) {
  // Positions point at where the reader stopped: the first text is 13 characters long and fails at
  // its closing brace, still without `graphics`. In the array form the transcript is itself
  // positional, as state, reason and cues.
  const ErrorCase cases[] = {
      {R"({"tracks":[]})", "missing field `graphics` at line 1 column 13"},
      {R"({"tracks":[],"graphics":[],"duration_ms":0,"transcript":null})",
       "invalid type: null, expected struct TranscriptStatus at line 1 column 60"},
      {R"({"tracks":[],"graphics":[],"duration_ms":0,"transcript":{"state":"ready","reason":""}})",
       "missing field `cues` at line 1 column 85"},
      {R"({"tracks":[],"graphics":[],"duration_ms":0,"transcript":{"state":"ready","reason":"","cues":[[1,2]]}})",
       "invalid length 2, expected struct TranscriptCue with 3 elements at line 1 column 98"},
      {"[[],[]]", "invalid length 2, expected struct Timeline with 11 elements at line 1 column 7"},
      {R"([[],[],0,["a","b",[]],0,0,[],"pip",[],[],[],1])", "trailing characters at line 1 column 45"},
      {R"("timeline")", "invalid type: string \"timeline\", expected struct Timeline at line 1 column 10"},
      {R"({"tracks":[],"graphics":[],"duration_ms":0,"layout":null})",
       "invalid type: null, expected a string at line 1 column 56"},
  };
  // The trailing-characters case gives twelve values; column 45 is where the twelfth begins.
  for (const auto& c : cases) EXPECT_EQ(read_error<Timeline>(c.text), c.error) << c.text;
}

// Compact output drops all whitespace between tokens but keeps the space inside the path string.
TEST(TimelineDocument, CompactLayoutIsOneLineWithoutWhitespace) {
  auto t = read_ok<Timeline>(kMinimal);
  t.tracks.push_back({"quick", "Quick", "video", "/takes/a b.mp4"});
  EXPECT_EQ(json::to_compact(t),
            R"({"tracks":[{"id":"quick","label":"Quick","kind":"video","path":"/takes/a b.mp4"}],"graphics":[],)"
            R"("duration_ms":0,"transcript":{"state":"unavailable","reason":"no local transcriber is installed",)"
            R"("cues":[]},"trim_start_ms":0,"trim_end_ms":0,"clips":[],"layout":"pip","layout_changes":[],)"
            R"("events":[],"bubbles":[]})");
}

// A generic value holds its keys sorted, unlike direct writing, and it still reads back to an
// equal record.
TEST(TranscriptStatusValue, KeysComeSortedInAGenericValue) {
  TranscriptStatus s{"ready", "", {{10, 20, "hi"}}};
  EXPECT_EQ(json::to_compact(json::to_value(s)),
            R"({"cues":[{"end_ms":20,"start_ms":10,"text":"hi"}],"reason":"","state":"ready"})");
  EXPECT_EQ(json::from_value<TranscriptStatus>(json::to_value(s)), s);
}

// Gives each test its own dir_, not yet created, under a temporary folder.
class TimelineFile : public test::TempFolderTest {};

TEST_F(TimelineFile, FullDocumentRoundTripsByteForByte) {
  // The raw text of the checked-in file, kept for the byte comparison after saving.
  auto original = load_model_text(test::testdata("timeline.json"));
  ASSERT_TRUE(original);
  // load_timeline takes a folder and adds the timeline file name itself, so testdata("") names the
  // test data folder.
  auto t = load_timeline(test::testdata(""));
  ASSERT_TRUE(t) << format_project_error(t.error());
  ASSERT_EQ(t->events.size(), 2u);
  // The first event has no key at all; the second holds a non-ASCII key, which must survive the
  // round trip.
  EXPECT_FALSE(t->events[0].key);
  EXPECT_EQ(t->events[1].key, "⌘K");
  EXPECT_FLOAT_EQ(t->events[0].zoom->magnitude, 0.8f);
  EXPECT_EQ(t->bubbles.at(0).look.scale, 1.25);

  // Nested folders are created on the way.
  auto folder = dir_ / "library" / "session-1";
  // save_timeline creates the missing library and session-1 folders before writing.
  ASSERT_TRUE(save_timeline(folder, *t));
  // Byte equality means the pretty layout written back matches the checked-in file exactly, number
  // formats included.
  EXPECT_EQ(load_model_text(folder / "timeline.json"), *original);

  // The compact reply form reads back to the same timeline.
  EXPECT_EQ(json::from_text<Timeline>(json::to_compact(*t)), *t);
}

TEST_F(TimelineFile, MissingOrBrokenFileIsAnErrorNotADefault) {
  // dir_ does not exist yet, so loading fails as an io error that names the full file path and the
  // OS error text.
  auto missing = load_timeline(dir_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(format_project_error(missing.error()),
            "io: " + (dir_ / "timeline.json").string() + ": No such file or directory (os error 2)");

  std::filesystem::create_directories(dir_);
  // A file missing duration_ms is reported as a json error with its position, not replaced by a
  // default timeline.
  std::ofstream(dir_ / "timeline.json") << R"({"tracks":[],"graphics":[]})";
  auto broken = load_timeline(dir_);
  ASSERT_FALSE(broken);
  EXPECT_EQ(format_project_error(broken.error()), "json: missing field `duration_ms` at line 1 column 27");
}

// ---------------------------------------------------------------- elements

TEST(TimelineElements, ReadErrors) {
  // A track needs all four fields, by name or as exactly four array values.
  const ErrorCase tracks[] = {
      {R"({"id":"a","label":"b","kind":"video"})", "missing field `path` at line 1 column 37"},
      {R"({"id":"a","kind":"video"})", "missing field `label` at line 1 column 25"},
      {R"(["a","b","video"])", "invalid length 3, expected struct TimelineTrack with 4 elements at line 1 column 17"},
      {R"(["a","b","video","c","d"])", "trailing characters at line 1 column 22"},
  };
  for (const auto& c : tracks) EXPECT_EQ(read_error<TimelineTrack>(c.text), c.error) << c.text;

  // Binding values must be strings; integers, booleans and null are refused, and a negative
  // start_ms fails as a u64.
  const ErrorCase graphics[] = {
      {R"({"id":"o","kind":"opener","start_ms":0,"duration_ms":1})", "missing field `bindings` at line 1 column 55"},
      {R"({"id":"o","kind":"opener","start_ms":0,"duration_ms":1,"bindings":{"a":1}})",
       "invalid type: integer `1`, expected a string at line 1 column 72"},
      {R"({"id":"o","kind":"opener","start_ms":0,"duration_ms":1,"bindings":{"a":true}})",
       "invalid type: boolean `true`, expected a string at line 1 column 75"},
      {R"({"id":"o","kind":"opener","start_ms":0,"duration_ms":1,"bindings":{"a":null}})",
       "invalid type: null, expected a string at line 1 column 75"},
      {R"({"id":"o","kind":"opener","start_ms":-1,"duration_ms":1,"bindings":{}})",
       "invalid value: integer `-1`, expected u64 at line 1 column 39"},
      {R"(["o","opener",0,1])", "invalid length 4, expected struct TimelineGraphic with 5 elements at line 1 column 18"},
  };
  for (const auto& c : graphics) EXPECT_EQ(read_error<TimelineGraphic>(c.text), c.error) << c.text;

  // Floating point numbers are refused for u64 fields even when integral: 1e3 is reported as
  // `1000.0`.
  const ErrorCase clips[] = {
      {R"({"id":"c","start_ms":1.5,"end_ms":2})", "invalid type: floating point `1.5`, expected u64 at line 1 column 24"},
      {R"({"id":"c","start_ms":1e3,"end_ms":2})",
       "invalid type: floating point `1000.0`, expected u64 at line 1 column 24"},
      {R"(["c",0])", "invalid length 2, expected struct TimelineClip with 3 elements at line 1 column 7"},
  };
  for (const auto& c : clips) EXPECT_EQ(read_error<TimelineClip>(c.text), c.error) << c.text;

  // A layout change is two positional values.
  EXPECT_EQ(read_error<LayoutChange>("[0]"),
            "invalid length 1, expected struct LayoutChange with 2 elements at line 1 column 3");
}

// The duplicate "title" keeps its later value "c", and bindings come out sorted by key because
// they are held in a map.
TEST(TimelineElements, BindingsAreSortedAndALaterDuplicateWins) {
  auto g = read_ok<TimelineGraphic>(
      R"({"id":"o","kind":"opener","start_ms":0,"duration_ms":1,"bindings":{"title":"a","cta":"b","title":"c","prefer_screen":"true"}})");
  EXPECT_EQ(json::to_pretty(g), R"({
  "id": "o",
  "kind": "opener",
  "start_ms": 0,
  "duration_ms": 1,
  "bindings": {
    "cta": "b",
    "prefer_screen": "true",
    "title": "c"
  }
})");
  // An empty bindings object in array form is written back as an empty object.
  auto empty = read_ok<TimelineGraphic>(R"(["o","opener",0,1,{}])");
  EXPECT_EQ(json::to_compact(empty), R"({"id":"o","kind":"opener","start_ms":0,"duration_ms":1,"bindings":{}})");
}

TEST(TimelineElements, ArrayFormAndGenericValues) {
  EXPECT_EQ(read_ok<TimelineTrack>(R"(["a","b","video","c"])"), (TimelineTrack{"a", "b", "video", "c"}));

  // A clip is taken as it is; only the clip rules refuse a backwards span.
  TimelineClip backwards{"c", 9, 3};
  // No order rule is applied when reading or writing a clip; a start after the end passes through
  // unchanged.
  EXPECT_EQ(json::to_compact(json::to_value(backwards)), R"({"end_ms":3,"id":"c","start_ms":9})");
  EXPECT_EQ(json::from_value<TimelineClip>(json::to_value(backwards)), backwards);
  // Reading from an already parsed value gives a message without a line and column.
  EXPECT_EQ(test::value_error<TimelineClip>(R"(["c",1,2,3])"), "invalid length 4, expected fewer elements in array");
}

}  // namespace
}  // namespace corv::project
