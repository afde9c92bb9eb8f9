#pragma once
// What can be captured, decided from the environment: a Wayland session with
// a desktop-portal screen cast, or an X11 display whose size xdpyinfo tells.
// Each listing probes afresh.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corv/capture/backend.hpp"

namespace corv::capture {

// The variables the plan reads; none for an unset variable.
struct CaptureEnvironment {
  std::optional<std::string> wayland_display;
  std::optional<std::string> display;
  std::optional<std::string> portal_node;

  static CaptureEnvironment from_process();
};

// How xdpyinfo is run. A display that never answers must not hang a
// listing, so the run has a time limit; past it the run counts as failed.
struct XdpyinfoRun {
  std::string program = "xdpyinfo";
  std::chrono::milliseconds timeout{5000};
  bool ask = true;  // false: the size stays unknown and nothing runs
};

struct LinuxCapturePlan {
  bool wayland = false;                    // WAYLAND_DISPLAY is set, even empty
  std::optional<std::string> portal_node;  // CORVANTA_PORTAL_NODE when set and not empty
  std::string display;                     // DISPLAY, or empty
  bool render_node = false;                // /dev/dri/renderD128 exists
  std::optional<std::pair<std::uint32_t, std::uint32_t>> x11_size;

  bool operator==(const LinuxCapturePlan&) const = default;
};

// Never fails: xdpyinfo missing, failing or too slow leaves the size unknown
// (a failed or timed-out run logs the warning "xdpyinfo failed").
LinuxCapturePlan probe_linux_capture(const CaptureEnvironment& env, const XdpyinfoRun& xdpyinfo = {});

// The screen size on the first "dimensions:" line of xdpyinfo's output.
std::optional<std::pair<std::uint32_t, std::uint32_t>> xdpyinfo_screen_size(std::string_view output);

// One screen source: the portal's, else the X display's; the unsupported
// error when there is neither.
[[nodiscard]] std::expected<BackendListing, CaptureError> linux_source_list(const LinuxCapturePlan& plan);

}  // namespace corv::capture
