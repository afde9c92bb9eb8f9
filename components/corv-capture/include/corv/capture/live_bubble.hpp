#pragma once
// The one live camera bubble of a running capture. A capture start lays it
// over the screen; the studio ends it or moves it when the source changes or
// the preview restarts. This platform's back end starts no capture, so no
// live bubble is ever running here and these calls find none.

#include <cstdint>
#include <vector>

#include "corv/project/bubbles.hpp"

namespace corv::capture {

// Ends the running live bubble at `end_ms` into its take (0: now) and gives
// its bubble segments; empty when none runs.
std::vector<project::BubbleSegment> finish_live_bubble(std::uint64_t end_ms);

// Moves the running live bubble to a display; nothing when none runs.
void move_live_bubble_to_display(std::uint32_t display_id);

}  // namespace corv::capture
