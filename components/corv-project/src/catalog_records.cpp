/*
 * Works on stored records: it fetches or creates the caption document for a recording path,
 * replaces one caption cue, and builds the JSON value for a restored item. It then passes the
 * catalog record types to CORV_JSON_INSTANTIATE.
 */
#include "corv/project/catalog_records.hpp"

#include "corv/base/text.hpp"

namespace corv::project {

CaptionDocument& caption_document_entry(std::map<std::string, CaptionDocument>& captions, const std::string& path) {
  // try_emplace leaves an existing document untouched. Only a new path gets the no-transcriber
  // status and the default caption style.
  auto [it, inserted] = captions.try_emplace(path, CaptionDocument{no_local_transcriber(), default_caption_style()});
  return it->second;
}

std::expected<void, std::string> edit_caption_cue(CaptionDocument& document, std::uint64_t index,
                                                  std::string_view text, std::uint64_t start_ms,
                                                  std::uint64_t end_ms) {
  // A cue may end at the moment it starts. The index must already exist, so this never adds a cue.
  if (end_ms < start_ms) return std::unexpected("a caption has to end after it starts");
  if (index >= document.status.cues.size()) return std::unexpected("that caption is not on the track");
  document.status.cues[index] = TranscriptCue{start_ms, end_ms, std::string(text::trim(text))};
  // Any edit marks the track ready and clears the reason, whatever state it had before.
  document.status.state = "ready";
  document.status.reason.clear();
  return {};
}

json::Value restored_item_value(const RestoredItem& item) {
  json::Value::Object out{{"kind", json::Value(item.kind)}};
  // A project item carries only its id, every other kind carries its path, and a clip also carries
  // its clip.
  if (item.kind == "project") {
    out.emplace("id", json::Value(item.id));
    return json::Value(std::move(out));
  }
  out.emplace("path", json::Value(item.path));
  if (item.kind == "clip") out.emplace("clip", json::to_value(item.clip));
  return json::Value(std::move(out));
}

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::LibraryRow);
CORV_JSON_INSTANTIATE(corv::project::LibraryFolder);
CORV_JSON_INSTANTIATE(corv::project::NamedProject);
CORV_JSON_INSTANTIATE(corv::project::TrashEntry);
CORV_JSON_INSTANTIATE(corv::project::RecoveryOffer);
CORV_JSON_INSTANTIATE(corv::project::StudioSettings);
CORV_JSON_INSTANTIATE(corv::project::ShortcutMap);
CORV_JSON_INSTANTIATE(corv::project::CaptionStyle);
CORV_JSON_INSTANTIATE(corv::project::CaptionDocument);
CORV_JSON_INSTANTIATE(corv::project::ProjectSummary);
