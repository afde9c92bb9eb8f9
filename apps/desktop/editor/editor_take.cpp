#include "corv/editor/editor_take.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "corv/base/action_table.hpp"
#include "corv/base/process.hpp"
#include "corv/base/text.hpp"
#include "corv/editor/ai_edit.hpp"
#include "corv/media/media_probe.hpp"
#include "corv/media/media_server.hpp"
#include "corv/editor/take_waveform.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/project/edit_actions.hpp"
#include "corv/project/edit_instructions.hpp"
#include "corv/project/editor_ai.hpp"
#include "corv/project/editor_view.hpp"
#include "corv/project/take_sidecars.hpp"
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

std::optional<std::uint64_t> take_duration(const std::string& path, const std::string& ffmpeg) {
  auto stamp = project::file_stamp(path);
  if (!stamp) return probe_media_duration(path, ffmpeg);
  if (auto known = duration_cache().find(path, *stamp)) return *known;
  auto measured = probe_media_duration(path, ffmpeg);
  duration_cache().store(path, *stamp, measured);
  return measured;
}

using Time = OptArg<project::EditTime>;
using Text = OptArg<std::string>;
using Answer = std::expected<json::Value, std::string>;

// The take the editor works on, its measured length and the start-up tools
// (ffmpeg decodes its waveform; "ask" reaches the AI service with them).
struct Take {
  const fs::path& path;
  std::uint64_t duration = 0;
  const AppTools& tools;
};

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
  auto label = label_in(project::load_studio_catalog(library_folder).value_or(project::default_catalog()));
  if (stamp) labels.store(file.native(), *stamp, label);
  return label;
}

using Changed = std::expected<project::EditorState, std::string>;

// Runs one read-change-write of the take's editor files under the take's
// editor lock, which other processes honour too, and answers the view of the
// state it left; `change` is given the lock it runs under. The waveform is
// the take's own, not the edit's: it is decoded before the lock is taken, so
// that a slow decode holds up no other writer.
template <class Change>
Answer change_and_view(const Take& t, std::string_view note, Change&& change, LockUse use = LockUse::change) {
  auto waveform = take_waveform(t.path, t.tools.ffmpeg);
  auto held = CORV_TRY(project::editor_take_lock(t.path, use));
  auto state = CORV_TRY(std::forward<Change>(change)(held));
  return project::build_editor_view(t.path, state.timeline, state.doc, note, std::move(waveform));
}

// A look at the take, which saves the state it shows; in a folder that
// cannot be written (a read-only mount, another user's folder) it only shows
// it.
Answer show(Take& t, const std::optional<std::string>& project) {
  return change_and_view(
      t, "",
      [&](const FileLock& held) -> Changed {
        auto state = project::load_editor_state(t.path, t.duration);
        if (project && !text::is_blank(*project)) state.doc.project = std::string(text::trim(*project));
        if (state.doc.project.empty() || state.doc.project == "No project") state.doc.project = "Quick takes";
        if (state.timeline.duration_ms != 0 && state.timeline.duration_ms < state.doc.playhead_ms)
          state.doc.playhead_ms = state.timeline.duration_ms;
        if (held.can_change()) CORV_TRY(project::save_editor_state(t.path, state.timeline, state.doc));
        return state;
      },
      LockUse::read);
}

// Three spellings of the place reach a scrub; the first given counts.
Answer scrub(Take& t, const std::optional<project::EditTime>& at_ms, const std::optional<project::EditTime>& at_ms_,
             const std::optional<project::EditTime>& playhead_ms) {
  const auto& given = at_ms ? at_ms : at_ms_ ? at_ms_ : playhead_ms;
  auto at = given ? given->ms : 0;
  return change_and_view(t, "", [&](const FileLock&) -> Changed {
    auto state = project::load_editor_state(t.path, t.duration);
    auto length = state.timeline.duration_ms;
    state.doc.playhead_ms = length != 0 && length < at ? length : at;
    CORV_TRY(project::save_editor_state(t.path, state.timeline, state.doc));
    return state;
  });
}

Answer undo(Take& t) {
  return change_and_view(t, "undone", [&](const FileLock&) { return project::undo_last_edit(t.path); });
}

// Applies the edit to the state on disk, keeps that state for undo, and
// saves; nothing is written when the edit is refused.
std::expected<json::Value, std::string> edit(const Take& t, const json::Value& action, std::string_view note) {
  return change_and_view(t, note, [&](const FileLock&) -> Changed {
    auto state = project::load_editor_state(t.path, t.duration);
    const auto before = state;
    CORV_TRY(project::apply_edit_action(state.timeline, state.doc, action));
    CORV_TRY(project::push_undo_snapshot(t.path, before.timeline, before.doc));
    CORV_TRY(project::save_editor_state(t.path, state.timeline, state.doc));
    return state;
  });
}

