#include "corv/project/editor_view.hpp"

#include <algorithm>

#include "corv/base/text.hpp"

namespace corv::project {

json::Value build_editor_view(const std::filesystem::path& take, const Timeline& timeline, const EditorDoc& doc,
                              std::string_view note, const std::vector<float>& waveform) {
  json::Value::Array tracks;
  tracks.reserve(timeline.tracks.size());
  for (const auto& t : timeline.tracks) {
    bool hidden = std::ranges::find(doc.hidden, t.id) != doc.hidden.end();
    tracks.emplace_back(json::Value::Object{{"hidden", hidden},
                                            {"id", t.id},
                                            {"kind", t.kind},
                                            {"label", t.label},
                                            {"path", t.path}});
  }
  auto captions = std::ranges::count_if(timeline.graphics, [](const TimelineGraphic& g) { return g.kind == "caption"; });
  json::Value::Array peaks;
  peaks.reserve(waveform.size());
  for (float p : waveform) peaks.push_back(json::Value::from_f64(static_cast<double>(p)));
  return json::Value(json::Value::Object{
      {"bubbles", json::to_value(timeline.bubbles)},
      {"captionNote", timeline.transcript.cues.empty() ? kCaptionsNeedTranscript : std::string_view()},
      {"captions", json::Value::from_u64(static_cast<std::uint64_t>(captions))},
      {"clips", json::to_value(timeline.clips)},
      {"durationMs", json::Value::from_u64(timeline.duration_ms)},
      {"note", note},
      {"path", text::lossy_utf8(take.native())},
      {"playheadMs", json::Value::from_u64(doc.playhead_ms)},
      {"project", doc.project},
      {"removed", json::to_value(doc.removed)},
      {"tracks", std::move(tracks)},
      {"undo", json::Value::from_u64(read_undo_stack(take).size())},
      {"waveform", std::move(peaks)},
  });
}

}  // namespace corv::project
