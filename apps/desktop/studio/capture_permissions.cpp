/*
 * Gives fixed permission answers where these permissions do not apply. The access and status calls
 * report "unsupported" with platform "windows", one status row for each of the five kinds in table
 * order. Every request or settings call fails: a request naming an accepted id fails with that
 * kind's label, and any other id fails as an unknown permission.
 */
#include "corv/studio/capture_permissions.hpp"
#include "corv/base/text.hpp"

#include <array>

namespace corv::shell {
namespace {

struct PermissionKind {
  std::string_view row_id;
  std::string_view label;
  std::array<std::string_view, 3> accepted;  // ids `permission_request` takes; empty slots unused
};

// Rows come out in this order. An id listed under two kinds would match the first.
constexpr std::array<PermissionKind, 5> kKinds{{
    {"screen", "Screen Recording", {"screen", "screen_capture", "screen-recording"}},
    {"camera", "Camera", {"camera", "", ""}},
    {"microphone", "Microphone", {"mic", "microphone", ""}},
    {"accessibility", "Accessibility", {"accessibility", "", ""}},
    {"input", "Input Monitoring", {"input", "listen", "input_monitoring"}},
}};

constexpr std::string_view kPlatform = "windows";
constexpr std::string_view kUnsupported = "unsupported";

}  // namespace

ScreenCaptureAccess screen_capture_access() {
  return ScreenCaptureAccess{std::string(kPlatform), std::nullopt, std::string(kUnsupported)};
}

std::expected<ScreenCaptureAccess, std::string> request_screen_capture_access() {
  return std::unexpected("Screen Recording permission is only on macOS.");
}

PermissionStatus permission_status() {
  PermissionStatus status{std::string(kPlatform), std::nullopt, std::string(kUnsupported), {}};
  for (const auto& kind : kKinds)
    status.rows.push_back(PermissionRow{std::string(kind.row_id), std::string(kind.label), std::string(kUnsupported),
                                        std::string(kUnsupported), std::nullopt});
  return status;
}

std::expected<PermissionReport, std::string> request_permission(std::string_view id) {
  for (const auto& kind : kKinds)
    for (auto accepted : kind.accepted)
      if (!accepted.empty() && accepted == id) return std::unexpected(std::string(kind.label) + " permission is only on macOS.");
  // The id goes through quoted_input before it is put into the error text.
  return std::unexpected("unknown permission " + text::quoted_input(id));
}

std::expected<void, std::string> open_screen_recording_settings() {
  return std::unexpected("Screen Recording settings are only on macOS.");
}

}  // namespace corv::shell
