/*
 * Every live bubble call is a no-op: no bubble is found, changes are refused with false, and the
 * hidden toggle returns its default value.
 */
#include "corv/desktop/live_bubble_link.hpp"

namespace corv::desktop {

std::optional<project::CameraBubble> live_bubble_of_display(const std::filesystem::path&, std::uint32_t) {
  return std::nullopt;
}

bool hand_bubble_change_to_live_bubble(std::uint32_t, const LiveBubbleChange&) { return false; }

bool hand_look_change_to_live_bubble(std::uint32_t, std::string_view, bool, const LiveBubbleChange&) {
  return false;
}

LiveHiddenToggle toggle_live_bubble_hidden() { return {}; }

}  // namespace corv::desktop
