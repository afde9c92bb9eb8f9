/*
 * Tidies user-chosen capture options in place before a recording request is used. Text lists are
 * trimmed and deduplicated without regard to case. normalize_capture_options settles the display
 * list and switches off muted or silent audio, and running it a second time changes nothing.
 */
#include "corv/desktop/capture_options.hpp"

#include <algorithm>

#include "corv/base/text.hpp"

namespace corv::desktop {

// The first spelling is kept, trimmed; " OBS " and "obs" give "OBS".
std::vector<std::string> unique_nonempty_strings(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const auto& t : texts) {
    auto trimmed = text::trim(t);
    if (trimmed.empty()) continue;
    bool seen = std::any_of(kept.begin(), kept.end(),
                            [&](const std::string& k) { return text::eq_ignore_ascii_case(k, trimmed); });
    if (!seen) kept.emplace_back(trimmed);
  }
  return kept;
}

void normalize_capture_options(RecordingRequest& r) {
  // Only the first call takes the snapshot, so a repeat call cannot overwrite the user's list with
  // a tidied one.
  if (!r.requested_displays_taken) {
    r.requested_display_ids = r.display_ids;
    r.requested_displays_taken = true;
  }
  std::vector<std::uint32_t> tidy;
  // Zeros and repeats are dropped, keeping first positions.
  for (auto id : r.display_ids)
    if (id != 0 && std::find(tidy.begin(), tidy.end(), id) == tidy.end()) tidy.push_back(id);

  const bool chosen = r.use_display && r.display_id != 0;
  if (chosen) {
    // A chosen display not already listed goes to the front: {3,0,3,5} with 7 gives {7,3,5}.
    if (std::find(tidy.begin(), tidy.end(), r.display_id) == tidy.end()) tidy.insert(tidy.begin(), r.display_id);
  } else {
    r.use_display = false;
  }
  // With nothing chosen and nothing left, the original list stays, so {0,0} remains {0,0}.
  if (chosen || !tidy.empty()) r.display_ids = std::move(tidy);

  // Muted or at level 0, the microphone is turned off and its ids are cleared.
  if (r.microphone_muted || r.microphone_level == 0) {
    r.microphone = false;
    r.microphone_ids.clear();
  }
  if (r.system_muted || r.system_level == 0) r.system_audio = false;
  // The camera stays in the request but is forced to level 0 and muted.
  if (r.camera_muted || r.camera_level == 0) {
    r.camera_level = 0;
    r.camera_muted = true;
  }
}

}  // namespace corv::desktop
