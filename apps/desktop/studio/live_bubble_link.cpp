/*
 * Links studio commands to the capture layer's single live camera bubble. It reads a display's
 * stored bubble and passes position or look changes on only when the bubble belongs to the given
 * display. It also flips the bubble's hidden state.
 */
#include "corv/studio/live_bubble_link.hpp"

namespace corv::desktop {

std::optional<project::CameraBubble> live_bubble_of_display(const std::filesystem::path& data_folder,
                                                            std::uint32_t display) {
  auto live = capture::read_live_bubble(data_folder, display);
  if (!live) return std::nullopt;
  return std::move(live->bubble);
}

bool hand_bubble_change_to_live_bubble(std::uint32_t display, const LiveBubbleChange& change) {
  // A bubble not yet tied to a display is tied to this one, so the check below then passes.
  if (!capture::live_bubble_display()) capture::adopt_live_bubble_display(display);
  if (capture::live_bubble_display() != display) return false;
  return capture::apply_live_bubble_change(change);
}

bool hand_look_change_to_live_bubble(std::uint32_t display, std::string_view shape, bool bubble_has_shape,
                                     const LiveBubbleChange& change) {
  // A running bubble that already shows this shape is claimed for this display. Otherwise the
  // change applies only when the stored bubble has the shape.
  bool shows_shape = capture::live_bubble_shape() == shape;
  if (shows_shape) capture::adopt_live_bubble_display(display);
  bool shown_here = shows_shape && capture::live_bubble_display() == display;
  if (!bubble_has_shape && !shown_here) return false;
  return capture::apply_live_bubble_change(change);
}

LiveHiddenToggle toggle_live_bubble_hidden() {
  LiveHiddenToggle toggle;
  // Display 1 is reported when no display holds the bubble.
  toggle.display = capture::live_bubble_display().value_or(1);
  toggle.hidden = capture::toggle_live_bubble_hidden();
  return toggle;
}

}  // namespace corv::desktop
