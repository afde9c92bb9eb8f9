/*
 * Turns a CaptureError into the sentence shown for its kind: free text passes through unchanged,
 * unsupported and failed gain a prefix, and the not-found kinds name their numeric id.
 */
#include "corv/capture/capture_error.hpp"

#include <fmt/format.h>

namespace corv::capture {

std::string format_capture_error(const CaptureError& error) {
  switch (error.kind) {
    case CaptureError::Kind::other: return error.text;
    case CaptureError::Kind::unsupported: return "unsupported: " + error.text;
    case CaptureError::Kind::failed: return "capture failed: " + error.text;
    case CaptureError::Kind::no_display: return "no display found";
    case CaptureError::Kind::window_not_found: return fmt::format("window {} was not found", error.id);
    case CaptureError::Kind::display_not_found: return fmt::format("display {} was not found", error.id);
  }
  // Reached only for a kind value outside the listed enumerators, and it falls back to the raw
  // text.
  return error.text;
}

}  // namespace corv::capture
