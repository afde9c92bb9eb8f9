#include "corv/capture/capture_error.hpp"

#include <fmt/format.h>

namespace corv::capture {

std::string format_capture_error(const CaptureError& e) {
  using K = CaptureError::Kind;
  switch (e.kind) {
    case K::other: return e.text;
    case K::unsupported: return "unsupported: " + e.text;
    case K::failed: return "capture failed: " + e.text;
    case K::no_display: return "no display found";
    case K::window_not_found: return fmt::format("window {} was not found", e.id);
    case K::display_not_found: return fmt::format("display {} was not found", e.id);
  }
  return e.text;
}

}  // namespace corv::capture
