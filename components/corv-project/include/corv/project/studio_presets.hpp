#pragma once
// The catalog's studio presets: store one from a payload (at most five),
// make one active, rename one, remove one. Payload members are read
// defensively: a wrong type takes its fallback, only the rules refuse.

#include <expected>
#include <string>
#include <string_view>

#include "corv/base/json.hpp"
#include "corv/project/catalog.hpp"

namespace corv::project {

inline constexpr std::size_t kPresetLimit = 5;

// The trimmed name, or the name rule's sentence: not empty, at most 40
// characters, no control characters.
[[nodiscard]] std::expected<std::string, std::string> check_preset_name(std::string_view name);

// Builds a preset from the payload and stores it: in place of the preset its
// "id" names, or as a new one. It becomes the active preset.
[[nodiscard]] std::expected<StudioPreset, std::string> store_studio_preset(Catalog& catalog,
                                                                           const json::Value& payload);

// Copies the preset's mix, roles, prompter and displays into the current
// project (made as "Studio" when there is none) and the studio settings.
[[nodiscard]] std::expected<StudioPreset, std::string> activate_studio_preset(Catalog& catalog, std::string_view id);

[[nodiscard]] std::expected<StudioPreset, std::string> rename_stored_preset(Catalog& catalog, std::string_view id,
                                                                            std::string_view name);

[[nodiscard]] std::expected<void, std::string> remove_studio_preset(Catalog& catalog, std::string_view id);

}  // namespace corv::project