// The instruction is read (by the AI service when it needs one) before the
// lock is taken; the edit then applies to the timeline as it is by then.
Answer ask(Take& t, const std::optional<std::string>& instruction_given, const std::optional<std::string>& text_given) {
  const auto& given = instruction_given ? instruction_given : text_given;
  const std::string* sent = given ? &*given : nullptr;
  if (!sent || text::is_blank(*sent)) return std::unexpected("an edit needs an instruction");
  auto instruction = text::trim(*sent);
  std::expected<json::Value, std::string> action = std::unexpected(std::string());
  if (instruction.starts_with('{')) {
    auto parsed = json::parse(instruction);
    if (!parsed) return std::unexpected(parsed.error().text());
    action = std::move(*parsed);
  } else {
    auto read = project::read_instruction(instruction);
    if (read) action = std::move(*read);
    else if (read.error().kind == ErrorKind::NeedsModel)
      action = ask_ai_edit(*sent, project::editor_summary(project::load_editor_state(t.path, t.duration).timeline),
                           t.tools);
    else return std::unexpected(std::move(read).error());
    if (!action) return std::unexpected(std::move(action).error());
  }
  return edit(t, *action, "asked");
}

// The editor's own actions; any other name is an edit sent as JSON.
const ActionTable<Take, Answer>& editor_table() {
  static const auto table = [] {
    ActionTable<Take, Answer> t;
    t.row("get", show, Text{"project"})
        .row("open", show, Text{"project"})
        .row("scrub", scrub, Time{"atMs"}, Time{"at_ms"}, Time{"playheadMs"})
        .row("undo", undo)
        .row("ask", ask, Text{"instruction"}, Text{"text"});
    return t;
  }();
  return table;
}

// Runs one action once the take is on disk.
template <class Run>
Answer on_take(const std::string& path, std::uint64_t duration, const AppTools& tools, Run&& run) {
  const fs::path take(path);
  CORV_TRY(project::check_take_on_disk(take));
  Take target{take, duration, tools};
  return run(target);
}

Answer with_sound(const std::string& path, Answer view) {
  if (view)
    if (auto* members = view->as_object()) members->insert_or_assign("hasAudio", json::Value(take_has_audio(path)));
  return view;
}

}  // namespace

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
      std::ranges::replace(out, ',', ' ');
      for (auto piece : text::split_whitespace(out))
        if (text::eq_ignore_ascii_case(piece, "audio")) sound = true;
    }
  }
  sound_cache().store(path, *stamp, sound);
  return sound;
}

std::expected<json::Value, std::string> apply_editor_action(const std::string& path, const std::string& action,
                                                            const json::Value& payload, const AppTools& tools) {
  auto length = payload_member<project::EditTime>(payload, "durationMs");
  if (!length) length = payload_member<project::EditTime>(payload, "duration_ms");
  return on_take(path, length ? length->ms : 0, tools, [&](Take& target) -> Answer {
    if (const auto* row = editor_table().find(action)) return row->run(target, payload);
    json::Value::Object edit_action;
    if (const auto* fields = payload.as_object()) edit_action = *fields;
    edit_action.insert_or_assign("action", json::Value(action));
    return edit(target, json::Value(std::move(edit_action)), action);
  });
}

std::expected<json::Value, std::string> run_editor_take(const fs::path& library_folder, const std::string& path,
                                                        const std::string& action,
                                                        const std::optional<json::Value>& payload,
                                                        const AppTools& tools) {
  // Before the probe: a FIFO in the take's place would hold it.
  CORV_TRY(project::check_take_on_disk(path));
  json::Value::Object fields;
  if (payload && payload->as_object()) fields = *payload->as_object();
  if (auto length = take_duration(path, tools.ffmpeg))
    fields.insert_or_assign("durationMs", json::Value::from_u64(*length));
  if (!fields.contains("project")) fields.emplace("project", project_label(library_folder));
  return with_sound(path, apply_editor_action(path, action, json::Value(std::move(fields)), tools));
}

std::expected<json::Value, std::string> editor_take_view(const fs::path& library_folder, const std::string& path,
                                                         const std::string& ffmpeg) {
  // A view asks no AI service: ffmpeg is all it needs.
  const AppTools tools{.ffmpeg = ffmpeg};
  CORV_TRY(project::check_take_on_disk(path));
  auto shown = on_take(path, take_duration(path, ffmpeg).value_or(0), tools,
                       [&](Take& target) { return show(target, project_label(library_folder)); });
  return with_sound(path, std::move(shown));
}

}  // namespace corv::desktop
