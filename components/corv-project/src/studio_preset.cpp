/*
 * Reads a camera bubble's cutout quality, and emits the JSON code for the preset records.
 */
#include "corv/project/studio_preset.hpp"

#include "corv/base/text.hpp"

namespace corv::project {

// Trims and lowercases ASCII, so " FAST " reads as "fast"; any other name, such as "best", gives
// none.
std::optional<std::string> parse_cutout_quality(std::string_view text) {
  auto quality = text::ascii_lowercase(text::trim(text));
  if (quality == "fast" || quality == "balanced" || quality == "accurate") return quality;
  return std::nullopt;
}

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::PresetBubble);
CORV_JSON_INSTANTIATE(corv::project::PresetShape);
CORV_JSON_INSTANTIATE(corv::project::StudioPreset);
