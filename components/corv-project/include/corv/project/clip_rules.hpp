#pragma once
// The rules every clip list obeys before it is rendered or stored, and the
// clip list of a timeline that stores none. Messages go to the user unchanged.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "corv/project/timeline.hpp"

namespace corv::project {

// `take_ms` 0 means the take's length is unknown and switches the length test off.
[[nodiscard]] std::expected<void, std::string> validate_clip(const TimelineClip& clip, std::uint64_t take_ms);

// Clips are not compared with one another: overlaps, order and repeated ids pass.
[[nodiscard]] std::expected<void, std::string> validate_clips(const std::vector<TimelineClip>& clips,
                                                              std::uint64_t take_ms);

// Stores `clips` against the timeline's own duration and sets the trim to the
// first clip's span. On a message the timeline is left exactly as it was.
[[nodiscard]] std::expected<void, std::string> set_timeline_clips(Timeline& timeline,
                                                                  std::vector<TimelineClip> clips);

// The stored clips, or the trimmed range as the one clip "clip-1".
[[nodiscard]] std::vector<TimelineClip> effective_clips(const Timeline& timeline);

[[nodiscard]] TimelineClip whole_take_clip(std::uint64_t take_ms);

}  // namespace corv::project
