// The editor protocol of a take and the take commands through the real
// program: `corvanta invoke` on small lavfi takes made by Debian's ffmpeg.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "corv/base/text.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/project/take_sidecars.hpp"
#include "../support/local_peer.hpp"
#include "take_fixture.hpp"

namespace corv::testing {
namespace {

namespace fs = std::filesystem;

// Only accepted edits raise the undo count: split makes it 1, trim 2, the asked split 3, bubble 4
// and hide 5, while scrubs and refusals leave it alone and undo brings it back to 4.
TEST_F(EditorCli, EditsUndoAndRefusalsOfOneTake) {
  // The take is made with "3" and opens as 3000 ms, the bound that the later trims, splits and
  // scrubs are checked against.
  make_media(take_, picture_and_tone("3"));
  auto view = editor(take_, "open");
  EXPECT_EQ(str(view["project"]), "Quick takes");
  EXPECT_EQ(u64(view["durationMs"]), 3000u);
  EXPECT_EQ(view["hasAudio"], json::Value(true));
  EXPECT_EQ(u64(view["undo"]), 0u);
  EXPECT_EQ(str(view["note"]), "");
  // A freshly opened take is one clip, clip-1, spanning the whole 0–3000 ms, and later clips are
  // numbered on from it.
  EXPECT_EQ(clips_of(view), R"([{"end_ms":3000,"id":"clip-1","start_ms":0}])");
  // Both the video and the audio track point at the take file itself, while the input track has an
  // empty path.
  EXPECT_EQ(json::to_compact(view["tracks"]),
            fmt::format(R"([{{"hidden":false,"id":"quick","kind":"video","label":"Quick","path":{0}}},)"
                        R"({{"hidden":false,"id":"audio","kind":"audio","label":"Audio","path":{0}}},)"
                        R"({{"hidden":false,"id":"input","kind":"input","label":"Input","path":""}}])",
                        json_text(take_.string())));
  // The sine of lavfi peaks at an eighth of full scale, all through the take;
  // spread over two channels it is 3 dB lower in each.
  const auto* peaks = view["waveform"].as_array();
  // The 480 peaks here match the 480 of the two-second take in the next test, so the count does
  // not follow the length.
  ASSERT_TRUE(peaks);
  ASSERT_EQ(peaks->size(), 480u);
  // An eighth of full scale is 0.125, and 3 dB lower is about 0.125 / 1.41 ≈ 0.088, which sits
  // inside the band of 0.08 to 0.1.
  auto near_eighth = std::ranges::count_if(*peaks, [](const json::Value& p) {
    return p.as_f64().value_or(0) > 0.08 && p.as_f64().value_or(0) < 0.1;
  });
  // Above 470 means at least 471 of the 480 peaks are in the band, so at most nine may fall
  // outside it.
  EXPECT_GT(near_eighth, 470) << json::to_compact(view["waveform"]);

  // Splitting at 1000 ends clip-1 at 1000 and starts clip-2 there, and the playhead moves to the
  // split point.
  view = editor(take_, "split", R"({"atMs":1000})");
  EXPECT_EQ(str(view["note"]), "split");
  EXPECT_EQ(u64(view["undo"]), 1u);
  EXPECT_EQ(u64(view["playheadMs"]), 1000u);

  // A refused action answers its sentence and writes nothing.
  const auto doc = read_file(project::take_sidecar_path(take_, ".editor.json"));
  const auto undo = read_file(project::take_sidecar_path(take_, ".edit-undo.json"));
  // "Get" is refused although "AUDIO" later matches the audio track, so action names are
  // case-sensitive. A second split at 1000 lands on the clip boundary left by the first split. A
  // folder gets the same sentence as a missing file. "text" is read like "instruction" and parsed
  // by the local grammar. A free-form instruction without a key stops before any request is made.
  const std::pair<std::string, std::string> refused[] = {
      {editor_args(take_, "Get", "{}"), "unknown edit action: get"},
      {editor_args(take_, "zoom", "{}"), "unknown edit action: zoom"},
      {editor_args(take_, "trim", R"({"clipId":"clip-2","startMs":2000,"endMs":1000})"),
       "a clip has to end after it starts"},
      {editor_args(take_, "trim", R"({"clipId":"clip-2","startMs":2000,"endMs":9000})"),
       "a clip cannot run past the end of the take (3000 ms)"},
      {editor_args(take_, "split", R"({"atMs":1000})"), "the playhead is not inside a clip"},
      {editor_args(take_, "trash", R"({"clipId":"clip-9"})"), "that clip is not on the timeline (clip-9)"},
      {editor_args(take_, "hide", R"({"track":"camera"})"), "that track is not on the timeline (camera)"},
      {editor_args(take_, "bubble", R"({"x":0.5})"), "move bubble needs an x and a y from 0 to 1"},
      {editor_args(take_, "add", R"({"kind":"screen","label":"Slides"})"), "a source is video, audio, or input"},
      {editor_args(take_, "ask", R"({"instruction":"   "})"), "an edit needs an instruction"},
      {editor_args(take_, "ask", R"({"text":"trim intro 5"})"), "trim needs a start and an end in milliseconds"},
      {editor_args(take_, "ask", R"({"instruction":"make it punchier"})"),
       "Set XAI_API_KEY to ask Grok. The take was not uploaded."},
      {editor_args(home_ / "takes", "get", "{}"), "that take is not on disk"},
      {editor_args(home_ / "gone.mp4", "get", "{}"), "that take is not on disk"},
  };
  // Every refusal comes back as "error: " followed by its sentence, with no view.
  for (const auto& [args, sentence] : refused) EXPECT_EQ(call("editor_take", args), "error: " + sentence) << args;
  // An instruction that opens a JSON object but never closes it fails with the parser's own
  // message, so only its beginning is checked.
  auto json_error = call("editor_take", editor_args(take_, "ask", R"({"instruction":" {\"action\": "})"));
  EXPECT_TRUE(json_error.starts_with("error: EOF while parsing")) << json_error;
  EXPECT_EQ(read_file(project::take_sidecar_path(take_, ".editor.json")), doc);
  EXPECT_EQ(read_file(project::take_sidecar_path(take_, ".edit-undo.json")), undo);
  // The payload may be left out; the action may not.
  auto bare = call("editor_take", fmt::format(R"({{"path":{},"action":"get"}})", json_text(take_.string())));
  EXPECT_TRUE(bare.starts_with("{")) << bare;
  auto no_action = call("editor_take", fmt::format(R"({{"path":{},"payload":{{}}}})", json_text(take_.string())));
  EXPECT_NE(no_action.find("missing required key action"), std::string::npos) << no_action;

  // Moving clip-2's start to 1500 leaves a gap from 1000 to 1500, and clip-1 keeps its end at
  // 1000.
  view = editor(take_, "trim", R"({"clipId":"clip-2","startMs":1500,"endMs":3000})");
  EXPECT_EQ(clips_of(view), R"([{"end_ms":1000,"id":"clip-1","start_ms":0},{"end_ms":3000,"id":"clip-2","start_ms":1500}])");
  // No key is set, yet this succeeds, so "split 0:02.5" is handled without the service: 0:02.5 is
  // 2500 ms, which cuts clip-2 (1500–3000) into 1500–2500 and a new clip-3 from 2500 to 3000.
  view = editor(take_, "ask", R"({"instruction":"split 0:02.5"})");
  EXPECT_EQ(str(view["note"]), "asked");
  EXPECT_EQ(clips_of(view), R"([{"end_ms":1000,"id":"clip-1","start_ms":0},{"end_ms":2500,"id":"clip-2","start_ms":1500},)"
                            R"({"end_ms":3000,"id":"clip-3","start_ms":2500}])");
  EXPECT_EQ(u64(view["undo"]), 3u);

  // Scrubbing moves the playhead within the take and adds no undo step.
  const std::pair<const char*, std::uint64_t> scrubs[] = {
      {R"({"atMs":99999999})", 3000}, {R"({"playheadMs":1200})", 1200}, {"{}", 0}, {R"({"at_ms":-4})", 0}};
  for (const auto& [payload, at] : scrubs) {
    view = editor(take_, "scrub", payload);
    EXPECT_EQ(u64(view["playheadMs"]), at) << payload;
    EXPECT_EQ(u64(view["undo"]), 3u);
  }

  // Out-of-range coordinates are clamped into 0 to 1, so 1.7 becomes 1.0 and -0.2 becomes 0.0, and
  // they print as decimals.
  view = editor(take_, "bubble", R"({"x":1.7,"y":-0.2})");
  EXPECT_EQ(json::to_compact(item(view["bubbles"], 0)["x"]), "1.0");
  EXPECT_EQ(json::to_compact(item(view["bubbles"], 0)["y"]), "0.0");
  // Track ids match without regard to case, so "AUDIO" hides the audio track at index 1.
  view = editor(take_, "hide", R"({"track":"AUDIO"})");
  EXPECT_EQ(item(view["tracks"], 1)["hidden"], json::Value(true));
  EXPECT_EQ(u64(view["undo"]), 5u);

  // Undo reverts only the latest step, the hide: the track is shown again and the one moved bubble
  // stays.
  view = editor(take_, "undo", "null");
  EXPECT_EQ(str(view["note"]), "undone");
  EXPECT_EQ(item(view["tracks"], 1)["hidden"], json::Value(false));
  EXPECT_EQ(view["bubbles"].as_array()->size(), 1u);
  EXPECT_EQ(u64(view["undo"]), 4u);

  // A blank project label keeps the stored one; a catalog project names it.
  view = editor(take_, "get", R"({"project":"   "})");
  EXPECT_EQ(str(view["project"]), "Quick takes");
  auto created = call("studio_catalog", R"({"action":"create_project","payload":{"name":"Launch video"}})");
  ASSERT_FALSE(created.starts_with("error:")) << created;
  view = editor(take_, "get", "{}");
  EXPECT_EQ(str(view["project"]), "Launch video");
}

TEST_F(EditorCli, WaveformSoundAndLengthOfOtherTakes) {
  make_media(take_, picture_and_tone("3"));
  auto mkv = home_ / "takes" / "take two.mkv";
  make_media(mkv, picture_and_tone("2"));
  auto silent = home_ / "takes" / "silent.mp4";
  make_media(silent, {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-c:v", "libx264"});
  auto wav = home_ / "takes" / "tone.wav";
  make_media(wav, {"-f", "lavfi", "-i", "sine=duration=1"});

  auto view = editor(mkv, "open");
  EXPECT_EQ(view["hasAudio"], json::Value(true));  // from ffprobe: no MP4 boxes
  // The two-second take may be off by up to 50 ms either way instead of matching exactly.
  EXPECT_NEAR(static_cast<double>(u64(view["durationMs"])), 2000.0, 50.0);
  EXPECT_EQ(view["waveform"].as_array()->size(), 480u);
  view = editor(silent, "open");
  EXPECT_EQ(view["hasAudio"], json::Value(false));
  EXPECT_EQ(json::to_compact(view["waveform"]), "[]");
  EXPECT_EQ(editor(wav, "open")["hasAudio"], json::Value(false));  // not a video: no ffprobe
  auto mislabelled = home_ / "takes" / "mislabelled.mp4";
  fs::copy_file(mkv, mislabelled);
  EXPECT_EQ(editor(mislabelled, "open")["hasAudio"], json::Value(true));  // no sound handler box: ffprobe asked

  // The peaks are kept beside the take: a later process does not decode again.
  auto first = editor(take_, "open")["waveform"];
  // The peaks are stored as a sidecar named after the full take file name with ".wave.json"
  // appended.
  ASSERT_TRUE(fs::exists(home_ / "takes" / "take.mp4.wave.json"));
  auto marker = home_ / "ffmpeg-ran";
  // This program touches the marker and then fails, so the marker exists only if some step ran the
  // decoder given in FFMPEG_PATH.
  auto fake = program("fake-ffmpeg", "touch " + marker.string() + "; exit 1");
  EXPECT_EQ(editor(take_, "get", "{}", {{"FFMPEG_PATH", fake.string()}})["waveform"], first);
  EXPECT_FALSE(fs::exists(marker));

  // A changed take is decoded again (here by an ffmpeg that fails: no peaks)...
  fs::last_write_time(take_, fs::last_write_time(take_) + std::chrono::seconds(5));
  // A decoder that fails yields an empty waveform, not an error from the action.
  EXPECT_EQ(json::to_compact(editor(take_, "get", "{}", {{"FFMPEG_PATH", fake.string()}})["waveform"]), "[]");
  EXPECT_TRUE(fs::exists(marker));
  // ...unless a raw sound sidecar lies beside it.
  std::ofstream(home_ / "takes" / "take.mix.pcm", std::ios::binary) << std::string("\x00\x40\x00\x00\x00\x00\x00\x80", 8);
  EXPECT_EQ(json::to_compact(editor(take_, "get", "{}", {{"FFMPEG_PATH", fake.string()}})["waveform"]), "[0.5,1.0]");

  // Only the leading "20" is compared, so any length in the two-thousands passes without an exact
  // figure.
  EXPECT_EQ(call("take_duration_ms", fmt::format(R"({{"path":{}}})", json_text(mkv.string()))).substr(0, 2), "20");
  // A path that is not on disk answers null instead of an error.
  EXPECT_EQ(call("take_duration_ms", R"({"path":"/nowhere/take.mp4"})"), "null");
}

class AiEditCli : public EditorCli {
 protected:
  void SetUp() override {
    EditorCli::SetUp();
    cert_ = home_ / "cert.pem";
    auto key = home_ / "key.pem";
    auto made = process::run({.program = "openssl",
                              .args = {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                       "-nodes", "-keyout", key.string(), "-out", cert_.string(), "-days", "1",
                                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                              .timeout = std::chrono::seconds(30)});
    // When the run itself fails, the error comes from the result; when openssl exits badly, its
    // stderr is shown instead.
    ASSERT_TRUE(made && made->success()) << (made ? made->err : made.error());
    answer_ = home_ / "answer.json";
    record_ = home_ / "requests.jsonl";
    std::ofstream(record_) << "";
    auto peer = LocalPeer::start({"node", std::string(CORV_PEERS_DIR) + "/ai-peer.js", "--cert", cert_.string(),
                                  "--key", key.string(), "--record", record_.string(), "--answer", answer_.string()});
    ASSERT_TRUE(peer) << peer.error();
    peer_.emplace(std::move(*peer));
    endpoint_ = "https://127.0.0.1:" + peer_->first_line().substr(peer_->first_line().find(' ') + 1) +
                "/v1/chat/completions";
    make_media(take_, picture_and_tone("3"));
  }
  void answer_with(std::string_view content) {
    // The content is wrapped as choices[0].message.content, the shape of a chat completion reply.
    std::ofstream(answer_, std::ios::trunc) << json::to_compact(json::Value(json::Value::Object{
        {"choices", json::Value::Array{json::Value(json::Value::Object{
                        {"message", json::Value(json::Value::Object{{"content", content}})}})}}}));
  }
  std::string ask(std::string_view instruction, Env extra) {
    // Adding the endpoint to each call sends every question to the local peer and never outside.
    extra.emplace_back("CORVANTA_AI_ENDPOINT", endpoint_);
    return call("editor_take",
                editor_args(take_, "ask", fmt::format(R"({{"instruction":{}}})", json_text(instruction))),
                std::move(extra));
  }
  // The peer writes one JSON object per line, and a line that does not parse becomes a default
  // Value.
  std::vector<json::Value> requests() {
    std::vector<json::Value> out;
    auto text = read_file(record_).value_or("");
    std::size_t at = 0;
    while (at < text.size()) {
      auto end = text.find('\n', at);
      out.push_back(json::parse(text.substr(at, end - at)).value_or(json::Value()));
      at = end + 1;
    }
    return out;
  }

  fs::path cert_, answer_, record_;
  std::string endpoint_;
  std::optional<LocalPeer> peer_;
};

TEST_F(AiEditCli, AnInstructionBeyondTheGrammarAsksTheService) {
  // The reply is wrapped in a markdown fence and is still accepted as an edit.
  answer_with("```json\n{\"action\":\"split\",\"atMs\":1500}\n```");
  // The spaces around the instruction reach the request unchanged, as the body below shows after
  // "Instruction:".
  auto out = ask("  tighten the start ", {{"XAI_API_KEY", "sk-test-123"}, {"CORVANTA_CA_FILE", cert_.string()}});
  auto view = json::parse(out);
  ASSERT_TRUE(view) << out;
  EXPECT_EQ(str((*view)["note"]), "asked");
  EXPECT_EQ(clips_of(*view),
            R"([{"end_ms":1500,"id":"clip-1","start_ms":0},{"end_ms":3000,"id":"clip-2","start_ms":1500}])");

  auto seen = requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(str(seen[0]["method"]), "POST");
  EXPECT_EQ(str(seen[0]["path"]), "/v1/chat/completions");
  EXPECT_EQ(str(seen[0]["headers"]["authorization"]), "Bearer sk-test-123");
  EXPECT_EQ(str(seen[0]["headers"]["content-type"]), "application/json");
  // The user message describes the take as its duration, each track as id:kind:label, and each
  // clip as id start-end.
  EXPECT_EQ(str(seen[0]["body"]),
            R"({"messages":[{"content":"Return one JSON object and no markdown. action is trim, split, hide, show, )"
            R"(add, trash, bubble, or captions. Fields you may set: clipId, startMs, endMs, atMs, track, kind, label, )"
            R"(source, x, y. Do not invent transcript words. Do not ask to delete a file.","role":"system"},)"
            R"({"content":"duration 3000 ms. tracks quick:video:Quick, audio:audio:Audio, input:input:Input. )"
            R"(clips clip-1 0-3000.\nInstruction:   tighten the start ","role":"user"}],"model":"grok-build-0.1",)"
            R"("temperature":0})");

  // The key is in no file the studio wrote.
  for (const auto& entry : fs::recursive_directory_iterator(home_)) {
    // The record is skipped because the peer wrote the header there; every other file under home,
    // sidecars included, must not hold the key.
    if (!entry.is_regular_file() || entry.path() == record_) continue;
    EXPECT_EQ(read_file(entry.path()).value_or("").find("sk-test-123"), std::string::npos) << entry.path();
  }
}

