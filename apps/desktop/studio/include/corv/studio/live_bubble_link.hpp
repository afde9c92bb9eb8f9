#pragma once
// Where the bubble and look commands meet the live bubble of a running
// capture (corv/capture/live_bubble.hpp). Each hand-over is one call here;
// every call does nothing when no live bubble runs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corv/capture/live_bubble.hpp"
#include "corv/project/bubbles.hpp"

namespace corv::desktop {

// A change for the running live bubble; an absent field leaves its value as it
// is.
using LiveBubbleChange = capture::LiveBubbleChange;

// The live values of the display's bubble while a live bubble of that display
// runs (in this process, or published by another); none otherwise.
[[nodiscard]] std::optional<project::CameraBubble> live_bubble_of_display(const std::filesystem::path& data_folder,
                                                                          std::uint32_t display);

// After a display's bubble was stored: a live bubble without a display yet
// takes this one, and a live bubble of this display takes the change. True
// when a live bubble took it.
bool hand_bubble_change_to_live_bubble(std::uint32_t display, const LiveBubbleChange& change);

// After a display's look of `shape` was stored: the live bubble takes the
// change when `bubble_has_shape` (the display's bubble is of that shape), or
// when it shows that shape on this display (taking the display when it has
// none yet). True when a live bubble took it.
bool hand_look_change_to_live_bubble(std::uint32_t display, std::string_view shape, bool bubble_has_shape,
                                     const LiveBubbleChange& change);

struct LiveHiddenToggle {
  std::uint32_t display = 1;   // the live bubble's display; 1 without one, or when it is unset
  std::optional<bool> hidden;  // its new hidden switch; none when no live bubble took the flip
};

// Flips the running live bubble's hidden switch.
[[nodiscard]] LiveHiddenToggle toggle_live_bubble_hidden();

}  // namespace corv::desktop
