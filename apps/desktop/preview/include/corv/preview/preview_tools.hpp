#pragma once
// Whether the GStreamer command-line tools, and the four elements a Linux
// live preview pipeline uses, are installed. Only the tools are started and
// their answers read; nothing changes. A tool that is missing, cannot start
// or fails counts as missing, never as an error.

#include <chrono>
#include <string>
#include <string_view>

#include "corv/base/json.hpp"

namespace corv::desktop {

// How long one tool may run. gst-inspect-1.0 builds its plugin registry on
// its first run, which takes a few seconds; the limit only keeps a tool that
// hangs from holding its command for ever.
inline constexpr std::chrono::seconds kPreviewToolTimeLimit{60};

struct GstElementReport {
  bool gst_inspect = false;
  bool pipewiresrc = false;
  bool videoconvert = false;
  bool jpegenc = false;
  bool fdsink = false;
  bool publishing = false;  // never set by this probe
  bool operator==(const GstElementReport&) const = default;
};

constexpr auto describe(std::type_identity<GstElementReport>) {
  using namespace corv::json;
  using R = GstElementReport;
  return record<R>("GstElementReport", required("gst_inspect", &R::gst_inspect),
                   required("pipewiresrc", &R::pipewiresrc), required("videoconvert", &R::videoconvert),
                   required("jpegenc", &R::jpegenc), required("fdsink", &R::fdsink),
                   required("publishing", &R::publishing));
}

// A sentence for the user and the same facts as a compact JSON text.
struct PreviewToolsCheck {
  std::string line;
  std::string json;
  bool operator==(const PreviewToolsCheck&) const = default;
};

constexpr auto describe(std::type_identity<PreviewToolsCheck>) {
  using namespace corv::json;
  using R = PreviewToolsCheck;
  return record<R>("PreviewToolsCheck", required("line", &R::line), required("json", &R::json));
}

// Runs "gst-inspect-1.0" from the search path and reads its listing.
[[nodiscard]] GstElementReport probe_gstreamer_elements();

// Runs "gst-launch-1.0 --version", then the element probe.
[[nodiscard]] PreviewToolsCheck check_preview_tools();

// The check built from what was found.
[[nodiscard]] PreviewToolsCheck preview_tools_check_of(bool gst_launch, const GstElementReport& report);

// Whether a line of the listing holds the element's name as a whole word,
// words being split at white space and ":".
[[nodiscard]] bool listing_names_element(std::string_view listing, std::string_view element);

}  // namespace corv::desktop
