#pragma once
// The capture back end's error. Commands and threads show it only through
// `format_capture_error`.

#include <cstdint>
#include <string>

namespace corv::capture {

struct CaptureError {
  enum class Kind : std::uint8_t { other, unsupported, failed, no_display, window_not_found, display_not_found };

  Kind kind = Kind::other;
  std::string text;     // other, unsupported, failed
  std::uint32_t id = 0; // window or display not found

  static CaptureError other(std::string text) { return {Kind::other, std::move(text), 0}; }
  static CaptureError unsupported(std::string text) { return {Kind::unsupported, std::move(text), 0}; }
  static CaptureError failed(std::string text) { return {Kind::failed, std::move(text), 0}; }
  static CaptureError no_display() { return {Kind::no_display, {}, 0}; }
  static CaptureError window_not_found(std::uint32_t id) { return {Kind::window_not_found, {}, id}; }
  static CaptureError display_not_found(std::uint32_t id) { return {Kind::display_not_found, {}, id}; }

  bool operator==(const CaptureError&) const = default;
};

// "unsupported: {}", "capture failed: {}", "no display found",
// "window {} was not found", "display {} was not found", or the text alone.
std::string format_capture_error(const CaptureError& error);

}  // namespace corv::capture
