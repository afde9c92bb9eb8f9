#pragma once
// Tidying of what a capture is asked to record, just before a take records or
// a stream publishes, and of lists of texts the page sends.

#include <cstdint>
#include <string>
#include <vector>

namespace corv::desktop {

// What one capture records. The capture code fills it from the studio; the
// members here are those the tidying reads and changes.
struct RecordingRequest {
  std::vector<std::uint32_t> display_ids;  // 0 means none
  bool use_display = false;                // the display choice: its switch ...
  std::uint32_t display_id = 0;            // ... and its display
  std::vector<std::uint32_t> requested_display_ids;
  bool requested_displays_taken = false;
  bool microphone = false;
  std::vector<std::string> microphone_ids;
  bool system_audio = false;
  std::uint32_t microphone_level = 1000;  // thousandths
  std::uint32_t system_level = 1000;
  std::uint32_t camera_level = 1000;
  bool microphone_muted = false;
  bool system_muted = false;
  bool camera_muted = false;

  bool operator==(const RecordingRequest&) const = default;
};

// The trimmed, non-empty texts, each kept once (ASCII case ignored), in order.
std::vector<std::string> unique_nonempty_strings(const std::vector<std::string>& texts);

// Settles the display list and the display choice, and turns off audio that
// is muted or at level 0. Tidying twice changes nothing more.
void normalize_capture_options(RecordingRequest& request);

}  // namespace corv::desktop
