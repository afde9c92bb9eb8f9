#pragma once
// Choosing the studio's camera and laying it over the screen or taking it
// away. The chosen camera is remembered in the storage settings.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "corv/session/app_session.hpp"

namespace corv::shell {

// Chooses the camera (none included) and shows it over the screen; gives the
// scene after the change. Refused while a take or project session records.
[[nodiscard]] std::expected<std::string, std::string> set_camera(AppSession& session,
                                                                 std::optional<std::uint32_t> index);

// Chooses the camera only when none is chosen yet; gives the camera in use.
[[nodiscard]] std::uint32_t pin_camera(AppSession& session, std::uint32_t index);

std::optional<std::uint32_t> selected_camera(AppSession& session);

// Lays the chosen camera over the screen, or takes it away; gives the scene.
[[nodiscard]] std::expected<std::string, std::string> set_camera_enabled(AppSession& session, bool enabled);

}  // namespace corv::shell
