#pragma once
// The first timeline of a take: a single media file, or a project session's
// tracks with opener, lower third and end card.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corv/project/project.hpp"
#include "corv/project/timeline.hpp"

namespace corv::project {

[[nodiscard]] Timeline quick_timeline(std::string media_path, std::uint64_t take_ms, TranscriptStatus transcript);

[[nodiscard]] Timeline session_timeline(std::string_view purpose, std::vector<TimelineTrack> tracks,
                                        const std::vector<Person>& people, std::uint64_t take_ms);

}  // namespace corv::project
