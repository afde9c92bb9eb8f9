/*
 * Serves the take editor's actions for one take file. run_editor_take adds the take's measured
 * duration and the open project's name to the payload. apply_editor_action then holds the take's
 * editor lock and sends the action to show, scrub, undo, ask or a generic edit. Each path loads
 * the saved editor state, changes it, saves it (an edit first pushes an undo snapshot) and returns
 * a view built with the take's waveform. Duration, audio presence and the project label sit in
 * process-wide caches keyed by path and file stamp, so repeated actions skip probing while the
 * file is unchanged.
 */
#include "corv/desktop/editor_take.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>

#include "corv/base/process.hpp"
#include "corv/base/text.hpp"
#include "corv/desktop/ai_edit.hpp"
#include "corv/desktop/media_probe.hpp"
#include "corv/desktop/media_server.hpp"
#include "corv/desktop/take_waveform.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/project/edit_actions.hpp"
#include "corv/project/edit_instructions.hpp"
#include "corv/project/editor_ai.hpp"
#include "corv/project/editor_view.hpp"
#include "corv/project/waveform.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;
using project::FileStamp;

// A process-wide answer per take path, trusted while the file's size and
// modification time are the ones it was worked out for.
template <class T>
class StampedCache {
 public:
  // A stale entry is not removed here; it is only ignored until store overwrites it under the new
  // stamp.
  std::optional<T> find(const std::string& path, const FileStamp& stamp) {
    std::lock_guard guard(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end() || !(it->second.first == stamp)) return std::nullopt;
    return it->second.second;
  }
  void store(const std::string& path, const FileStamp& stamp, T value) {
    std::lock_guard guard(mutex_);
    entries_.insert_or_assign(path, std::pair{stamp, std::move(value)});
  }

 private:
  // The caches are function-level statics reached from any thread, so every lookup and store goes
  // through this lock.
  std::mutex mutex_;
  std::map<std::string, std::pair<FileStamp, T>> entries_;
};

StampedCache<bool>& sound_cache() {
  static StampedCache<bool> cache;
  return cache;
}

// The editor asks for the length on every action, scrubs included; a take
// that MP4 boxes cannot measure would start ffprobe each time.
StampedCache<std::optional<std::uint64_t>>& duration_cache() {
  static StampedCache<std::optional<std::uint64_t>> cache;
  return cache;
}

// Without a readable stamp nothing is cached and the probe runs every time. An unmeasurable take
// caches nullopt, so it is not probed again until its size or time changes.
std::optional<std::uint64_t> take_duration(const std::string& path) {
  auto stamp = project::file_stamp(path);
  if (!stamp) return probe_media_duration(path);
  if (auto known = duration_cache().find(path, *stamp)) return *known;
  auto measured = probe_media_duration(path);
  duration_cache().store(path, *stamp, measured);
  return measured;
}

