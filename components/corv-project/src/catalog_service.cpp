/*
 * Answers the studio page's catalog requests and offers helpers that each make one catalog change.
 * catalog_service_dispatch first looks the action up in a fixed table of requests served here.
 * These are plain reads of the normalized catalog and caption work that runs a transcriber or
 * burner outside change_studio_catalog. Any other action is handed to
 * studio_catalog_action_dispatch inside a single change_studio_catalog call. Filtering, caption
 * text, timeline sync and shortcut lookup are shared helpers that these requests also use.
 */
#include "corv/project/catalog_service.hpp"

#include <algorithm>
#include <unordered_set>

#include "corv/base/action_table.hpp"
#include "corv/base/text.hpp"
#include "corv/project/catalog_actions.hpp"
#include "corv/project/catalog_answers.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/project/catalog_library.hpp"
#include "corv/project/catalog_projects.hpp"
#include "corv/project/catalog_trash.hpp"
#include "corv/project/editor.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/project/timeline_builders.hpp"
#include "corv/base/try.hpp"
#include "corv/project/transcription.hpp"

namespace corv::project {
namespace {

using Answer = std::expected<json::Value, std::string>;
using Text = Arg<std::string>;
using Number = Arg<std::uint64_t>;

// What the service's own requests work on: the library folder, and what
// makes the burned copy of a caption export.
struct Service {
  // Held by reference: a Service lives only for one dispatch call and is built from that call's
  // own arguments.
  const std::filesystem::path& folder;
  const CaptionTools& tools;
};

// Reads go through load_normalized_catalog rather than change_studio_catalog, so the answer shows
// the repaired catalog.
[[nodiscard]] Answer get_request(Service& s) {
  auto catalog = CORV_TRY(load_normalized_catalog(s.folder));
  return catalog_snapshot(catalog);
}

[[nodiscard]] Answer filter_request(Service& s, const std::string& folder_id, const std::string& category_id,
                                    const std::string& tag, const std::string& query) {
  auto catalog = CORV_TRY(load_normalized_catalog(s.folder));
  auto rows = filter_library_rows(catalog, folder_id, category_id, tag, query);
  return json::Value(json::Value::Object{{"rows", json::to_value(rows)}});
}

[[nodiscard]] Answer settings_get_request(Service& s, std::optional<bool> auto_check, bool auto_download,
                                          bool auto_install, const std::string& screen, const std::string& camera) {
  auto catalog = CORV_TRY(load_normalized_catalog(s.folder));
  // A payload without autoCheck means true; the other update flags pass through as given.
  return settings_view(catalog, auto_check.value_or(true), auto_download, auto_install, screen, camera);
}

[[nodiscard]] Answer captions_edit(Service& s, const std::string& path, const std::string& text, std::uint64_t index,
                                   std::uint64_t start_ms, std::uint64_t end_ms) {
  // This is set only when the edit inside the change succeeds. A refused edit returns early and
  // leaves it empty, so nothing is synced.
  std::optional<TranscriptStatus> edited;
  auto answer = change_studio_catalog(s.folder, [&](Catalog& catalog) -> Answer {
    auto& document = caption_document_entry(catalog.captions, path);
    CORV_TRY(edit_caption_cue(document, index, text, start_ms, end_ms));
    edited = document.status;
    return json::Value(json::Value::Object{{"captions", json::to_value(document)}});
  });
  // Only a saved edit reaches the take's own documents, and only once the
  // catalog lock is released.
  if (answer && edited) sync_take_captions(path, *edited);
  return answer;
}

// Transcribes first, without the lock. A transcription that finds no words
// keeps the cues already stored: a failed run never wipes captions the user
// has, and only a take without cues takes the status that says why.
[[nodiscard]] Answer captions_generate(Service& s, const std::string& path) {
  auto status = transcribe_take_locally(path, s.tools.transcribers);
  // Timeline sync runs before the catalog turn and does nothing when the run found no cues.
  sync_take_captions(path, status);
  return change_studio_catalog(s.folder, [&](Catalog& catalog) -> Answer {
    auto stored = catalog.captions.find(path);
    // For example, a run with no cues over a stored document holding one hand-made cue leaves that
    // document untouched. Over a stored document with no cues, the new status replaces the old one
    // but the old style is kept.
    bool keep_cues = status.cues.empty() && stored != catalog.captions.end() && !stored->second.status.cues.empty();
    if (!keep_cues) {
      CaptionStyle style = stored != catalog.captions.end() ? stored->second.style : default_caption_style();
      catalog.captions.insert_or_assign(path, CaptionDocument{status, style});
    }
    // at() cannot miss here, because the path was either found stored or has just been inserted.
    return json::Value(json::Value::Object{{"captions", json::to_value(catalog.captions.at(path))}});
  });
}

[[nodiscard]] Answer captions_export(Service& s, const std::string& path, bool burn) {
  // A catalog that cannot be read is the answer: empty captions in its place
  // would replace the take's caption files with nothing.
  auto catalog = CORV_TRY(load_studio_catalog(s.folder));
  // A take with no stored document exports the empty document that generate_captions({}) builds.
  CaptionDocument document = generate_captions({});
  if (auto it = catalog.captions.find(path); it != catalog.captions.end()) document = it->second;
  auto name = take_file_name(path);
  // stem() strips only the last extension, so intro.take.mov gives intro.take. No file name, or an
  // empty stem, falls back to "captions".
  std::string stem = name ? std::filesystem::path(*name).stem().string() : std::string("captions");
  if (stem.empty()) stem = "captions";
  return export_captions(s.folder, path, stem, document, burn, s.tools.burner);
}

// The requests the service serves itself: reads without the lock, and the
// caption work, which reaches a transcriber or ffmpeg before or after its
// short turn under the lock. Every other name is a catalog action.
const ActionTable<Service, Answer>& service_table() {
  // Built once on first use; a function-local static is initialised thread-safely in C++.
  static const auto table = [] {
    ActionTable<Service, Answer> t;
    t.row("get", get_request)
        .row("filter", filter_request, Text{"folderId"}, Text{"categoryId"}, Text{"tag"}, Text{"query"})
        .row("settings_get", settings_get_request, OptArg<bool>{"autoCheck"}, Arg<bool>{"autoDownload"},
             Arg<bool>{"autoInstall"}, Text{"screen"}, Text{"camera"})
        .row("captions_generate", ActionLane::Pool, captions_generate, Text{"path"})
        .row("captions_edit", captions_edit, Text{"path"}, Text{"text"}, Number{"index"}, Number{"startMs"},
             Number{"endMs"})
        .row("captions_export", ActionLane::Pool, captions_export, Text{"path"}, Arg<bool>{"burn"});
    return t;
  }();
  return table;
}

}  // namespace

std::expected<json::Value, std::string> catalog_service_dispatch(const std::filesystem::path& folder,
                                                                 std::string_view action,
                                                                 const json::Value& payload,
                                                                 const CaptionTools& tools) {
  // A service action wins over a catalog action of the same name.
  if (const auto* row = service_table().find(action)) {
    Service service{folder, tools};
    return row->run(service, payload);
  }
  // The whole catalog action runs in one change turn, and its answer becomes the dispatch answer.
  return change_studio_catalog(
      folder, [&](Catalog& catalog) { return studio_catalog_action_dispatch(catalog, action, payload); });
}

ActionLane catalog_action_lane(std::string_view action) {
  const auto* row = service_table().find(action);
  // Every action outside the service table, catalog actions included, is reported as Serial.
  return row ? row->lane : ActionLane::Serial;
}

std::expected<void, std::string> note_take_recovery(const std::filesystem::path& folder, std::string_view kind,
                                                   std::string_view path) {
  // Each of these helpers makes exactly one change_studio_catalog turn around a single catalog
  // step, and an error from that step is returned to the caller.
  return change_studio_catalog(folder, [&](Catalog& catalog) -> std::expected<void, std::string> {
    CORV_TRY(note_recovery(catalog, kind, path));
    return {};
  });
}

std::expected<void, std::string> finish_take_recovery(const std::filesystem::path& folder, std::string_view path) {
  return change_studio_catalog(folder, [&](Catalog& catalog) -> std::expected<void, std::string> {
    // Drops the recovery offers for this path; this step reports no error of its own.
    drop_recovery_offers_for_path(catalog, path);
    return {};
  });
}

std::expected<void, std::string> assign_take_to_project(const std::filesystem::path& folder, std::string_view path,
                                                       std::string_view project_id) {
  return change_studio_catalog(folder, [&](Catalog& catalog) { return assign_take_project(catalog, path, project_id); });
}

std::expected<bool, std::string> toggle_catalog_prompter(const std::filesystem::path& folder) {
  return change_studio_catalog(folder, [](Catalog& catalog) { return toggle_prompter(catalog); });
}

std::expected<json::Value, std::string> store_catalog_preset(const std::filesystem::path& folder,
                                                            const json::Value& payload) {
  return change_studio_catalog(folder, [&](Catalog& catalog) { return save_studio_preset_action(catalog, payload); });
}

std::expected<json::Value, std::string> activate_catalog_preset(const std::filesystem::path& folder,
                                                               std::string_view id) {
  return change_studio_catalog(
      folder, [&](Catalog& catalog) { return load_studio_preset_action(catalog, std::string(id)); });
}

std::expected<json::Value, std::string> rename_catalog_preset(const std::filesystem::path& folder,
                                                             std::string_view id, std::string_view name) {
  return change_studio_catalog(folder, [&](Catalog& catalog) {
    return rename_studio_preset_action(catalog, std::string(id), std::string(name));
  });
}

std::expected<json::Value, std::string> delete_catalog_preset(const std::filesystem::path& folder,
                                                             std::string_view id) {
  return change_studio_catalog(
      folder, [&](Catalog& catalog) { return delete_studio_preset_action(catalog, std::string(id)); });
}

std::vector<LibraryRow> filter_library_rows(const Catalog& catalog, std::string_view folder_id,
                                            std::string_view category_id, std::string_view tag,
                                            std::string_view query) {
  // The query is trimmed and lowercased once, so "  Intro \n" becomes "intro".
  auto needle = text::to_lowercase(text::trim(query));
  // Holds views into catalog.discarded that stay valid while the catalog lives; the set makes each
  // row's check a hash lookup.
  std::unordered_set<std::string_view> discarded(catalog.discarded.begin(), catalog.discarded.end());
  std::vector<LibraryRow> out;
  for (const auto& row : catalog.rows) {
    // Trashed and discarded takes never show, whatever the filters are.
    if (row.trashed || discarded.contains(row.path)) continue;
    // An empty folder, category, tag or query argument skips that test, so an empty filter keeps
    // every remaining row.
    if (!folder_id.empty() && row.folder_id != folder_id) continue;
    if (!category_id.empty() && row.category_id != category_id) continue;
    // Tags match exactly, case included: the tag demo misses a row tagged Demo.
    if (!tag.empty() && std::ranges::find(row.tags, tag) == row.tags.end()) continue;
    // A take matches the query by its title or by its joined caption text; the caption text is
    // built only when the title misses.
    if (!needle.empty() && text::to_lowercase(row.title).find(needle) == std::string::npos &&
        text::to_lowercase(take_caption_text(catalog, row.path)).find(needle) == std::string::npos)
      continue;
    out.push_back(row);
  }
  return out;
}

std::string take_caption_text(const Catalog& catalog, const std::string& path) {
  auto it = catalog.captions.find(path);
  if (it == catalog.captions.end()) return {};
  const auto& cues = it->second.status.cues;
  std::string out;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    // Cues are joined by one space, so a query can span two cues: "welcome to" plus "the intro"
    // matches "welcome to the".
    if (i > 0) out += ' ';
    out += cues[i].text;
  }
  return out;
}

