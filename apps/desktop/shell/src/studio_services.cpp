/*
 * Forwards the live bubble and display-name operations to the capture and desktop libraries,
 * taking the home folder from the app paths.
 */
#include "studio_services.hpp"

#include "corv/capture/live_bubble.hpp"
#include "corv/desktop/source_names.hpp"

namespace corv::shell {

// These callers keep no segments of the bubble they end.
void finish_live_bubble() { (void)capture::finish_live_bubble(0); }
// The id is passed through unchanged.
void move_live_bubble_to_display(std::uint32_t display_id) { capture::move_live_bubble_to_display(display_id); }

// Names are read from the home folder in paths.
std::map<std::string, std::string> load_display_names(const desktop::AppPaths& paths) {
  return desktop::load_display_names(paths.home);
}

std::expected<void, std::string> apply_preset_display_names(const desktop::AppPaths& paths,
                                                            const std::map<std::string, std::string>& names) {
  return desktop::apply_preset_display_names(paths.home, names);
}

}  // namespace corv::shell
