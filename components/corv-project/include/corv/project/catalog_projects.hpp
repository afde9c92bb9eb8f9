#pragma once
// Creating and shaping projects (name, brand kit, camera roles, mix,
// prompter) and the studio's own settings (folder, default camera, displays).
// Checks run in a fixed order, so the user sees the first rule broken.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/project/catalog.hpp"

namespace corv::project {

// Appends a project with the trimmed name and the default looks, makes it the
// current project and gives its id.
[[nodiscard]] std::expected<std::string, std::string> create_named_project(Catalog& catalog, std::string_view name);

[[nodiscard]] std::expected<void, std::string> rename_project(Catalog& catalog, std::string_view id,
                                                              std::string_view name);

// Gives the project the kit and answers "{kit name} brand kit".
[[nodiscard]] std::expected<std::string, std::string> pick_brand(Catalog& catalog, std::string_view project_id,
                                                                 std::string_view kit_id);

// Replaces the kit with the same id in its place, or appends it; stored as given.
[[nodiscard]] std::expected<void, std::string> save_brand(Catalog& catalog, const BrandKit& kit);

// Stores the roles and makes the project current.
[[nodiscard]] std::expected<CameraRoles, std::string> set_roles(Catalog& catalog, std::string_view project_id,
                                                                std::optional<std::uint32_t> primary,
                                                                std::vector<std::uint32_t> secondaries,
                                                                std::string_view program);

[[nodiscard]] std::expected<AudioMix, std::string> set_mix(Catalog& catalog, std::string_view project_id,
                                                           const AudioMix& mix);

// Sets the text and speed, raises a font size below 12 and keeps the prompter
// out of the capture.
[[nodiscard]] std::expected<PrompterScript, std::string> set_prompter_text_and_speed(Catalog& catalog,
                                                                                     std::string_view project_id,
                                                                                     std::string_view text,
                                                                                     std::uint32_t speed);

// Each gives the form to store or the rule's sentence.
[[nodiscard]] std::expected<std::string, std::string> check_prompter_align(std::string_view text);
[[nodiscard]] std::expected<std::string, std::string> check_prompter_font(std::string_view text);
[[nodiscard]] std::expected<std::string, std::string> check_prompter_color(std::string_view text);

// Pauses or resumes the current project's prompter; gives the new paused flag.
[[nodiscard]] std::expected<bool, std::string> toggle_prompter(Catalog& catalog);

// Stores each value that is given and not blank, as given.
void set_studio_settings(Catalog& catalog, const std::optional<std::string>& folder,
                         const std::optional<std::string>& camera_default);

struct DisplaySelection {
  std::optional<std::uint32_t> bubble;
  std::vector<std::uint32_t> displays;

  friend bool operator==(const DisplaySelection&, const DisplaySelection&) = default;
};

// Drops zeros and repeats, treats bubble 0 as none and puts a bubble display
// that is not listed first.
[[nodiscard]] DisplaySelection resolve_display_selection(std::optional<std::uint32_t> bubble,
                                                         const std::vector<std::uint32_t>& displays);

// Resolves and stores the choice in the studio settings.
DisplaySelection apply_display_selection(Catalog& catalog, std::optional<std::uint32_t> bubble,
                                         const std::vector<std::uint32_t>& displays);

}  // namespace corv::project
