#include "corv/project/catalog_service.hpp"

#include <algorithm>
#include <unordered_set>

#include "corv/base/text.hpp"
#include "corv/project/catalog_actions.hpp"
#include "corv/project/catalog_answers.hpp"
#include "corv/project/catalog_payload.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/project/editor.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/project/timeline_builders.hpp"
#include "corv/base/try.hpp"
#include "corv/project/transcription.hpp"

namespace corv::project {
namespace {

using Answer = std::expected<json::Value, std::string>;

[[nodiscard]] Answer captions_edit(const std::filesystem::path& folder, const json::Value& p) {
  std::string path(payload_text(p, "path"));
  auto text = payload_text(p, "text");
  auto index = payload_number(p, "index");
  auto start_ms = payload_number(p, "startMs");
  auto end_ms = payload_number(p, "endMs");
  std::optional<TranscriptStatus> edited;
  auto answer = change_studio_catalog(folder, [&](Catalog& catalog) -> Answer {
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
Answer captions_generate(const std::filesystem::path& folder, const json::Value& p) {
  std::string path(payload_text(p, "path"));
  auto status = transcribe_take_locally(path);
  sync_take_captions(path, status);
  return change_studio_catalog(folder, [&](Catalog& catalog) -> Answer {
    auto stored = catalog.captions.find(path);
    bool keep_cues = status.cues.empty() && stored != catalog.captions.end() && !stored->second.status.cues.empty();
    if (!keep_cues) {
      CaptionStyle style = stored != catalog.captions.end() ? stored->second.style : default_caption_style();
      catalog.captions.insert_or_assign(path, CaptionDocument{status, style});
    }
    return json::Value(json::Value::Object{{"captions", json::to_value(catalog.captions.at(path))}});
  });
}

Answer captions_export(const std::filesystem::path& folder, const json::Value& p, const CaptionBurner& burner) {
  std::string path(payload_text(p, "path"));
  bool burn = payload_flag(p, "burn");
  CaptionDocument document = generate_captions({});
  if (auto catalog = load_studio_catalog(folder); catalog) {
    if (auto it = catalog->captions.find(path); it != catalog->captions.end()) document = it->second;
  }
  auto name = take_file_name(path);
  std::string stem = name ? std::filesystem::path(*name).stem().string() : std::string("captions");
  if (stem.empty()) stem = "captions";
  return export_captions(folder, path, stem, document, burn, burner);
}

}  // namespace

std::expected<json::Value, std::string> catalog_service_dispatch(const std::filesystem::path& folder,
                                                                 std::string_view action,
                                                                 const json::Value& payload,
                                                                 const CaptionBurner& burner) {
  if (action == "get" || action == "filter" || action == "settings_get") {
    auto catalog = CORV_TRY(load_normalized_catalog(folder));
    if (action == "get") return catalog_snapshot(catalog);
    if (action == "filter") {
      auto rows = filter_library_rows(catalog, payload_text(payload, "folderId"), payload_text(payload, "categoryId"),
                                      payload_text(payload, "tag"), payload_text(payload, "query"));
      return json::Value(json::Value::Object{{"rows", json::to_value(rows)}});
    }
    return settings_view(catalog, payload_flag(payload, "autoCheck", true), payload_flag(payload, "autoDownload"),
                         payload_flag(payload, "autoInstall"), payload_text(payload, "screen"),
                         payload_text(payload, "camera"));
  }
  if (action == "captions_generate") return captions_generate(folder, payload);
  if (action == "captions_edit") return captions_edit(folder, payload);
  if (action == "captions_export") return captions_export(folder, payload, burner);
  return change_studio_catalog(
      folder, [&](Catalog& catalog) { return studio_catalog_action_dispatch(catalog, action, payload); });
}

std::vector<LibraryRow> filter_library_rows(const Catalog& catalog, std::string_view folder_id,
                                            std::string_view category_id, std::string_view tag,
                                            std::string_view query) {
  auto needle = text::to_lowercase(text::trim(query));
  std::unordered_set<std::string_view> discarded(catalog.discarded.begin(), catalog.discarded.end());
  std::vector<LibraryRow> out;
  for (const auto& row : catalog.rows) {
    if (row.trashed || discarded.contains(row.path)) continue;
    if (!folder_id.empty() && row.folder_id != folder_id) continue;
    if (!category_id.empty() && row.category_id != category_id) continue;
    if (!tag.empty() && std::ranges::find(row.tags, tag) == row.tags.end()) continue;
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
    if (i > 0) out += ' ';
    out += cues[i].text;
  }
  return out;
}

void sync_take_captions(const std::string& take_path, const TranscriptStatus& transcript) {
  if (transcript.cues.empty()) return;
  auto timeline = read_take_timeline(take_path);
  if (!timeline) timeline = quick_timeline(take_path, 0, transcript);
  timeline->transcript = transcript;
  // The catalog already holds the captions; the sidecar copy is a convenience
  // for the editor and is rebuilt from the catalog when it is missing.
  (void)write_take_timeline(take_path, *timeline);
  (void)sync_editor_transcript(take_path, transcript);
}

std::optional<std::string> stored_shortcut_binding(const std::filesystem::path& folder, std::string_view action) {
  auto catalog = load_normalized_catalog(folder);
  if (!catalog) return std::nullopt;
  auto it = catalog->shortcuts.bindings.find(std::string(action));
  if (it == catalog->shortcuts.bindings.end() || text::is_blank(it->second)) return std::nullopt;
  return it->second;
}

}  // namespace corv::project