// Payload numbers: negative gives 0, fractions are cut, too large is the largest.
std::optional<std::uint64_t> payload_ms(const json::Value& payload, std::initializer_list<std::string_view> keys) {
  // Keys are tried in order and a key that holds no number is skipped. For example, 12.7 gives 12,
  // -3 gives 0, and a NaN gives 0 because it fails the "> 0" test.
  for (auto key : keys) {
    const auto* n = payload[key].as_number();
    if (!n) continue;
    switch (n->kind) {
      case json::Number::Kind::PosInt: return n->u;
      case json::Number::Kind::NegInt: return 0;
      case json::Number::Kind::Float:
        if (!(n->f > 0)) return 0;
        // This literal is 2^64 once it is a double, so any float at or past it is clamped instead
        // of being cast out of range.
        if (n->f >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
        return static_cast<std::uint64_t>(n->f);
    }
  }
  return std::nullopt;
}

// The first project whose id is the current one and whose name is not blank; show turns the
// fallback "No project" into "Quick takes".
std::string label_in(const project::Catalog& catalog) {
  for (const auto& p : catalog.projects)
    if (p.id == catalog.current_project && !text::is_blank(p.name)) return p.name;
  return "No project";
}

// The open project's name; a large catalog is read again only once its file
// has changed, not on every scrub.
std::string project_label(const fs::path& library_folder) {
  static StampedCache<std::string> labels;
  const auto file = library_folder / project::kCatalogFile;
  auto stamp = project::file_stamp(file);
  if (stamp) {
    if (auto known = labels.find(file.native(), *stamp)) return *known;
  }
  // A catalog that fails to load counts as the default catalog. When the catalog has no stamp, it
  // is read on every call and its label is not stored.
  auto label = label_in(project::load_studio_catalog(library_folder).value_or(project::default_catalog()));
  if (stamp) labels.store(file.native(), *stamp, label);
  return label;
}

json::Value view_of(const fs::path& take, const project::Timeline& timeline, const project::EditorDoc& doc,
                    std::string_view note) {
  return project::build_editor_view(take, timeline, doc, note, take_waveform(take));
}

// Even a plain open saves the state, so the project name and the clamped playhead are written
// back.
std::expected<json::Value, std::string> show(const fs::path& take, std::uint64_t duration, const json::Value& payload) {
  auto state = project::load_editor_state(take, duration);
  if (const auto* label = payload["project"].as_string(); label && !text::is_blank(*label))
    state.doc.project = std::string(text::trim(*label));
  if (state.doc.project.empty() || state.doc.project == "No project") state.doc.project = "Quick takes";
  // A duration of 0 counts as unknown and leaves the playhead alone; with duration 5000 and
  // playhead 7200 the playhead becomes 5000.
  if (state.timeline.duration_ms != 0 && state.timeline.duration_ms < state.doc.playhead_ms)
    state.doc.playhead_ms = state.timeline.duration_ms;
  CORV_TRY(project::save_editor_state(take, state.timeline, state.doc));
  return view_of(take, state.timeline, state.doc, "");
}

std::expected<json::Value, std::string> scrub(const fs::path& take, std::uint64_t duration, const json::Value& payload) {
  auto state = project::load_editor_state(take, duration);
  // A missing or non-numeric position scrubs to 0.
  auto at = payload_ms(payload, {"atMs", "at_ms", "playheadMs"}).value_or(0);
  auto length = state.timeline.duration_ms;
  // For example, at 9000 on a 6000 ms timeline stores 6000, while a zero length keeps 9000.
  state.doc.playhead_ms = length != 0 && length < at ? length : at;
  CORV_TRY(project::save_editor_state(take, state.timeline, state.doc));
  return view_of(take, state.timeline, state.doc, "");
}

// Applies the edit to the working state, keeps the state as it was for undo,
// and saves; nothing is written when the edit is refused.
std::expected<json::Value, std::string> edit(const fs::path& take, project::EditorState state,
                                             const json::Value& action, std::string_view note) {
  // apply_edit_action changes the state in place, so this copy is the only record of the state
  // before the edit for the undo snapshot.
  const auto before = state;
  CORV_TRY(project::apply_edit_action(state.timeline, state.doc, action));
  CORV_TRY(project::push_undo_snapshot(take, before.timeline, before.doc));
  CORV_TRY(project::save_editor_state(take, state.timeline, state.doc));
  return view_of(take, state.timeline, state.doc, note);
}

std::expected<json::Value, std::string> ask(const fs::path& take, std::uint64_t duration, const json::Value& payload) {
  const std::string* sent = nullptr;
  // "instruction" is preferred; if it is absent or not a string, "text" is tried.
  for (auto key : {"instruction", "text"}) {
    if ((sent = payload[key].as_string())) break;
  }
  if (!sent || text::is_blank(*sent)) return std::unexpected("an edit needs an instruction");
  auto state = project::load_editor_state(take, duration);
  auto instruction = text::trim(*sent);
  std::expected<json::Value, std::string> action = std::unexpected(std::string());
  // A trimmed instruction that opens with '{' is taken as a ready JSON action, and its parse error
  // is returned as is.
  if (instruction.starts_with('{')) {
    auto parsed = json::parse(instruction);
    if (!parsed) return std::unexpected(parsed.error().text());
    action = std::move(*parsed);
  } else {
    action = project::read_instruction(instruction);
    // The model is asked only when the local reader says it needs one; it gets the untrimmed text
    // and a summary of the timeline.
    if (!action && action.error() == project::kNeedsModel)
      action = ask_ai_edit(*sent, project::editor_summary(state.timeline));
    if (!action) return std::unexpected(std::move(action).error());
  }
  return edit(take, std::move(state), *action, "asked");
}

}  // namespace

