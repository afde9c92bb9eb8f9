/*
 * Checks timeline clips and keeps a Timeline's trim in step with them. A take length of 0 counts
 * as unknown and skips the length test. set_timeline_clips validates the whole list before writing
 * anything, so a refused list leaves the timeline as it was. The trim then comes from the first
 * clip in list order, not the earliest.
 */
#include "corv/project/clip_rules.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "corv/base/text.hpp"

namespace corv::project {

std::expected<void, std::string> validate_clip(const TimelineClip& clip, std::uint64_t take_ms) {
  if (text::is_blank(clip.id)) return std::unexpected(std::string("a clip needs an id"));
  if (clip.end_ms <= clip.start_ms) return std::unexpected(std::string("a clip has to end after it starts"));
  if (take_ms != 0 && clip.end_ms > take_ms)
    return std::unexpected(fmt::format("a clip cannot run past the end of the take ({} ms)", take_ms));
  return {};
}

std::expected<void, std::string> validate_clips(const std::vector<TimelineClip>& clips, std::uint64_t take_ms) {
  if (clips.empty()) return std::unexpected(std::string("the edit needs at least one clip"));
  for (const auto& clip : clips) CORV_TRY(validate_clip(clip, take_ms));
  return {};
}

std::expected<void, std::string> set_timeline_clips(Timeline& timeline, std::vector<TimelineClip> clips) {
  CORV_TRY(validate_clips(clips, timeline.duration_ms));
  timeline.trim_start_ms = clips.front().start_ms;
  timeline.trim_end_ms = clips.front().end_ms;
  timeline.clips = std::move(clips);
  return {};
}

std::vector<TimelineClip> effective_clips(const Timeline& timeline) {
  if (!timeline.clips.empty()) return timeline.clips;
  // With no stored clips, one clip spans the trim. A trim end of 0 means the take's end, and the
  // start is held at the end, so a start of 5000 on a 3000 ms take gives 3000–3000.
  std::uint64_t end = timeline.trim_end_ms != 0 ? timeline.trim_end_ms : timeline.duration_ms;
  std::uint64_t start = std::min(timeline.trim_start_ms, end);
  return {TimelineClip{"clip-1", start, end}};
}

TimelineClip whole_take_clip(std::uint64_t take_ms) { return TimelineClip{"clip-1", 0, take_ms}; }

}  // namespace corv::project
