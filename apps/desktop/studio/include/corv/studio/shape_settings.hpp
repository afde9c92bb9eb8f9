#pragma once
// Each display's look for each look-table shape, "camera-shape-settings.json"
// in the data folder (its text rules: corv/project/shape_settings_text.hpp).
// A file that is missing or unreadable reads as "[]": every look its default.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corv/project/shape_settings_text.hpp"

namespace corv::desktop {

inline constexpr std::string_view kShapeSettingsFileName = "camera-shape-settings.json";

[[nodiscard]] std::filesystem::path shape_settings_path(const std::filesystem::path& data_folder);

// The stored look of the display and shape (clamped), else the shape's default
// with this size and border. The caller has turned display 0 into 1.
[[nodiscard]] project::ShapeLook read_display_shape_look(const std::filesystem::path& data_folder,
                                                         std::uint32_t display, std::string_view shape, double size,
                                                         bool border);

// The display's four looks (display 0 read as 1), defaults following the size
// and border of the display's bubble.
[[nodiscard]] std::vector<project::NamedLook> load_shape_settings(const std::filesystem::path& data_folder,
                                                                  std::uint32_t display);

// Stores one look (clamped); everything else in the file stays.
[[nodiscard]] std::expected<void, std::string> write_shape_settings(const std::filesystem::path& data_folder,
                                                                    std::uint32_t display, std::string_view shape,
                                                                    const project::ShapeLook& look, double size,
                                                                    bool border);

// Stores a studio preset's look for a shape given by any of its names.
[[nodiscard]] std::expected<void, std::string> apply_preset_shape_look(const std::filesystem::path& data_folder,
                                                                       std::uint32_t display,
                                                                       std::string_view shape,
                                                                       const project::ShapeLook& look);

}  // namespace corv::desktop
