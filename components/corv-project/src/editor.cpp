/*
 * Keeps the editor's per-take files beside the take: the editor document, which holds the working
 * timeline, and the undo stack. Each is read into a default value when it is missing or
 * unreadable. Each is written atomically after a copy of any damaged file is kept.
 * load_editor_state builds the working timeline from the stored document, else the take's timeline
 * sidecar, else a quick timeline, and then fills in missing clips and tracks. Undo pushes and pops
 * whole snapshots. Transcript updates are written into the document and into every snapshot while
 * the take's lock is held. Two process-wide caches, each behind its own mutex, keep undo step
 * counts by file stamp and waveform peak lists by key.
 */
#include "corv/project/editor.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/project/damaged_copy.hpp"
#include "corv/project/file_stamp.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/project/timeline_builders.hpp"

namespace corv::project {
namespace {

namespace fs = std::filesystem;

// A read failure, a missing file or a parse failure all give a default T. The file's stamp is
// noted as readable only after a successful parse.
template <class T>
T read_or_default(const fs::path& file) {
  auto stamp = file_stamp(file);
  auto bytes = read_state_file(file, kTakeSidecarLimit);
  if (!bytes || !*bytes) return T{};
  auto record = json::from_text<T>(**bytes);
  if (!record) return T{};
  if (stamp) note_readable_document(file, *stamp);
  return std::move(*record);
}

// keep_if_damaged runs before the overwrite, so bytes that did not parse survive as a copy instead
// of being lost. The stamp is noted after the write so that later reads see the new file as known.
template <class T>
std::expected<void, std::string> write_record(const fs::path& file, const T& record) {
  CORV_TRY(keep_if_damaged<T>(file));
  CORV_TRY(write_file_atomic(file, json::to_pretty(record)));
  if (auto stamp = file_stamp(file)) note_readable_document(file, *stamp);
  return {};
}

// The number of steps of each undo file, by the stamp it was counted at: the
// view shows it after every action, scrubs included, and counting means
// reading twenty timelines.
struct UndoCounts {
  // Guards counts. Callers must not hold it while reading the stack, because read_undo_stack takes
  // it again through note_undo_count.
  std::mutex guard;
  std::map<fs::path, std::pair<FileStamp, std::size_t>> counts;
};

UndoCounts& undo_counts() {
  static UndoCounts counts;
  return counts;
}

void note_undo_count(const fs::path& file, const FileStamp& stamp, std::size_t count) {
  auto& c = undo_counts();
  std::lock_guard lock(c.guard);
  // When the map reaches 256 files it is emptied all at once. The next count for each file is then
  // read from disk again.
  if (c.counts.size() >= 256) c.counts.clear();
  c.counts.insert_or_assign(file, std::pair{stamp, count});
}

// Matches on kind only, so a track of kind "microphone" does not count as audio.
bool has_kind(const Timeline& t, std::string_view kind) {
  return std::ranges::any_of(t.tracks, [&](const TimelineTrack& track) { return track.kind == kind; });
}

void complete_tracks(Timeline& t, const std::string& media) {
  // The video track goes in front and the audio and input tracks go at the back. All three read
  // the take itself, except input, which has no path.
  if (!has_kind(t, "video")) t.tracks.insert(t.tracks.begin(), TimelineTrack{"video", "Video", "video", media});
  if (!has_kind(t, "audio")) t.tracks.push_back(TimelineTrack{"audio", "Audio", "audio", media});
  if (!has_kind(t, "input")) t.tracks.push_back(TimelineTrack{"input", "Input", "input", ""});
}

struct PeakCache {
  std::mutex guard;
  std::map<std::string, std::vector<float>> lists;
};

PeakCache& peak_cache() {
  static PeakCache cache;
  return cache;
}

// When a store finds this many lists already held, all of them are dropped before the new one goes
// in.
constexpr std::size_t kPeakCacheLimit = 13;

}  // namespace

fs::path editor_doc_path(const fs::path& take) { return take_sidecar_path(take, ".editor.json"); }
fs::path undo_file_path(const fs::path& take) { return take_sidecar_path(take, ".edit-undo.json"); }

EditorDoc read_editor_doc(const fs::path& take) { return read_or_default<EditorDoc>(editor_doc_path(take)); }

std::vector<UndoSnap> read_undo_stack(const fs::path& take) {
  auto file = undo_file_path(take);
  auto stamp = file_stamp(file);
  auto stack = read_or_default<std::vector<UndoSnap>>(file);
  if (stamp) note_undo_count(file, *stamp, stack.size());
  return stack;
}

// With no undo file the count is 0. A cached count is used only if it was noted at the file's
// current stamp. Otherwise the stack is read again, which also refreshes the cache.
std::size_t undo_step_count(const fs::path& take) {
  auto file = undo_file_path(take);
  auto stamp = file_stamp(file);
  if (!stamp) return 0;
  {
    auto& c = undo_counts();
    std::lock_guard lock(c.guard);
    auto it = c.counts.find(file);
    if (it != c.counts.end() && it->second.first == *stamp) return it->second.second;
  }
  return read_undo_stack(take).size();
}

std::expected<void, std::string> write_editor_doc(const fs::path& take, const EditorDoc& doc) {
  return write_record(editor_doc_path(take), doc);
}

std::expected<void, std::string> write_undo_stack(const fs::path& take, const std::vector<UndoSnap>& stack) {
  auto file = undo_file_path(take);
  CORV_TRY(write_record(file, stack));
  if (auto stamp = file_stamp(file)) note_undo_count(file, *stamp, stack.size());
  return {};
}

std::expected<void, std::string> push_undo_snapshot(const fs::path& take, const Timeline& timeline,
                                                    const EditorDoc& doc) {
  auto stack = read_undo_stack(take);
  // full is checked before the push, so a full stack of 20 becomes 21 and then drops its oldest
  // snapshot to end at 20.
  bool full = stack.size() >= kUndoLimit;
  stack.push_back(UndoSnap{timeline, doc});
  // One out per push: a stack made longer by hand keeps its length.
  if (full) stack.erase(stack.begin());
  return write_undo_stack(take, stack);
}

EditorState load_editor_state(const fs::path& take, std::uint64_t duration_ms) {
  // The stored document's own timeline wins. If there is none, the take's timeline sidecar is
  // used, and failing that a quick timeline built from the take alone.
  EditorState state{Timeline{}, read_editor_doc(take)};
  const std::string media = text::lossy_utf8(take.native());
  Timeline& t = state.timeline;
  if (state.doc.timeline) {
    t = *state.doc.timeline;
  } else if (auto sidecar = read_take_timeline(take)) {
    t = std::move(*sidecar);
  } else {
    t = quick_timeline(media, duration_ms, no_local_transcriber());
  }
  // A known length replaces the stored one. A zero length keeps whatever the source recorded.
  if (duration_ms != 0) t.duration_ms = duration_ms;
  // With no clips at all, one clip covers the longer of the duration and the trim end.
  if (t.clips.empty()) t.clips = {TimelineClip{"clip-1", 0, std::max(t.duration_ms, t.trim_end_ms)}};
  bool any_span = std::ranges::any_of(t.clips, [](const TimelineClip& c) { return c.end_ms > c.start_ms; });
  // Clips that all have zero or backward spans are replaced by one full clip, with the trim range
  // reset to match, but only when a length is known. Example: the clip a 5–5 with length 8000
  // becomes clip-1 0–8000 with trim 0–8000. With length 0 it is kept as it is.
  if (t.duration_ms != 0 && !any_span) {
    t.clips = {TimelineClip{"clip-1", 0, t.duration_ms}};
    t.trim_start_ms = 0;
    t.trim_end_ms = t.duration_ms;
  }
  complete_tracks(t, media);
  return state;
}

std::expected<void, std::string> save_editor_state(const fs::path& take, const Timeline& timeline,
                                                   const EditorDoc& doc) {
  // The timeline is stored inside a copy of the document, so the caller's doc is left as it was.
  EditorDoc out = doc;
  out.timeline = timeline;
  return write_editor_doc(take, out);
}

// The newest snapshot is restored, but the transcript now in the document is kept. The document is
// saved before the shortened stack is written, so if the save fails the step stays on the stack.
std::expected<EditorState, std::string> undo_last_edit(const fs::path& take) {
  auto stack = read_undo_stack(take);
  if (stack.empty()) return std::unexpected("nothing to undo");
  UndoSnap snap = std::move(stack.back());
  stack.pop_back();
  if (auto current = read_editor_doc(take); current.timeline) snap.timeline.transcript = current.timeline->transcript;
  CORV_TRY(save_editor_state(take, snap.timeline, snap.editor));
  CORV_TRY(write_undo_stack(take, stack));
  return EditorState{std::move(snap.timeline), std::move(snap.editor)};
}

std::expected<FileLock, std::string> editor_take_lock(const fs::path& take, LockUse use) {
  std::error_code ec;
  // When the path resolves, its canonical form is used, so a symlink or a path with "." shares one
  // lock with the take itself. Otherwise the path is used as given.
  auto canonical = fs::canonical(take, ec);
  return lock_state_file(editor_doc_path(ec ? take : canonical), kStateLockWait, use);
}

std::expected<void, std::string> sync_editor_transcript(const fs::path& take, const TranscriptStatus& transcript) {
  // Asked first without the lock, so that a take never opened in the editor
  // gets no lock file beside it.
  std::error_code ec;
  if (!fs::is_regular_file(editor_doc_path(take), ec)) return {};
  auto held = CORV_TRY(editor_take_lock(take));
  // Checked again under the lock, since the document may have gone while the lock was being taken.
  if (!fs::is_regular_file(editor_doc_path(take), ec)) return {};
  auto doc = read_editor_doc(take);
  if (!doc.timeline) return {};
  doc.timeline->transcript = transcript;
  CORV_TRY(write_editor_doc(take, doc));
  auto stack = read_undo_stack(take);
  // A snapshot's document may carry its own timeline, and that timeline gets the transcript as
  // well.
  for (auto& snap : stack) {
    snap.timeline.transcript = transcript;
    if (snap.editor.timeline) snap.editor.timeline->transcript = transcript;
  }
  return write_undo_stack(take, stack);
}

std::optional<std::vector<float>> cached_peaks(const std::string& key) {
  auto& cache = peak_cache();
  std::lock_guard guard(cache.guard);
  auto it = cache.lists.find(key);
  if (it == cache.lists.end()) return std::nullopt;
  return it->second;
}

void store_cached_peaks(const std::string& key, std::vector<float> peaks) {
  auto& cache = peak_cache();
  std::lock_guard guard(cache.guard);
  // This holds even when key is already stored, so replacing one list while the cache is full also
  // drops every other list.
  if (cache.lists.size() >= kPeakCacheLimit) cache.lists.clear();
  cache.lists.insert_or_assign(key, std::move(peaks));
}

}  // namespace corv::project
