#pragma once
// The error value of the capture back end, which the live-stream code shares:
// each kind carries what its display text needs.

#include <cstdint>
#include <string>

namespace corv::capture {

struct CaptureError {
  enum class Kind : std::uint8_t { other, unsupported, failed, no_display, window_not_found, display_not_found };
  Kind kind = Kind::other;
  std::string text;      // the sentence of other, unsupported and failed
  std::uint32_t id = 0;  // the window or display that was not found

  static CaptureError other(std::string sentence) { return {Kind::other, std::move(sentence), 0}; }
  static CaptureError unsupported(std::string sentence) { return {Kind::unsupported, std::move(sentence), 0}; }
  static CaptureError failed(std::string sentence) { return {Kind::failed, std::move(sentence), 0}; }

  bool operator==(const CaptureError&) const = default;
};

// The text callers show: the sentence itself for other, "unsupported: " or
// "capture failed: " in front for those kinds.
std::string format_capture_error(const CaptureError& error);

}  // namespace corv::capture
