#pragma once
// Tidying of lists of texts the page sends for a capture. The capture request
// itself and its tidying belong to the capture library.

#include <string>
#include <vector>

#include "corv/capture/request.hpp"

namespace corv::desktop {

using capture::normalize_capture_options;
using capture::RecordingRequest;

// The trimmed, non-empty texts, each kept once (ASCII case ignored), in order.
std::vector<std::string> unique_nonempty_strings(const std::vector<std::string>& texts);

}  // namespace corv::desktop
