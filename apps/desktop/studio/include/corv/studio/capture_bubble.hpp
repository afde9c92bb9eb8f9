#pragma once
// The camera bubble at the start of a take or stream: its rectangle is laid
// into the capture request, so the back end composes it where the user put
// it, and the live bubble is started so that it can still move while the
// capture runs.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "corv/capture/request.hpp"
#include "corv/project/bubbles.hpp"

namespace corv::desktop {

// The scale of the display's cutout look (display 0 read as 1); 1.0 when it
// has none stored.
[[nodiscard]] double read_cutout_look_value(const std::filesystem::path& data_folder, std::uint32_t display);

struct CutoutPlacement {
  bool placed = false;  // a cutout bubble of finite size was placed
  double size = 0;      // its size, held within 0.12..0.6
};

// Places the bubble into a request that lays the camera over the screen in
// pip without regions: layout custom, the whole frame and the bubble's
// rectangle, the round switch for a circle. `width` x `height` is the screen
// in pixels (0 when not known); `scale` the cutout look's scale.
CutoutPlacement place_capture_bubble(capture::RecordingRequest& request, const project::CameraBubble& bubble,
                                     std::uint32_t width, std::uint32_t height, double scale);

// Starts the take's live bubble when the request lays the camera over the
// screen and the camera overlay is on (placing it into the request where the
// builder did not), else ends a running one. Answers the live bubble's notice
// or its error.
[[nodiscard]] std::expected<std::string, std::string> start_capture_bubble(capture::RecordingRequest& request,
                                                                           bool camera_overlay,
                                                                           const std::filesystem::path& data_folder,
                                                                           const CutoutPlacement& placement);

}  // namespace corv::desktop
