/*
 * Tests the editor view JSON and the AI edit helpers. The first test builds a small timeline and
 * document, pushes one undo snapshot, and compares the whole compact JSON. The AI tests fix the
 * summary text and the request body. They then run a table of raw answer bodies through
 * ai_edit_from_answer, checking which are accepted as an edit and which error text each rejected
 * body gets.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "corv/project/editor_ai.hpp"
#include "corv/project/editor_view.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

namespace fs = std::filesystem;

// The fixture supplies dir_, the temporary folder that holds the take and its undo snapshots.
class EditorView : public test::TempFolderTest {};

TEST_F(EditorView, ShowsTheTimelineAsTheEditorHoldsIt) {
  fs::create_directories(dir_);
  auto take = dir_ / "take.mp4";
  Timeline t;
  t.duration_ms = 5000;
  t.tracks = {{"video", "Video", "video", "/v.mp4"}, {"mic", "Mic", "microphone", "/m.wav"}};
  t.clips = {{"clip-1", 0, 5000}};
  // Two graphics whose kinds differ only in case, so the captions count below shows that the match
  // is exact.
  t.graphics = {{"caption-1", "caption", 0, 10, {}}, {"c2", "Caption", 0, 10, {}}};
  EditorDoc d;
  d.project = "Quick takes";
  d.playhead_ms = 1200;
  // "gone" names no track; it must not add a track or change the mic's hidden flag.
  d.hidden = {"mic", "gone"};
  d.removed = {{"clip-2", 1, 2}};
  // One snapshot pushed here is what makes the view report "undo":1.
  ASSERT_TRUE(push_undo_snapshot(take, t, d));

  // 0.091f has to come out as 0.091 and not its longer double expansion, and 1.0f as 1.0.
  auto view = build_editor_view(take, t, d, "undone", {0.091f, 1.0f});
  EXPECT_EQ(json::to_compact(view),
            R"({"bubbles":[],"captionNote":"Captions stay empty until this take has a transcript.","captions":1,)"
            R"("clips":[{"end_ms":5000,"id":"clip-1","start_ms":0}],"durationMs":5000,"note":"undone",)"
            R"("path":")" + take.string() + R"(","playheadMs":1200,"project":"Quick takes",)"
            R"("removed":[{"end_ms":2,"id":"clip-2","start_ms":1}],)"
            R"("tracks":[{"hidden":false,"id":"video","kind":"video","label":"Video","path":"/v.mp4"},)"
            R"({"hidden":true,"id":"mic","kind":"microphone","label":"Mic","path":"/m.wav"}],)"
            R"("undo":1,"waveform":[0.091,1.0]})");
  // A transcript with one cue must clear captionNote to an empty string.
  t.transcript = {"ready", "", {{0, 1, "hi"}}};
  EXPECT_EQ(build_editor_view(take, t, d, "", {})["captionNote"], json::Value(""));
}

TEST(EditorAi, SummaryAndRequestBody) {
  Timeline t;
  t.duration_ms = 5000;
  t.tracks = {{"mic", "Mic", "audio", ""}, {"screen", "Screen", "video", ""}};
  t.clips = {{"clip-1", 0, 5000}};
  EXPECT_EQ(editor_summary(t), "duration 5000 ms. tracks mic:audio:Mic, screen:video:Screen. clips clip-1 0-5000.");
  // An empty timeline still keeps every label, with empty lists after "tracks" and "clips".
  EXPECT_EQ(editor_summary(Timeline{}), "duration 0 ms. tracks . clips .");
  // The instruction's quotes come back escaped, and the summary and the instruction are joined by
  // a newline in the user message.
  EXPECT_EQ(ai_edit_request_body("cut \"the\" intro", "duration 0 ms. tracks . clips ."),
            R"({"messages":[{"content":"Return one JSON object and no markdown. action is trim, split, hide, show, )"
            R"(add, trash, bubble, or captions. Fields you may set: clipId, startMs, endMs, atMs, track, kind, label, )"
            R"(source, x, y. Do not invent transcript words. Do not ask to delete a file.","role":"system"},)"
            R"({"content":"duration 0 ms. tracks . clips .\nInstruction: cut \"the\" intro","role":"user"}],)"
            R"("model":"grok-build-0.1","temperature":0})");
}

TEST(EditorAi, TheEditInsideTheAnswer) {
  auto answer = [](std::string_view content) {
    return json::to_compact(json::Value(json::Value::Object{
        {"choices", json::Value::Array{json::Value(json::Value::Object{
                        {"message", json::Value(json::Value::Object{{"content", content}})}})}}}));
  };
  // Each pair is a raw body and either the compact edit or the error text. A lower-case json fence
  // around a single object is peeled off, even when nested. A bare number passes through.
  // Upper-case JSON fences, prose before the object, two objects, non-string content and an error
  // body all give the no-edit message. A body that is not JSON at all gets its own message.
  const std::pair<std::string, std::string> cases[] = {
      {answer("```json\n{\"action\":\"split\",\"atMs\":1500}\n```"), R"({"action":"split","atMs":1500})"},
      {answer(" {\"action\":\"split\",\"atMs\":1500} "), R"({"action":"split","atMs":1500})"},
      {answer("```json```json{\"action\":\"trash\"}``````"), R"({"action":"trash"})"},
      {answer("```\n```json{\"action\":\"trash\"}```"), "Grok did not return an edit. The take was not uploaded."},
      {answer("42"), "42"},
      {answer("```JSON\n{\"action\":\"split\"}\n```"), "Grok did not return an edit. The take was not uploaded."},
      {answer("Sure! {\"action\":\"split\"}"), "Grok did not return an edit. The take was not uploaded."},
      {answer("{\"action\":\"split\"} {\"action\":\"trim\"}"), "Grok did not return an edit. The take was not uploaded."},
      {R"({"error":"Incorrect API key provided"})", "Grok did not return an edit. The take was not uploaded."},
      {R"({"choices":[{"message":{"content":7}}]})", "Grok did not return an edit. The take was not uploaded."},
      {"<html>Bad gateway</html>", "Grok did not return JSON. The take was not uploaded."},
  };
  for (const auto& [body, edit] : cases) {
    auto r = ai_edit_from_answer(body);
    // The body is streamed on failure so the failing case can be seen.
    EXPECT_EQ(r ? json::to_compact(*r) : r.error(), edit) << body;
  }
}

}  // namespace
}  // namespace corv::project
