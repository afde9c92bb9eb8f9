/*
 * Probes the Linux environment for screen capture and turns the result into a one-screen source
 * listing. probe_linux_capture reads the Wayland, X11 and portal variables that
 * CaptureEnvironment::from_process collects, and checks for a GPU render node. When a DISPLAY is
 * usable and asking is enabled, it runs xdpyinfo against that DISPLAY and parses the screen size
 * from its output. linux_source_list then picks the portal whenever Wayland is set, falls back to
 * the X11 display with the probed size or 0 by 0, and returns an error when neither exists.
 */
#include "corv/capture/linux_plan.hpp"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "corv/base/log.hpp"
#include "corv/base/process.hpp"
#include "corv/base/text.hpp"

namespace corv::capture {
namespace {

// An unset variable gives none, while a set but empty one gives an empty string;
// probe_linux_capture treats these differently per variable.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Accepts only plain decimal digits after at most one leading plus. "-1", "++1", an empty view,
// trailing text or a value above 4294967295 all give none, because from_chars must consume the
// whole view and reports out of range on overflow.
std::optional<std::uint32_t> read_u32(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The timeout is checked first, so a run that timed out is reported as such even if it also
// carries a signal.
std::string run_status(const process::Result& r, std::chrono::milliseconds timeout) {
  if (r.timed_out) return fmt::format("timed out after {} ms", timeout.count());
  if (r.signal != 0) return fmt::format("signal {}", r.signal);
  return fmt::format("exit status {}", r.exit_code);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> ask_xdpyinfo(const std::string& display,
                                                                    const XdpyinfoRun& how) {
  // An empty result means the program could not be started, which stays silent; a started run that
  // fails is logged with its status and stderr.
  auto run = process::run({.program = how.program, .timeout = how.timeout, .env = {{"DISPLAY", display}}});
  if (!run) return std::nullopt;  // not installed: nothing to report
  if (!run->success()) {
    log::target("corv_capture::linux_plan")
        ->warn("xdpyinfo failed status={} stderr={}", run_status(*run, how.timeout), text::lossy_utf8(run->err));
    return std::nullopt;
  }
  return xdpyinfo_screen_size(text::lossy_utf8(run->out));
}

// The label falls back to "Display" when the name trims to nothing, so "  " gives "Auto ·
// Display". The source itself keeps the untrimmed name and the given size.
BackendListing one_screen(std::string name, std::uint32_t width, std::uint32_t height) {
  std::string_view trimmed = text::trim(name);
  std::string label = "Auto \u00b7 " + std::string(trimmed.empty() ? std::string_view("Display") : trimmed);
  return BackendListing{{BackendSource{std::move(name), 0, width, height, false}}, std::move(label), 0u};
}

}  // namespace

CaptureEnvironment CaptureEnvironment::from_process() {
  return {variable("WAYLAND_DISPLAY"), variable("DISPLAY"), variable("CORVANTA_PORTAL_NODE")};
}

// Scans line by line, stripping a trailing carriage return, for the first "dimensions:" line whose
// second word contains an "x". A dimensions line with fewer than two words, or whose halves are
// not both numbers, ends the search with none instead of trying later lines. Example: "
// dimensions:    2560x1440 pixels" splits into "dimensions:", "2560x1440" and so on, giving 2560
// by 1440.
std::optional<std::pair<std::uint32_t, std::uint32_t>> xdpyinfo_screen_size(std::string_view output) {
  while (!output.empty()) {
    auto end = output.find('\n');
    std::string_view line = output.substr(0, end);
    // Without a newline, the rest is taken as the last line and the loop ends after it.
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find("dimensions:") == std::string_view::npos) continue;
    auto words = text::split_whitespace(line);
    if (words.size() < 2) return std::nullopt;
    auto x = words[1].find('x');
    if (x == std::string_view::npos) continue;
    auto width = read_u32(words[1].substr(0, x));
    auto height = read_u32(words[1].substr(x + 1));
    if (!width || !height) return std::nullopt;
    return std::pair{*width, *height};
  }
  return std::nullopt;
}

LinuxCapturePlan probe_linux_capture(const CaptureEnvironment& env, const XdpyinfoRun& xdpyinfo) {
  LinuxCapturePlan plan;
  plan.wayland = env.wayland_display.has_value();
  // An empty or non-UTF-8 portal node is dropped, leaving none.
  if (env.portal_node && !env.portal_node->empty() && text::is_valid_utf8(*env.portal_node))
    plan.portal_node = env.portal_node;
  // A non-UTF-8 DISPLAY leaves display empty, so no xdpyinfo run follows.
  if (env.display && text::is_valid_utf8(*env.display)) plan.display = *env.display;
  std::error_code ec;
  // The error-code overload does not throw, and a missing path or failed lookup gives false.
  // symlink_status does not follow links, so a dangling link still counts as present.
  plan.render_node = std::filesystem::exists(std::filesystem::symlink_status("/dev/dri/renderD128", ec));
  // xdpyinfo runs whenever a display is set, even under Wayland.
  if (!plan.display.empty() && xdpyinfo.ask) plan.x11_size = ask_xdpyinfo(plan.display, xdpyinfo);
  return plan;
}

std::expected<BackendListing, CaptureError> linux_source_list(const LinuxCapturePlan& plan) {
  if (plan.wayland) return one_screen("XDG desktop portal screen", 0, 0);
  if (plan.display.empty())
    return std::unexpected(CaptureError::unsupported(
        "Linux source listing needs an XDG desktop portal ScreenCast session or an X11 DISPLAY"));
  // An unknown size lists the screen as 0 by 0.
  auto [width, height] = plan.x11_size.value_or(std::pair<std::uint32_t, std::uint32_t>{0, 0});
  return one_screen("X11 " + plan.display, width, height);
}

}  // namespace corv::capture
