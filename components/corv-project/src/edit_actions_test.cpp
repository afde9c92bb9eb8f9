/*
 * Tests for apply_edit_action, which changes a Timeline and an EditorDoc, and for the word grammar
 * of read_instruction and instruction_time. Every case starts from the same ten-second, two-clip
 * timeline. Each refusal must come back with its exact message. The ExportCuts fixture checks when
 * editor_export_cuts warns that bubble and caption work will not reach the exported file, using
 * real sidecar files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "corv/project/edit_actions.hpp"
#include "corv/project/edit_instructions.hpp"
#include "corv/project/take_sidecars.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

namespace fs = std::filesystem;

// Ten seconds split at 6000 ms into clip-1 and clip-2. There are three tracks, with ids video, mic
// and input. The mic track has kind "microphone" and label "Audio", so the tests can tell a match
// on label apart from a match on id or kind.
Timeline two_clips() {
  Timeline t;
  t.duration_ms = 10000;
  t.tracks = {{"video", "Video", "video", "/t.mp4"}, {"mic", "Audio", "microphone", "/m.wav"},
              {"input", "Input", "input", ""}};
  t.clips = {{"clip-1", 0, 6000}, {"clip-2", 6000, 10000}};
  return t;
}

// A string that fails to parse is reported as a test failure, but it is still passed on as an
// empty json::Value, so the refusal it produces can be checked too.
std::expected<void, std::string> apply(Timeline& t, EditorDoc& d, std::string_view action) {
  auto v = json::parse(action);
  EXPECT_TRUE(v) << action;
  return apply_edit_action(t, d, v ? *v : json::Value());
}

// Each case pairs an action with the exact error text. Action names are trimmed and lowercased
// before lookup, and an action that is missing or not a string reads as the empty name.
TEST(EditActions, RefusalsChangeNothingTheCallerKeeps) {
  struct Case {
    const char* action;
    const char* error;
  } cases[] = {
      {R"({"action":"zoom"})", "unknown edit action: zoom"},
      {R"({"action":" ZOOM "})", "unknown edit action: zoom"},
      {R"({})", "unknown edit action: "},
      {R"({"action":7})", "unknown edit action: "},
      {R"({"action":"trim","startMs":"0","endMs":4000})", "trim needs a start"},
      {R"({"action":"trim","startMs":0})", "trim needs an end"},
      {R"({"action":"trim","start_ms":1000,"end_ms":500})", "a clip has to end after it starts"},
      {R"({"action":"trim","startMs":0,"endMs":12000})", "a clip cannot run past the end of the take (10000 ms)"},
      {R"({"action":"trim","startMs":0,"endMs":100,"clipId":"clip-9"})", "that clip is not on the timeline (clip-9)"},
      {R"({"action":"split"})", "split needs a time in milliseconds"},
      {R"({"action":"split","atMs":6000})", "the playhead is not inside a clip"},
      {R"({"action":"split","at_ms":0})", "the playhead is not inside a clip"},
      {R"({"action":"hide","track":"  "})", "name the track"},
      {R"({"action":"show","id":" Camera "})", "that track is not on the timeline (Camera)"},
      {R"({"action":"add","kind":"screen","label":"Slides"})", "a source is video, audio, or input"},
      {R"({"action":"add","kind":"video","label":" "})", "a source needs a label"},
      {R"({"action":"add","kind":"video","label":"Slides"})", "a source needs a path"},
      {R"({"action":"add","kind":"video","label":"Slides","source":" \t"})", "a source needs a path"},
      {R"({"action":"add","kind":"audio","label":"Mic","path":""})", "a source needs a path"},
      {R"({"action":"trash","clipId":"nope"})", "that clip is not on the timeline (nope)"},
      {R"({"action":"bubble","x":0.5})", "move bubble needs an x and a y from 0 to 1"},
      {R"({"action":"bubble","x":0.5,"y":null})", "move bubble needs an x and a y from 0 to 1"},
  };
  // A fresh timeline and document are built for every case, so one refusal can never hide a change
  // made by an earlier one.
  for (const auto& c : cases) {
    Timeline t = two_clips();
    EditorDoc d;
    auto r = apply(t, d, c.action);
    ASSERT_FALSE(r) << c.action;
    EXPECT_EQ(r.error(), c.error) << c.action;
  }
  // One clip left: trash refuses whatever the id.
  Timeline one = two_clips();
  // With clip-2 gone only clip-1 remains, so the one-clip rule must refuse before the unknown id
  // is looked up.
  one.clips.pop_back();
  EditorDoc d;
  EXPECT_EQ(apply(one, d, R"({"action":"trash","clipId":"missing"})").error(), "the edit needs at least one clip");
}

// Trim accepts the camelCase and snake_case spellings of its keys, and "clipId" or "id" for the
// clip. With no id it changes the first clip.
TEST(EditActions, TrimAndSplit) {
  Timeline t = two_clips();
  EditorDoc d;
  ASSERT_TRUE(apply(t, d, R"({"action":" TRIM ","startMs":0,"endMs":4000})"));
  EXPECT_EQ(t.clips.front(), (TimelineClip{"clip-1", 0, 4000}));
  // -5 is clamped to 0 and 1500.9 is cut down to 1500, so fractions are dropped and not rounded.
  ASSERT_TRUE(apply(t, d, R"({"action":"trim","startMs":-5,"endMs":1500.9,"clipId":"clip-1"})"));
  EXPECT_EQ(t.clips.front(), (TimelineClip{"clip-1", 0, 1500}));
  // After trimming clip-1, the test expects the timeline's trim end to follow that clip's new end.
  EXPECT_EQ(t.trim_end_ms, 1500u);
  ASSERT_TRUE(apply(t, d, R"({"action":"trim","start_ms":6500,"endMs":9000,"id":"clip-2"})"));
  EXPECT_EQ(t.clips.back(), (TimelineClip{"clip-2", 6500, 9000}));

  Timeline whole;
  whole.duration_ms = 10000;
  whole.clips = {{"clip-1", 0, 10000}};
  // Splitting at 4000 ends clip-1 at 4000 and starts clip-2 there. It also moves the playhead to
  // the cut and sets the trim range to the first half.
  ASSERT_TRUE(apply(whole, d, R"({"action":"split","atMs":4000})"));
  EXPECT_EQ(whole.clips, (std::vector<TimelineClip>{{"clip-1", 0, 4000}, {"clip-2", 4000, 10000}}));
  EXPECT_EQ(d.playhead_ms, 4000u);
  EXPECT_EQ(whole.trim_start_ms, 0u);
  EXPECT_EQ(whole.trim_end_ms, 4000u);

  // A trashed clip's id stays taken.
  Timeline t2 = two_clips();
  EditorDoc d2;
  // The trashed clip is kept in d2.removed, so the next split skips clip-2 and gives its new half
  // the id clip-3.
  ASSERT_TRUE(apply(t2, d2, R"({"action":"trash","clipId":"clip-2"})"));
  EXPECT_EQ(d2.removed, (std::vector<TimelineClip>{{"clip-2", 6000, 10000}}));
  ASSERT_TRUE(apply(t2, d2, R"({"action":"split","atMs":3000})"));
  EXPECT_EQ(t2.clips.back().id, "clip-3");
}

TEST(EditActions, TracksSourcesBubbleAndCaptions) {
  Timeline t = two_clips();
  EditorDoc d;
  // "AUDIO" matches the mic track by its label "Audio", whatever the case. Hiding it again by its
  // id leaves only one "mic" entry.
  ASSERT_TRUE(apply(t, d, R"({"action":"hide","track":"AUDIO"})"));
  ASSERT_TRUE(apply(t, d, R"({"action":"hide","id":"mic"})"));
  EXPECT_EQ(d.hidden, std::vector<std::string>{"mic"});
  // Showing a track that is not hidden still succeeds. Showing "Audio" by its label then empties
  // the hidden list.
  ASSERT_TRUE(apply(t, d, R"({"action":"show","track":"video"})"));
  ASSERT_TRUE(apply(t, d, R"({"action":"show","track":"Audio"})"));
  EXPECT_TRUE(d.hidden.empty());

  // The kind " Video " is trimmed and lowercased. The new track gets the id src-4 because three
  // tracks already exist.
  ASSERT_TRUE(apply(t, d, R"({"action":"add","kind":" Video ","label":"Slides","path":"/s.mp4"})"));
  EXPECT_EQ(t.tracks.back(), (TimelineTrack{"src-4", "Slides", "video", "/s.mp4"}));

  // With no bubble yet, one is made over the whole duration. x 1.7 and y -0.2 are clamped into the
  // 0 to 1 range, and every other field keeps its default.
  ASSERT_TRUE(apply(t, d, R"({"action":"bubble","x":1.7,"y":-0.2})"));
  ASSERT_EQ(t.bubbles.size(), 1u);
  EXPECT_EQ(t.bubbles[0], (BubbleSegment{"bubble-1", 0, 10000, 1.0, 0.0, 0.22, "widescreen", false, false, false,
                                         ShapeLook{}}));
  // The bubble is split by hand into 0–5000 and 5000–10000. The playhead at 7000 then picks the
  // second segment, which is the only one that moves.
  t.bubbles.push_back(t.bubbles[0]);
  t.bubbles[0].end_ms = 5000;
  t.bubbles[1].id = "bubble-2";
  t.bubbles[1].start_ms = 5000;
  d.playhead_ms = 7000;
  ASSERT_TRUE(apply(t, d, R"({"action":"bubble","x":0.25,"y":1})"));
  EXPECT_EQ(t.bubbles[1].x, 0.25);
  EXPECT_EQ(t.bubbles[0].x, 1.0);
  d.playhead_ms = 20000;  // outside every segment: the first one moves
  ASSERT_TRUE(apply(t, d, R"({"action":"bubble","x":0,"y":0})"));
  EXPECT_EQ(t.bubbles[0].x, 0.0);

  // Captions come from transcript cues, so an empty transcript adds no graphics and still
  // succeeds.
  ASSERT_TRUE(apply(t, d, R"({"action":"captions"})"));
  EXPECT_TRUE(t.graphics.empty());  // no cues yet
  // Each cue is given as start, end and text. The cue 1000–1000 and the backward cue 2000–1500
  // still get a caption, each lasting 1 ms.
  t.transcript = {"ready", "", {{0, 1000, "one"}, {1000, 1000, "two"}, {2000, 1500, "three"}}};
  ASSERT_TRUE(apply(t, d, R"({"action":"captions"})"));
  ASSERT_EQ(t.graphics.size(), 3u);
  EXPECT_EQ(t.graphics[0], (TimelineGraphic{"caption-1", "caption", 0, 1000, {{"text", "one"}}}));
  EXPECT_EQ(t.graphics[1].duration_ms, 1u);
  EXPECT_EQ(t.graphics[2].duration_ms, 1u);
  // A second captions action leaves the count at three, so captions are replaced and not appended.
  ASSERT_TRUE(apply(t, d, R"({"action":"captions"})"));
  EXPECT_EQ(t.graphics.size(), 3u);
}

class ExportCuts : public test::TempFolderTest {};

// With only the take file present there are no edits to warn about. Moving the bubble and saving
// the editor state brings the warning. Writing the same timeline as the take's own sidecar makes
// the warning go away again.
TEST_F(ExportCuts, NotesBubbleOrCaptionChangesOnlyTheEditorHolds) {
  fs::create_directories(dir_);
  auto take = dir_ / "demo.mp4";
  std::ofstream(take) << "media";
  EXPECT_EQ(editor_export_cuts(take, 5000), std::nullopt);

  auto state = load_editor_state(take, 5000);
  ASSERT_TRUE(apply_edit_action(state.timeline, state.doc, *json::parse(R"({"action":"bubble","x":0.1,"y":0.2})")));
  ASSERT_TRUE(save_editor_state(take, state.timeline, state.doc));
  EXPECT_EQ(editor_export_cuts(take, 5000),
            "Export writes the clip cuts only. Camera-bubble placement and captions stay on the Editor tracks and "
            "are not burned into the file.");
  Timeline stored = state.timeline;
  ASSERT_TRUE(write_take_timeline(take, stored));
  EXPECT_EQ(editor_export_cuts(take, 5000), std::nullopt);
}

// Plain digits are milliseconds. m:ss and h:mm:ss take fractional seconds, and each field must
// stay under 60. Only a minutes or hours field may carry a leading '+'. 0.0005 s is 0.5 ms and
// rounds up to 1, and one more than the largest uint64 fails to read.
TEST(Instructions, TimeWords) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"1500", 1500},
      {" 1:05 ", 65000},
      {"0:01.25", 1250},
      {"1:02:03.5", 3723500},
      {"+1:00", 60000},
      {"0:00.0005", 1},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"1:60", std::nullopt},
      {"1:60:00", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"5s", std::nullopt},
      {"1::2", std::nullopt},
      {":30", std::nullopt},
      {"1:2:3:4", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [word, ms] : cases) EXPECT_EQ(instruction_time(word), ms) << word;
}

// Each case expects either the compact JSON edit, whose keys come out sorted, or the error text.
// Input a fixed command cannot read gives the needs-model text.
TEST(Instructions, Grammar) {
  struct Case {
    const char* instruction;
    const char* edit_or_error;
  } cases[] = {
      {"trim 0:02 0:09.5", R"({"action":"trim","clipId":"","endMs":9500,"startMs":2000})"},
      {"TRIM clip-2 1000 4000", R"({"action":"trim","clipId":"clip-2","endMs":4000,"startMs":1000})"},
      {"trim intro 5", "trim needs a start and an end in milliseconds"},
      {"Hide Microphone Track", R"({"action":"hide","track":"Microphone Track"})"},
      {"show", "name the track"},
      {"split at 1:30", R"({"action":"split","atMs":90000})"},
      {"split 1000 at 2000 now", R"({"action":"split","atMs":2000})"},
      {"split here", "split needs a time in milliseconds"},
      {"move bubble to 0.2 0.8", R"({"action":"bubble","x":0.2,"y":0.8})"},
      {"move Bubble to inf 1", R"({"action":"bubble","x":null,"y":1.0})"},
      {"move bubble left", "move bubble needs an x and a y from 0 to 1"},
      {"move the camera left", "needs a model"},
      {"trash clip-2 please", R"({"action":"trash","clipId":"clip-2"})"},
      {"trash", "name the clip"},
      {"add Captions", R"({"action":"captions"})"},
      {"add video", "add needs a kind and a label"},
      {"add", "add needs a kind and a label"},
      {"add video Slides /a b.mp4", R"({"action":"add","kind":"video","label":"Slides","source":"/a b.mp4"})"},
      {"make it punchier", "needs a model"},
  };
  for (const auto& c : cases) {
    auto r = read_instruction(c.instruction);
    EXPECT_EQ(r ? json::to_compact(*r) : r.error(), c.edit_or_error) << c.instruction;
  }
}

}  // namespace
}  // namespace corv::project
