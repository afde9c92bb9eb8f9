#pragma once
// Each display's camera bubble, "camera-bubbles.json" in the data folder: one
// compact JSON array of `CameraBubble` objects, one per display. The file is
// the only state; a display without a readable element has the default
// bubble, and reading never writes. Every change runs under the file's lock.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corv/project/bubbles.hpp"

namespace corv::desktop {

inline constexpr std::string_view kCameraBubblesFileName = "camera-bubbles.json";

[[nodiscard]] std::filesystem::path camera_bubbles_path(const std::filesystem::path& data_folder);

// The first element that reads as a bubble of this display with a finite x and
// y, else the default bubble; its cutout quality made canonical ("balanced"
// for an unknown one). The caller has turned display 0 into 1.
[[nodiscard]] project::CameraBubble load_camera_bubble(const std::filesystem::path& data_folder,
                                                       std::uint32_t display);

// Replaces the first element of the bubble's display (or appends one), as
// given: nothing is clamped or parsed here. Elements that do not read are left
// out, as the reader skips them; every other display's bubble stays.
[[nodiscard]] std::expected<void, std::string> store_camera_bubble(const std::filesystem::path& data_folder,
                                                                   const project::CameraBubble& bubble);

// The one read-change-write of a display's bubble, under the file's lock
// against every other writer: `change` edits the display's bubble as
// load_camera_bubble reads it, which is then stored as store_camera_bubble
// stores it. Gives the bubble as stored; an error of `change` stores nothing.
[[nodiscard]] std::expected<project::CameraBubble, std::string> change_camera_bubble(
    const std::filesystem::path& data_folder, std::uint32_t display,
    const std::function<std::expected<void, std::string>(project::CameraBubble&)>& change);

// The display's bubble (display 0 read as 1) with the project's camera region,
// when one is found in the project folder, in place of its x, y, size and
// shape.
[[nodiscard]] project::CameraBubble resolve_camera_bubble(const std::filesystem::path& data_folder,
                                                          const std::optional<std::filesystem::path>& project_folder,
                                                          std::uint32_t display);

}  // namespace corv::desktop
