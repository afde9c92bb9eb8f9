/*
 * Applies named edit actions, given as JSON objects, to a Timeline and its EditorDoc.
 * apply_edit_action trims and lowercases the "action" name and finds its row in a table built
 * once. The row reads the listed keys as optional arguments, then calls the handler. Handlers that
 * change clips work on a copy and commit it through set_timeline_clips, which validates the whole
 * list before writing. editor_export_cuts compares the editor's bubbles and captions with the
 * stored take timeline.
 */
#include "corv/project/edit_actions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "corv/base/action_table.hpp"
#include "corv/base/text.hpp"
#include "corv/project/clip_rules.hpp"
#include "corv/project/take_sidecars.hpp"

namespace corv::project {
namespace {

using Result = std::expected<void, std::string>;

using Time = OptArg<EditTime>;
using Text = OptArg<std::string>;

// Several spellings reach an edit (the page's, the instructions', the AI's):
// the first one given counts.
std::optional<std::uint64_t> first_time(const std::optional<EditTime>& a, const std::optional<EditTime>& b = {}) {
  if (a) return a->ms;
  if (b) return b->ms;
  return std::nullopt;
}

// Trimmed; empty when neither is given.
std::string first_text(const std::optional<std::string>& a, const std::optional<std::string>& b = {}) {
  // Presence decides, not content: a given but blank first value yields "" even when the second
  // holds text.
  const auto& given = a ? a : b;
  return given ? std::string(text::trim(*given)) : std::string();
}

// The edit in hand: the timeline and the editor document it changes.
struct Edit {
  Timeline& timeline;
  EditorDoc& doc;
};

std::string not_on_timeline(std::string_view id) { return fmt::format("that clip is not on the timeline ({})", text::quoted_input(id)); }

// Both times are required. A clip id picks the clip; without one the first clip changes.
// set_timeline_clips checks the times, refusing for example an end before the start, and leaves
// the clips as they were. With clips a 0–2000 and b 5000–9000 and no id, start 100 and end 1500
// make a 100–1500 and set the trim to 100–1500.
Result trim(Edit& e, const std::optional<EditTime>& start_ms, const std::optional<EditTime>& start_ms_,
            const std::optional<EditTime>& end_ms, const std::optional<EditTime>& end_ms_,
            const std::optional<std::string>& clip_id, const std::optional<std::string>& id_) {
  Timeline& t = e.timeline;
  auto start = first_time(start_ms, start_ms_);
  if (!start) return std::unexpected("trim needs a start");
  auto end = first_time(end_ms, end_ms_);
  if (!end) return std::unexpected("trim needs an end");
  auto clips = t.clips;
  auto id = first_text(clip_id, id_);
  auto target = clips.begin();
  if (!id.empty()) {
    target = std::ranges::find(clips, id, &TimelineClip::id);
    if (target == clips.end()) return std::unexpected(not_on_timeline(id));
  } else if (clips.empty()) {
    return std::unexpected("the edit needs at least one clip");
  }
  target->start_ms = *start;
  target->end_ms = *end;
  return set_timeline_clips(t, std::move(clips));
}

// Returns the lowest clip-N used by neither a current clip nor a trashed one, so a trashed clip's
// id is not reused. With clip-1 and clip-3 on the timeline and clip-2 trashed, it gives clip-4.
std::string new_clip_id(const Timeline& t, const EditorDoc& doc) {
  auto taken = [&](const std::string& id) {
    return std::ranges::find(t.clips, id, &TimelineClip::id) != t.clips.end() ||
           std::ranges::find(doc.removed, id, &TimelineClip::id) != doc.removed.end();
  };
  for (std::uint64_t n = 1;; ++n) {
    auto id = fmt::format("clip-{}", n);
    if (!taken(id)) return id;
  }
}

Result split(Edit& e, const std::optional<EditTime>& at_ms, const std::optional<EditTime>& at_ms_) {
  Timeline& t = e.timeline;
  EditorDoc& doc = e.doc;
  auto at = first_time(at_ms, at_ms_);
  if (!at) return std::unexpected("split needs a time in milliseconds");
  auto clips = t.clips;
  // Only a clip that strictly contains the time is split; a time on a clip boundary matches none.
  auto inside = std::ranges::find_if(clips, [&](const TimelineClip& c) { return c.start_ms < *at && *at < c.end_ms; });
  if (inside == clips.end()) return std::unexpected("the playhead is not inside a clip");
  // The new clip takes the second half and goes right after the clip it came from, so clip 0–4000
  // split at 1500 becomes 0–1500 followed by 1500–4000.
  TimelineClip after{new_clip_id(t, doc), *at, inside->end_ms};
  inside->end_ms = *at;
  clips.insert(inside + 1, std::move(after));
  doc.playhead_ms = *at;
  return set_timeline_clips(t, std::move(clips));
}

Result set_track_hidden(Edit& e, const std::optional<std::string>& track_, const std::optional<std::string>& id_,
                        bool hide) {
  Timeline& t = e.timeline;
  EditorDoc& doc = e.doc;
  auto name = first_text(track_, id_);
  if (name.empty()) return std::unexpected("name the track");
  // The name matches a track's id or label, ignoring ASCII case, and the first match wins.
  auto track = std::ranges::find_if(t.tracks, [&](const TimelineTrack& tr) {
    return text::eq_ignore_ascii_case(tr.id, name) || text::eq_ignore_ascii_case(tr.label, name);
  });
  if (track == t.tracks.end()) return std::unexpected(fmt::format("that track is not on the timeline ({})", text::quoted_input(name)));
  // Erasing before adding leaves the id in hidden at most once, so hiding twice adds no duplicate,
  // and show clears it.
  std::erase(doc.hidden, track->id);
  if (hide) doc.hidden.push_back(track->id);
  return {};
}

Result add_source(Edit& e, const std::optional<std::string>& kind_, const std::optional<std::string>& label_,
                  const std::optional<std::string>& source, const std::optional<std::string>& path) {
  Timeline& t = e.timeline;
  // The kind is trimmed and lowercased first, so " Video " is accepted as video.
  auto kind = text::ascii_lowercase(first_text(kind_));
  if (kind != "video" && kind != "audio" && kind != "input") return std::unexpected("a source is video, audio, or input");
  auto label = first_text(label_);
  if (label.empty()) return std::unexpected("a source needs a label");
  // The track's path is opened later through the C library, which would end
  // it at a NUL and open another file. Every route into the document meets
  // here: the payload, an instruction, the AI's answer.
  for (const auto& [key, given] : {std::pair{"source", &source}, std::pair{"path", &path}})
    if (*given && (*given)->find('\0') != std::string::npos)
      return std::unexpected(fmt::format("the {} holds a NUL character", key));
  // A track without a file would be handed to ffmpeg as an empty input.
  auto file = first_text(source, path);
  if (file.empty()) return std::unexpected("a source needs a path");
  // The id numbers tracks by count, so with two tracks the new one is src-3. The label and path
  // are stored trimmed.
  t.tracks.push_back({fmt::format("src-{}", t.tracks.size() + 1), std::move(label), std::move(kind), std::move(file)});
  return {};
}

Result trash(Edit& e, const std::optional<std::string>& clip_id, const std::optional<std::string>& id_) {
  Timeline& t = e.timeline;
  EditorDoc& doc = e.doc;
  auto id = first_text(clip_id, id_);
  // With fewer than two clips the count is refused before the id is looked up.
  if (t.clips.size() < 2) return std::unexpected("the edit needs at least one clip");
  auto clips = t.clips;
  auto target = std::ranges::find(clips, id, &TimelineClip::id);
  if (target == clips.end()) return std::unexpected(not_on_timeline(id));
  // The removed clip stays in doc.removed, where new_clip_id still sees its id.
  doc.removed.push_back(*target);
  clips.erase(target);
  return set_timeline_clips(t, std::move(clips));
}

// Both coordinates are clamped into 0..1, so 1.4 is stored as 1. With no bubbles a new one covers
// the take. Otherwise the bubble under the playhead moves, or the first one if none is under it.
Result move_bubble(Edit& e, std::optional<double> x, std::optional<double> y) {
  Timeline& t = e.timeline;
  const EditorDoc& doc = e.doc;
  if (!x || !y) return std::unexpected("move bubble needs an x and a y from 0 to 1");
  double cx = std::clamp(*x, 0.0, 1.0);
  double cy = std::clamp(*y, 0.0, 1.0);
  if (t.bubbles.empty()) {
    // A take length of 0 still gives the segment an end of 1 ms.
    t.bubbles.push_back(BubbleSegment{"bubble-1", 0, std::max<std::uint64_t>(t.duration_ms, 1), cx, cy, 0.22,
                                      "widescreen", false, false, false, ShapeLook{}});
    return {};
  }
  auto target = std::ranges::find_if(t.bubbles, [&](const BubbleSegment& s) {
    return s.start_ms <= doc.playhead_ms && doc.playhead_ms < s.end_ms;
  });
  if (target == t.bubbles.end()) target = t.bubbles.begin();
  target->x = cx;
  target->y = cy;
  return {};
}

bool is_caption(const TimelineGraphic& g) { return g.kind == "caption"; }

void add_captions(Timeline& t) {
  // Does nothing when there are no cues or a caption already exists, so running it again adds no
  // duplicates.
  if (t.transcript.cues.empty() || std::ranges::any_of(t.graphics, is_caption)) return;
  std::size_t k = 0;
  for (const auto& cue : t.transcript.cues) {
    std::uint64_t length = cue.end_ms > cue.start_ms ? cue.end_ms - cue.start_ms : 0;
    // Captions are numbered from caption-1 in cue order; a cue whose end is not after its start
    // still gets 1 ms.
    t.graphics.push_back({fmt::format("caption-{}", ++k), "caption", cue.start_ms, length == 0 ? 1 : length,
                          {{"text", cue.text}}});
  }
}

std::vector<TimelineGraphic> caption_graphics(const std::vector<TimelineGraphic>& graphics) {
  std::vector<TimelineGraphic> out;
  std::ranges::copy_if(graphics, std::back_inserter(out), is_caption);
  return out;
}

Result add_captions_edit(Edit& e) {
  add_captions(e.timeline);
  return {};
}

// Each row gives the action name, the handler, and the keys read for its parameters in order.
// Paired keys such as startMs and start_ms are two spellings, which first_time or first_text
// merge.
const ActionTable<Edit, Result>& edit_table() {
  static const auto table = [] {
    ActionTable<Edit, Result> t;
    t.row("trim", trim, Time{"startMs"}, Time{"start_ms"}, Time{"endMs"}, Time{"end_ms"}, Text{"clipId"}, Text{"id"})
        .row("split", split, Time{"atMs"}, Time{"at_ms"})
        .row("hide", [](Edit& e, const std::optional<std::string>& track, const std::optional<std::string>& id) {
          return set_track_hidden(e, track, id, true);
        }, Text{"track"}, Text{"id"})
        .row("show", [](Edit& e, const std::optional<std::string>& track, const std::optional<std::string>& id) {
          return set_track_hidden(e, track, id, false);
        }, Text{"track"}, Text{"id"})
        .row("add", add_source, Text{"kind"}, Text{"label"}, Text{"source"}, Text{"path"})
        .row("trash", trash, Text{"clipId"}, Text{"id"})
        .row("bubble", move_bubble, OptArg<double>{"x"}, OptArg<double>{"y"})
        .row("captions", add_captions_edit);
    return t;
  }();
  return table;
}

}  // namespace

std::expected<void, std::string> apply_edit_action(Timeline& timeline, EditorDoc& doc, const json::Value& action) {
  const auto* name_text = action["action"].as_string();
  // A missing or non-string action becomes an empty name and is reported as unknown.
  const std::string name = text::ascii_lowercase(text::trim(name_text ? std::string_view(*name_text) : ""));
  const auto* row = edit_table().find(name);
  if (!row) return std::unexpected("unknown edit action: " + text::quoted_input(name));
  Edit edit{timeline, doc};
  return row->run(edit, action);
}

std::optional<std::string> editor_export_cuts(const std::filesystem::path& take, std::uint64_t duration_ms) {
  // Reports only when bubbles or caption graphics differ between the editor state and the stored
  // timeline. A missing stored timeline counts as empty, and other graphics are not compared.
  auto editor = load_editor_state(take, duration_ms).timeline;
  auto stored = read_take_timeline(take).value_or(Timeline{});
  bool bubbles_agree = editor.bubbles == stored.bubbles;
  bool captions_agree = caption_graphics(editor.graphics) == caption_graphics(stored.graphics);
  if (bubbles_agree && captions_agree) return std::nullopt;
  return "Export writes the clip cuts only. Camera-bubble placement and captions stay on the Editor tracks and are not "
         "burned into the file.";
}

}  // namespace corv::project

namespace corv::json {

// Any JSON number is accepted. Negative integers, and floats not above 0 (NaN included), read as
// 0. A float at or beyond 2^64, the double that literal rounds to, reads as the uint64 maximum.
// Other floats are truncated, so 1.9 gives 1.
Status Codec<project::EditTime>::read(const Value& v, project::EditTime& out) {
  const auto* n = v.as_number();
  if (!n) return std::unexpected(invalid_type(unexpected_of(v), "a time in milliseconds"));
  switch (n->kind) {
    case Number::Kind::PosInt: out.ms = n->u; break;
    case Number::Kind::NegInt: out.ms = 0; break;
    case Number::Kind::Float:
      if (!(n->f > 0)) out.ms = 0;
      else if (n->f >= 18446744073709551615.0) out.ms = std::numeric_limits<std::uint64_t>::max();
      else out.ms = static_cast<std::uint64_t>(n->f);
      break;
  }
  return {};
}

}  // namespace corv::json