TEST_F(AiEditCli, EveryFailureIsASentenceAndChangesNothing) {
  // This reply would be a valid split, so a case that still fails shows the failure came before
  // any reply was read.
  answer_with(R"({"action":"split","atMs":1500})");
  const Env trusted{{"XAI_API_KEY", "sk-test"}, {"CORVANTA_CA_FILE", cert_.string()}};
  struct Case {
    Env env;
    // Cases that leave the answer empty keep the reply from the previous case.
    std::string answer;  // empty: keep the last one
    std::string sentence;
  } cases[] = {
      {{{"XAI_API_KEY", "   "}, {"CORVANTA_CA_FILE", cert_.string()}}, "",
       "Set XAI_API_KEY to ask Grok. The take was not uploaded."},
      {{{"XAI_API_KEY", "sk-test"}}, "", "Grok did not answer. The take was not uploaded."},  // certificate not trusted
      {trusted, R"({"error":"Incorrect API key provided"})", "Grok did not return an edit. The take was not uploaded."},
      {trusted, "<html>Bad gateway</html>", "Grok did not return JSON. The take was not uploaded."},
      {trusted, R"({"choices":[{"message":{"content":"Sure! {\"action\":\"split\"}"}}]})",
       "Grok did not return an edit. The take was not uploaded."},
      {trusted, R"({"choices":[{"message":{"content":"{\"action\":\"zoom\"}"}}]})", "unknown edit action: zoom"},
  };
  for (auto& c : cases) {
    if (!c.answer.empty()) std::ofstream(answer_, std::ios::trunc) << c.answer;
    EXPECT_EQ(ask("make it punchier", c.env), "error: " + c.sentence) << c.answer;
  }
  // No case got as far as an edit, so the undo sidecar was never made.
  EXPECT_FALSE(fs::exists(project::take_sidecar_path(take_, ".edit-undo.json")));
  // Only the four trusted cases reached the peer.
  EXPECT_EQ(requests().size(), 4u);  // the blank key and the untrusted peer sent nothing it could read
}

}  // namespace
}  // namespace corv::testing
