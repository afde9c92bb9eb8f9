#include "corv/project/edit_actions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "corv/base/text.hpp"
#include "corv/project/clip_rules.hpp"
#include "corv/project/take_sidecars.hpp"

namespace corv::project {
namespace {

using Result = std::expected<void, std::string>;

// The first spelling present with a number: negative gives 0, fractions are
// cut toward zero, too large gives the largest count.
std::optional<std::uint64_t> time_arg(const json::Value& a, std::string_view key, std::string_view other = {}) {
  for (auto k : {key, other}) {
    if (k.empty()) continue;
    const auto* n = a[k].as_number();
    if (!n) continue;
    switch (n->kind) {
      case json::Number::Kind::PosInt: return n->u;
      case json::Number::Kind::NegInt: return 0;
      case json::Number::Kind::Float:
        if (!(n->f > 0)) return 0;
        if (n->f >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
        return static_cast<std::uint64_t>(n->f);
    }
  }
  return std::nullopt;
}

// The first spelling present with text, trimmed; empty when none.
std::string text_arg(const json::Value& a, std::string_view key, std::string_view other = {}) {
  for (auto k : {key, other}) {
    if (k.empty()) continue;
    if (const auto* s = a[k].as_string()) return std::string(text::trim(*s));
  }
  return {};
}

std::string clip_id_arg(const json::Value& a) { return text_arg(a, "clipId", "id"); }

std::string not_on_timeline(std::string_view id) { return fmt::format("that clip is not on the timeline ({})", text::quoted_input(id)); }

Result trim(Timeline& t, const json::Value& a) {
  auto start = time_arg(a, "startMs", "start_ms");
  if (!start) return std::unexpected("trim needs a start");
  auto end = time_arg(a, "endMs", "end_ms");
  if (!end) return std::unexpected("trim needs an end");
  auto clips = t.clips;
  auto id = clip_id_arg(a);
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

Result split(Timeline& t, EditorDoc& doc, const json::Value& a) {
  auto at = time_arg(a, "atMs", "at_ms");
  if (!at) return std::unexpected("split needs a time in milliseconds");
  auto clips = t.clips;
  auto inside = std::ranges::find_if(clips, [&](const TimelineClip& c) { return c.start_ms < *at && *at < c.end_ms; });
  if (inside == clips.end()) return std::unexpected("the playhead is not inside a clip");
  TimelineClip after{new_clip_id(t, doc), *at, inside->end_ms};
  inside->end_ms = *at;
  clips.insert(inside + 1, std::move(after));
  doc.playhead_ms = *at;
  return set_timeline_clips(t, std::move(clips));
}

Result set_track_hidden(Timeline& t, EditorDoc& doc, const json::Value& a, bool hide) {
  auto name = text_arg(a, "track", "id");
  if (name.empty()) return std::unexpected("name the track");
  auto track = std::ranges::find_if(t.tracks, [&](const TimelineTrack& tr) {
    return text::eq_ignore_ascii_case(tr.id, name) || text::eq_ignore_ascii_case(tr.label, name);
  });
  if (track == t.tracks.end()) return std::unexpected(fmt::format("that track is not on the timeline ({})", text::quoted_input(name)));
  std::erase(doc.hidden, track->id);
  if (hide) doc.hidden.push_back(track->id);
  return {};
}

Result add_source(Timeline& t, const json::Value& a) {
  auto kind = text::ascii_lowercase(text_arg(a, "kind"));
  if (kind != "video" && kind != "audio" && kind != "input") return std::unexpected("a source is video, audio, or input");
  auto label = text_arg(a, "label");
  if (label.empty()) return std::unexpected("a source needs a label");
  t.tracks.push_back({fmt::format("src-{}", t.tracks.size() + 1), std::move(label), std::move(kind),
                      text_arg(a, "source", "path")});
  return {};
}

Result trash(Timeline& t, EditorDoc& doc, const json::Value& a) {
  auto id = clip_id_arg(a);
  if (t.clips.size() < 2) return std::unexpected("the edit needs at least one clip");
  auto clips = t.clips;
  auto target = std::ranges::find(clips, id, &TimelineClip::id);
  if (target == clips.end()) return std::unexpected(not_on_timeline(id));
  doc.removed.push_back(*target);
  clips.erase(target);
  return set_timeline_clips(t, std::move(clips));
}

Result move_bubble(Timeline& t, const EditorDoc& doc, const json::Value& a) {
  auto x = a["x"].as_f64();
  auto y = a["y"].as_f64();
  if (!x || !y) return std::unexpected("move bubble needs an x and a y from 0 to 1");
  double cx = std::clamp(*x, 0.0, 1.0);
  double cy = std::clamp(*y, 0.0, 1.0);
  if (t.bubbles.empty()) {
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
  if (t.transcript.cues.empty() || std::ranges::any_of(t.graphics, is_caption)) return;
  std::size_t k = 0;
  for (const auto& cue : t.transcript.cues) {
    std::uint64_t length = cue.end_ms > cue.start_ms ? cue.end_ms - cue.start_ms : 0;
    t.graphics.push_back({fmt::format("caption-{}", ++k), "caption", cue.start_ms, length == 0 ? 1 : length,
                          {{"text", cue.text}}});
  }
}

std::vector<TimelineGraphic> caption_graphics(const std::vector<TimelineGraphic>& graphics) {
  std::vector<TimelineGraphic> out;
  std::ranges::copy_if(graphics, std::back_inserter(out), is_caption);
  return out;
}

}  // namespace

std::expected<void, std::string> apply_edit_action(Timeline& timeline, EditorDoc& doc, const json::Value& action) {
  const auto* name_text = action["action"].as_string();
  const std::string name = text::ascii_lowercase(text::trim(name_text ? std::string_view(*name_text) : ""));
  if (name == "trim") return trim(timeline, action);
  if (name == "split") return split(timeline, doc, action);
  if (name == "hide") return set_track_hidden(timeline, doc, action, true);
  if (name == "show") return set_track_hidden(timeline, doc, action, false);
  if (name == "add") return add_source(timeline, action);
  if (name == "trash") return trash(timeline, doc, action);
  if (name == "bubble") return move_bubble(timeline, doc, action);
  if (name == "captions") {
    add_captions(timeline);
    return {};
  }
  return std::unexpected("unknown edit action: " + text::quoted_input(name));
}

std::optional<std::string> editor_export_cuts(const std::filesystem::path& take, std::uint64_t duration_ms) {
  auto editor = load_editor_state(take, duration_ms).timeline;
  auto stored = read_take_timeline(take).value_or(Timeline{});
  bool bubbles_agree = editor.bubbles == stored.bubbles;
  bool captions_agree = caption_graphics(editor.graphics) == caption_graphics(stored.graphics);
  if (bubbles_agree && captions_agree) return std::nullopt;
  return "Export writes the clip cuts only. Camera-bubble placement and captions stay on the Editor tracks and are not "
         "burned into the file.";
}

}  // namespace corv::project
