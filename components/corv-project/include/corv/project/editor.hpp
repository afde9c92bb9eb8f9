#pragma once
// The editor's files beside a take: the editor document "{stem}.editor.json"
// (the edited timeline with the editor's own state) and the undo file
// "{stem}.edit-undo.json" (the snapshots taken before each edit, newest
// last). The files are the editor's only store: every action reads them
// afresh under the take's lock, edits, and writes them back. The window and
// any number of `corvanta invoke` may edit one take at once, so the lock is
// one that other processes honour too.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/base/state_file.hpp"
#include "corv/project/timeline.hpp"

namespace corv::project {

struct EditorDoc {
  std::string project;              // the project label the editor shows
  std::vector<std::string> hidden;  // ids of hidden tracks, each at most once
  std::vector<TimelineClip> removed;  // clips taken off by "trash", in order
  std::uint64_t playhead_ms = 0;
  std::optional<Timeline> timeline;  // written as null when absent

  friend bool operator==(const EditorDoc&, const EditorDoc&) = default;
};

constexpr auto describe(std::type_identity<EditorDoc>) {
  using namespace corv::json;
  return record<EditorDoc>("EditorDoc", field("project", &EditorDoc::project), field("hidden", &EditorDoc::hidden),
                           field("removed", &EditorDoc::removed), field("playhead_ms", &EditorDoc::playhead_ms),
                           field("timeline", &EditorDoc::timeline));
}

// One undo step: the working timeline and the document as they were before
// an edit.
struct UndoSnap {
  Timeline timeline;
  EditorDoc editor;

  friend bool operator==(const UndoSnap&, const UndoSnap&) = default;
};

constexpr auto describe(std::type_identity<UndoSnap>) {
  using namespace corv::json;
  return record<UndoSnap>("UndoSnap", required("timeline", &UndoSnap::timeline),
                          required("editor", &UndoSnap::editor));
}

// Each edit keeps at most this many snapshots.
inline constexpr std::size_t kUndoLimit = 20;

[[nodiscard]] std::filesystem::path editor_doc_path(const std::filesystem::path& take);
[[nodiscard]] std::filesystem::path undo_file_path(const std::filesystem::path& take);

// A missing, unreadable or damaged document reads as the empty one, and such
// an undo file as no steps.
[[nodiscard]] EditorDoc read_editor_doc(const std::filesystem::path& take);
[[nodiscard]] std::vector<UndoSnap> read_undo_stack(const std::filesystem::path& take);

// The number of steps read_undo_stack would give, remembered while the undo
// file keeps its size and modification time.
[[nodiscard]] std::size_t undo_step_count(const std::filesystem::path& take);

// Pretty, through a temporary file; a file that cannot be read is first kept
// as "NAME.damaged". The folder is not created. The error is the system's text.
[[nodiscard]] std::expected<void, std::string> write_editor_doc(const std::filesystem::path& take,
                                                                const EditorDoc& doc);
[[nodiscard]] std::expected<void, std::string> write_undo_stack(const std::filesystem::path& take,
                                                                const std::vector<UndoSnap>& stack);

// Adds one snapshot, dropping the oldest once the stack held 20 or more.
[[nodiscard]] std::expected<void, std::string> push_undo_snapshot(const std::filesystem::path& take,
                                                                  const Timeline& timeline, const EditorDoc& doc);

// What an editor action starts from: the timeline it changes and the document
// as read (whose own timeline is still the stored copy).
struct EditorState {
  Timeline timeline;
  EditorDoc doc;
};

// The stored timeline (else the timeline sidecar, else the take's quick
// timeline), given the take's length when `duration_ms` is not 0, with a
// clip over the whole take when it has no usable clip, and with "video",
// "audio" and "input" tracks when those kinds are missing. Writes nothing.
[[nodiscard]] EditorState load_editor_state(const std::filesystem::path& take, std::uint64_t duration_ms);

// Writes the document with the timeline in it.
[[nodiscard]] std::expected<void, std::string> save_editor_state(const std::filesystem::path& take,
                                                                 const Timeline& timeline, const EditorDoc& doc);

// Restores the newest snapshot (keeping the present transcript: undo never
// takes one back) and gives the restored state; "nothing to undo" without
// one. The state is saved before the stack is shortened, so a failed save
// loses no step. The caller holds the take's lock.
[[nodiscard]] std::expected<EditorState, std::string> undo_last_edit(const std::filesystem::path& take);

// Holds the lock that serialises every change of one take's editor files,
// among the threads of this process and other processes alike: the state-file
// lock of its editor document. Two spellings of one existing take (relative,
// absolute, through a link) share it. The error names the document. To read
// a take in a folder that cannot be written, see `FileLock::take`.
[[nodiscard]] std::expected<FileLock, std::string> editor_take_lock(const std::filesystem::path& take,
                                                                    LockUse use = LockUse::change);

// Puts a new transcript into the take's editor document and every snapshot of
// its undo file, under the take's lock. A take never opened in the editor
// (no document, or one without a timeline) is left alone.
[[nodiscard]] std::expected<void, std::string> sync_editor_transcript(const std::filesystem::path& take,
                                                                      const TranscriptStatus& transcript);

// The process-wide cache of waveform peaks, at most 13 lists: storing into a
// full cache empties it first.
[[nodiscard]] std::optional<std::vector<float>> cached_peaks(const std::string& key);
void store_cached_peaks(const std::string& key, std::vector<float> peaks);

}  // namespace corv::project