// A file without a stamp reports no audio and is not cached. The container's track list is checked
// first. ffprobe, limited to audio streams, runs only for playable video where no audio track was
// found. The answer, including false after a failed probe, is cached under the file's stamp.
bool take_has_audio(const std::string& path) {
  auto stamp = project::file_stamp(path);
  if (!stamp) return false;
  if (auto known = sound_cache().find(path, *stamp)) return *known;
  bool sound = media_has_audio_track(path);
  if (!sound && is_playable_video_path(path)) {
    auto probe = process::run({.program = "ffprobe",
                               .args = {"-v", "error", "-select_streams", "a", "-show_entries", "stream=codec_type",
                                        "-of", "csv=p=0", ffmpeg_input_arg(path)},
                               .timeout = kProbeTimeLimit});
    if (probe && probe->success()) {
      std::string out = text::lossy_utf8(probe->out);
      // The CSV lines may carry commas, so they become spaces and any "audio" token counts.
      std::ranges::replace(out, ',', ' ');
      for (auto piece : text::split_whitespace(out))
        if (text::eq_ignore_ascii_case(piece, "audio")) sound = true;
    }
  }
  sound_cache().store(path, *stamp, sound);
  return sound;
}

std::expected<json::Value, std::string> apply_editor_action(const std::string& path, const std::string& action,
                                                            const json::Value& payload) {
  const fs::path take(path);
  // The per-take lock is held for the whole action, so loads and saves of concurrent actions on
  // the same take do not interleave.
  auto lock = project::editor_take_lock(take);
  std::lock_guard hold(*lock);
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(take, ec)) return std::unexpected("that take is not on disk");
  // Both spellings are accepted; with neither, the duration passes as 0 (unknown).
  auto duration = payload_ms(payload, {"durationMs", "duration_ms"}).value_or(0);

  if (action == "get" || action == "open") return show(take, duration, payload);
  if (action == "scrub") return scrub(take, duration, payload);
  if (action == "undo") {
    auto restored = CORV_TRY(project::undo_last_edit(take));
    return view_of(take, restored.timeline, restored.doc, "undone");
  }
  if (action == "ask") return ask(take, duration, payload);

  // Any other action name is a generic edit. The payload's fields are copied and "action" is
  // forced to the name, overriding a payload field of that name. A non-object payload gives just
  // the action. The name also becomes the view's note.
  json::Value::Object edit_action;
  if (const auto* fields = payload.as_object()) edit_action = *fields;
  edit_action.insert_or_assign("action", json::Value(action));
  return edit(take, project::load_editor_state(take, duration), json::Value(std::move(edit_action)), action);
}

std::expected<json::Value, std::string> run_editor_take(const fs::path& library_folder, const std::string& path,
                                                        const std::string& action,
                                                        const std::optional<json::Value>& payload) {
  json::Value::Object fields;
  // A payload that is not an object is dropped. The measured duration below overrides any the page
  // sent, but a page-sent "project" is kept.
  if (payload && payload->as_object()) fields = *payload->as_object();
  if (auto length = take_duration(path)) fields.insert_or_assign("durationMs", json::Value::from_u64(*length));
  if (!fields.contains("project")) fields.emplace("project", project_label(library_folder));

  auto view = CORV_TRY(apply_editor_action(path, action, json::Value(std::move(fields))));
  // Audio presence is added only to a successful object view, after apply_editor_action has
  // released the take lock.
  if (auto* members = view.as_object()) members->insert_or_assign("hasAudio", json::Value(take_has_audio(path)));
  return view;
}

}  // namespace corv::desktop
