#include "corv/capture/live_bubble.hpp"

namespace corv::capture {

std::vector<project::BubbleSegment> finish_live_bubble(std::uint64_t) { return {}; }

void move_live_bubble_to_display(std::uint32_t) {}

}  // namespace corv::capture
