/*
 * Tests for the editor's files beside a take: their names, the JSON forms of the document and undo
 * snapshots, how damaged files are kept, the twenty-step undo stack, and how the working timeline
 * is built. They also cover undo with the transcript kept, transcript sync that creates no files
 * for takes never opened, one lock per take whatever its spelling, and the peak cache limit. The
 * EditorDocs fixture makes a small take file in a temporary folder for each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "corv/base/fs.hpp"
#include "corv/project/editor.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/project/timeline_builders.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

namespace fs = std::filesystem;

// The take's extension is replaced, and only the last one: "demo.final.mp4" becomes
// "demo.final.editor.json". A path with no file name falls back to "take".
TEST(EditorFiles, NamesBesideTheTake) {
  EXPECT_EQ(editor_doc_path("/t/clip.mov"), "/t/clip.editor.json");
  EXPECT_EQ(undo_file_path("/t/clip.mov"), "/t/clip.edit-undo.json");
  EXPECT_EQ(editor_doc_path("/t/demo.final.mp4"), "/t/demo.final.editor.json");
  EXPECT_EQ(undo_file_path("/"), "/take.edit-undo.json");
}

// Default fields are written out in full. A key given twice makes the document unreadable.
TEST(EditorFiles, DocumentForms) {
  EXPECT_EQ(json::from_text<EditorDoc>("{}"), EditorDoc{});
  EXPECT_EQ(json::to_compact(EditorDoc{}), R"({"project":"","hidden":[],"removed":[],"playhead_ms":0,"timeline":null})");
  EXPECT_FALSE(json::from_text<EditorDoc>(R"({"project":"a","project":"b"})"));
  // A snapshot needs both keys; the array form is accepted.
  EXPECT_FALSE(json::from_text<UndoSnap>(R"({"timeline":{"tracks":[],"graphics":[],"duration_ms":0}})"));
  EXPECT_TRUE(json::from_text<UndoSnap>(R"([{"tracks":[],"graphics":[],"duration_ms":0},{}])"));
}

class EditorDocs : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    fs::create_directories(dir_);
    take_ = dir_ / "take.mp4";
    std::ofstream(take_) << "media";
  }
  void write(const fs::path& file, std::string_view bytes) { std::ofstream(file, std::ios::binary) << bytes; }
  // Builds the same timeline load_editor_state builds for a take with no stored files, so
  // durations can tell snapshots apart.
  Timeline timeline_of(std::uint64_t duration) {
    Timeline t = quick_timeline(take_.string(), duration, no_local_transcriber());
    return t;
  }
  fs::path take_;
};

// The empty, truncated, duplicate-key and negative-playhead documents all read as defaults. Only
// the last bytes written remain on disk for the damaged copy.
TEST_F(EditorDocs, UnreadableFilesReadAsEmptyAndAreKeptWhenReplaced) {
  for (const char* bytes : {"", "{", R"({"project":"a","project":"b"})", R"({"playhead_ms":-1})"}) {
    write(editor_doc_path(take_), bytes);
    EXPECT_EQ(read_editor_doc(take_), EditorDoc{}) << bytes;
  }
  write(undo_file_path(take_), R"([{"timeline":{"tracks":[],"graphics":[],"duration_ms":0}}])");
  EXPECT_TRUE(read_undo_stack(take_).empty());

  // The next save keeps the damaged bytes beside the files.
  ASSERT_TRUE(save_editor_state(take_, timeline_of(1000), EditorDoc{}));
  ASSERT_TRUE(push_undo_snapshot(take_, timeline_of(1000), EditorDoc{}));
  EXPECT_EQ(read_file(dir_ / "take.editor.json.damaged"), R"({"playhead_ms":-1})");
  EXPECT_EQ(read_file(dir_ / "take.edit-undo.json.damaged"),
            R"([{"timeline":{"tracks":[],"graphics":[],"duration_ms":0}}])");
  EXPECT_EQ(read_editor_doc(take_).timeline, timeline_of(1000));
  EXPECT_EQ(read_undo_stack(take_).size(), 1u);
}

// 21 pushes keep durations 2 through 21, so the oldest one goes first.
TEST_F(EditorDocs, TheStackKeepsTheNewestTwenty) {
  for (std::uint64_t i = 1; i <= 21; ++i) ASSERT_TRUE(push_undo_snapshot(take_, timeline_of(i), EditorDoc{}));
  auto stack = read_undo_stack(take_);
  ASSERT_EQ(stack.size(), 20u);
  EXPECT_EQ(stack.front().timeline.duration_ms, 2u);
  EXPECT_EQ(stack.back().timeline.duration_ms, 21u);

  // A stack made longer by hand loses one per push.
  stack.insert(stack.end(), 5, stack.back());
  // The hand-made stack of 25 is written directly. A push adds one and drops one, so it stays at
  // 25.
  ASSERT_TRUE(write_undo_stack(take_, stack));
  ASSERT_TRUE(push_undo_snapshot(take_, timeline_of(99), EditorDoc{}));
  EXPECT_EQ(read_undo_stack(take_).size(), 25u);
}

TEST_F(EditorDocs, WorkingStateCompletesTheStoredTimeline) {
  // First open: the quick timeline with "audio" and "input" added.
  auto fresh = load_editor_state(take_, 60000).timeline;
  auto expected = timeline_of(60000);
  expected.tracks.push_back({"audio", "Audio", "audio", take_.string()});
  expected.tracks.push_back({"input", "Input", "input", ""});
  EXPECT_EQ(fresh, expected);
  EXPECT_FALSE(fs::exists(editor_doc_path(take_)));

  // The sidecar is used when there is no stored document.
  Timeline sidecar;
  // The sidecar has a microphone track but no video or audio track, and one empty clip. This
  // exercises both track filling and clip repair.
  sidecar.tracks = {{"mic", "Mic", "microphone", "/m.wav"}};
  sidecar.clips = {{"a", 5, 5}};
  sidecar.trim_start_ms = 5;
  sidecar.trim_end_ms = 5;
  ASSERT_TRUE(write_take_timeline(take_, sidecar));
  auto from_sidecar = load_editor_state(take_, 0).timeline;
  EXPECT_EQ(from_sidecar.clips, sidecar.clips);  // no usable clip, but no length to replace it with
  EXPECT_EQ(from_sidecar.tracks,
            (std::vector<TimelineTrack>{{"video", "Video", "video", take_.string()},
                                        {"mic", "Mic", "microphone", "/m.wav"},
                                        {"audio", "Audio", "audio", take_.string()},
                                        {"input", "Input", "input", ""}}));
  // Now a length is known, so the empty clip is replaced by one full clip and the trim range is
  // reset.
  auto with_length = load_editor_state(take_, 8000).timeline;
  EXPECT_EQ(with_length.clips, (std::vector<TimelineClip>{{"clip-1", 0, 8000}}));
  EXPECT_EQ(with_length.trim_start_ms, 0u);
  EXPECT_EQ(with_length.trim_end_ms, 8000u);

  // The stored document wins; a length fills a document without clips.
  EditorDoc doc;
  doc.playhead_ms = 7;
  doc.timeline = Timeline{};
  ASSERT_TRUE(write_editor_doc(take_, doc));
  // The stored document's empty timeline is used, not the sidecar. It gets the length and one
  // clip, and the three standard tracks are added.
  auto state = load_editor_state(take_, 95000);
  EXPECT_EQ(state.timeline.duration_ms, 95000u);
  EXPECT_EQ(state.timeline.clips, (std::vector<TimelineClip>{{"clip-1", 0, 95000}}));
  EXPECT_EQ(state.timeline.tracks.size(), 3u);
  EXPECT_EQ(state.doc, doc);
}

TEST_F(EditorDocs, UndoRestoresTheNewestStepButNotTheTranscript) {
  // Neither a missing undo file nor an empty one may create the editor document.
  EXPECT_EQ(undo_last_edit(take_).error(), "nothing to undo");
  EXPECT_FALSE(fs::exists(editor_doc_path(take_)));
  write(undo_file_path(take_), "[]");
  EXPECT_EQ(undo_last_edit(take_).error(), "nothing to undo");

  auto before = timeline_of(1000);
  EditorDoc before_doc;
  before_doc.playhead_ms = 10;
  ASSERT_TRUE(push_undo_snapshot(take_, before, before_doc));
  auto after = before;
  after.clips = {{"clip-1", 0, 500}};
  ASSERT_TRUE(save_editor_state(take_, after, EditorDoc{}));

  const TranscriptStatus words{"ready", "", {{0, 400, "hello"}}};
  // Sync also reaches the snapshot, so the pushed "before" timeline now carries the transcript.
  ASSERT_TRUE(sync_editor_transcript(take_, words));
  EXPECT_EQ(read_undo_stack(take_).front().timeline.transcript, words);

  // A save that fails keeps the step.
  fs::remove(editor_doc_path(take_));
  // A directory in place of the document makes the save fail. The test expects undo to fail and
  // the stack to keep its step.
  fs::create_directory(editor_doc_path(take_));
  EXPECT_FALSE(undo_last_edit(take_));
  EXPECT_EQ(read_undo_stack(take_).size(), 1u);
  fs::remove(editor_doc_path(take_));
  ASSERT_TRUE(save_editor_state(take_, after, EditorDoc{}));
  ASSERT_TRUE(sync_editor_transcript(take_, words));

  // The restored timeline is the "before" timeline with the synced transcript, and the restored
  // document is the one pushed with it.
  auto undone = undo_last_edit(take_);
  ASSERT_TRUE(undone) << undone.error();
  auto restored = before;
  restored.transcript = words;
  EXPECT_EQ(undone->timeline, restored);
  EXPECT_EQ(undone->doc, before_doc);
  EXPECT_EQ(read_editor_doc(take_).timeline, restored);
  EXPECT_TRUE(read_undo_stack(take_).empty());
}

TEST_F(EditorDocs, TranscriptSyncLeavesTakesNeverOpenedAlone) {
  const TranscriptStatus words{"ready", "", {{0, 400, "hello"}}};
  // The take was never opened, so sync returns without making either file.
  ASSERT_TRUE(sync_editor_transcript(take_, words));
  EXPECT_FALSE(fs::exists(editor_doc_path(take_)));
  EXPECT_FALSE(fs::exists(undo_file_path(take_)));
  ASSERT_TRUE(write_editor_doc(take_, EditorDoc{}));
  // A document without a timeline is also left without an undo file.
  ASSERT_TRUE(sync_editor_transcript(take_, words));
  EXPECT_FALSE(fs::exists(undo_file_path(take_)));

  // Opened: the document and every snapshot (and its document's timeline) take it.
  ASSERT_TRUE(save_editor_state(take_, timeline_of(1000), EditorDoc{}));
  EditorDoc with_timeline;
  with_timeline.timeline = timeline_of(5);
  ASSERT_TRUE(push_undo_snapshot(take_, timeline_of(1), EditorDoc{}));
  ASSERT_TRUE(push_undo_snapshot(take_, timeline_of(2), with_timeline));
  ASSERT_TRUE(sync_editor_transcript(take_, words));
  EXPECT_EQ(read_editor_doc(take_).timeline->transcript, words);
  auto stack = read_undo_stack(take_);
  EXPECT_EQ(stack[0].timeline.transcript, words);
  EXPECT_FALSE(stack[0].editor.timeline);
  EXPECT_EQ(stack[1].editor.timeline->transcript, words);
}

// Every spelling of one take takes the one lock beside the take itself, which
// other processes honour too; another take's lock is another.
TEST_F(EditorDocs, OneLockPerTakeWhateverItsSpelling) {
  fs::create_directories(dir_ / "elsewhere");
  fs::create_symlink(take_, dir_ / "elsewhere" / "link.mp4");
  const auto same_lock = state_lock_path(editor_doc_path(take_));
  for (const auto& spelling : {take_, dir_ / "elsewhere" / "link.mp4", dir_ / "." / "take.mp4"}) {
    // Each spelling takes the take's lock, so taking its lock file directly times out. A different
    // take locks at the same time without waiting.
    auto held = editor_take_lock(spelling);
    ASSERT_TRUE(held) << held.error();
    auto again = FileLock::take(same_lock, std::chrono::milliseconds(1));
    ASSERT_FALSE(again) << spelling;
    EXPECT_TRUE(again.error().timed_out) << spelling;
    EXPECT_TRUE(editor_take_lock(dir_ / "other.mp4")) << spelling;
  }
  // Every hold from the loop has been released, so the lock can be taken once more.
  EXPECT_TRUE(FileLock::take(same_lock, std::chrono::milliseconds(1))) << "every hold ended with its lock";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "elsewhere"), fs::directory_iterator()), 1)
      << "no lock file beside the link";
}

// The cache is the process's: earlier tests of the same run may have filled
// it. New lists are stored until one stored first is dropped, which leaves
// only the last of them; its key is returned (empty if none was dropped).
std::string peak_cache_with_one_list() {
  // "probe" is stored first. Once it is missing, a clear has happened, and the key that triggered
  // it is the only list left.
  store_cached_peaks("probe", {-1.0f});
  for (int i = 0; i < 100; ++i) {
    std::string key = "filler-" + std::to_string(i);
    store_cached_peaks(key, {0.0f});
    if (!cached_peaks("probe")) return key;
  }
  return {};
}

// Starting from the single list k0, twelve more fill the cache to thirteen, and all are still
// held. A fourteenth store clears the cache, so only k13 remains.
TEST(PeakCache, HoldsThirteenListsAtMost) {
  const std::string k0 = peak_cache_with_one_list();
  ASSERT_FALSE(k0.empty()) << "the cache kept a hundred lists";
  auto key = [&](int i) { return i == 0 ? k0 : "k" + std::to_string(i); };
  for (int i = 1; i < 13; ++i) store_cached_peaks(key(i), {static_cast<float>(i)});
  EXPECT_EQ(cached_peaks(key(0)), std::vector<float>{0.0f});
  EXPECT_EQ(cached_peaks("k12"), std::vector<float>{12.0f});
  store_cached_peaks("k13", {0.5f});
  EXPECT_EQ(cached_peaks("k13"), std::vector<float>{0.5f});
  for (int i = 0; i < 13; ++i) EXPECT_FALSE(cached_peaks(key(i))) << i;
}

}  // namespace
}  // namespace corv::project
