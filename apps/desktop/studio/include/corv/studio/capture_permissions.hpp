#pragma once
// The capture back end's permission model on this platform: there is none.
// Every permission reports "unsupported" and every request fails with a fixed
// sentence; nothing here asks the operating system anything.

#include <expected>
#include <string>
#include <string_view>

#include "corv/studio/result_records.hpp"

namespace corv::shell {

ScreenCaptureAccess screen_capture_access();
[[nodiscard]] std::expected<ScreenCaptureAccess, std::string> request_screen_capture_access();
PermissionStatus permission_status();
[[nodiscard]] std::expected<PermissionReport, std::string> request_permission(std::string_view id);
[[nodiscard]] std::expected<void, std::string> open_screen_recording_settings();

}  // namespace corv::shell