void sync_take_captions(const std::string& take_path, const TranscriptStatus& transcript) {
  // A transcript without cues writes nothing, not even a fresh sidecar.
  if (transcript.cues.empty()) return;
  auto held = lock_take_timeline(take_path);
  // If the take's timeline lock cannot be taken, the sidecar and the editor document are left
  // alone.
  if (!held) return;
  auto timeline = read_take_timeline(take_path);
  // A missing or unreadable sidecar is replaced by quick_timeline(take_path, 0, transcript); a
  // readable one keeps every field except the transcript.
  if (!timeline) timeline = quick_timeline(take_path, 0, transcript);
  timeline->transcript = transcript;
  // The catalog already holds the captions; the sidecar copy is a convenience
  // for the editor and is rebuilt from the catalog when it is missing.
  (void)write_take_timeline(take_path, *timeline);
  (void)sync_editor_transcript(take_path, transcript);
}

std::optional<std::string> stored_shortcut_binding(const std::filesystem::path& folder, std::string_view action) {
  // Loading normalizes the catalog, which rewrites shortcut spellings, so a stored " ctrl + shift
  // + k " comes back as CommandOrControl+Shift+K.
  auto catalog = load_normalized_catalog(folder);
  // An unreadable catalog means there is no stored binding, not an error.
  if (!catalog) return std::nullopt;
  auto it = catalog->shortcuts.bindings.find(std::string(action));
  // A blank binding counts as none.
  if (it == catalog->shortcuts.bindings.end() || text::is_blank(it->second)) return std::nullopt;
  return it->second;
}

}  // namespace corv::project
