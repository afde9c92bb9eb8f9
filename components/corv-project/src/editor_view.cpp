/*
 * Turns a take's timeline and editor document into the one JSON object the editor page reads. Each
 * track gets a hidden flag from the document, caption graphics are counted, and waveform peaks are
 * rounded through their shortest text. The undo count comes from the take's saved snapshots, and
 * the take path is written as lossy UTF-8.
 */
#include "corv/project/editor_view.hpp"

#include <algorithm>
#include <cstdlib>

#include "corv/base/float_text.hpp"
#include "corv/base/text.hpp"

namespace corv::project {

json::Value build_editor_view(const std::filesystem::path& take, const Timeline& timeline, const EditorDoc& doc,
                              std::string_view note, const std::vector<float>& waveform) {
  json::Value::Array tracks;
  tracks.reserve(timeline.tracks.size());
  for (const auto& t : timeline.tracks) {
    // A linear search per track. Ids in doc.hidden that match no track are simply never found, so
    // they leave no trace in the output.
    bool hidden = std::ranges::find(doc.hidden, t.id) != doc.hidden.end();
    tracks.emplace_back(json::Value::Object{{"hidden", hidden},
                                            {"id", t.id},
                                            {"kind", t.kind},
                                            {"label", t.label},
                                            {"path", t.path}});
  }
  // Only kind exactly "caption" is counted. A graphic of kind "Caption" is not counted, so the
  // test's two graphics give 1.
  auto captions = std::ranges::count_if(timeline.graphics, [](const TimelineGraphic& g) { return g.kind == "caption"; });
  json::Value::Array peaks;
  peaks.reserve(waveform.size());
  // Each peak as the double nearest its shortest float text (0.091, not
  // 0.09099999815225601): the page reads the same float back either way.
  for (float p : waveform) peaks.push_back(json::Value::from_f64(std::strtod(shortest_text(p).c_str(), nullptr)));
  // captionNote carries the transcript hint only while the transcript has no cues; once any cue
  // exists it is an empty string.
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
      {"undo", json::Value::from_u64(undo_step_count(take))},
      {"waveform", std::move(peaks)},
  });
}

}  // namespace corv::project
