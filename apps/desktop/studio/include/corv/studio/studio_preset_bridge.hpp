#pragma once
// The studio preset commands: the bridge between the catalog's presets and
// the live studio. Saving gathers the studio set-up, the bubble display's
// camera bubble and shape looks and the display names into the catalog
// action's payload; applying runs the catalog action and then writes the
// preset into the live studio, its files and the preview.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/regions.hpp"
#include "corv/session/app_session.hpp"
#include "corv/studio/result_records.hpp"

namespace corv::shell {

// The payload of the catalog action "save_studio_preset" for the live studio.
[[nodiscard]] json::Value studio_preset_payload(AppSession& session, const std::optional<std::string>& name,
                                                const std::optional<std::string>& id);

[[nodiscard]] std::expected<json::Value, std::string> save_studio_preset(AppSession& session,
                                                                         const std::optional<std::string>& name,
                                                                         const std::optional<std::string>& id);
[[nodiscard]] std::expected<json::Value, std::string> apply_studio_preset(AppSession& session, const std::string& id);
[[nodiscard]] std::expected<json::Value, std::string> rename_studio_preset(AppSession& session, const std::string& id,
                                                                           const std::string& name);
[[nodiscard]] std::expected<json::Value, std::string> delete_studio_preset(AppSession& session, const std::string& id);

// ---------------------------------------------------------------- payload pieces

// One {"shape": name, "look": {twelve keys}} object per pair, in order, for a
// preset payload. As value trees their keys are written sorted ("look" first).
[[nodiscard]] json::Value::Array preset_shape_values(std::span<const NamedShapeLook> looks);

// The items that are objects holding "x", "y", "width" and "height" as
// non-negative JSON integers (each kept as its low 32 bits); anything else,
// an array item included, is skipped.
[[nodiscard]] std::vector<project::PlacedRegion> collect_region_rects(const json::Value::Array& items);

// The items that are JSON strings, unchanged (empty ones too).
[[nodiscard]] std::vector<std::string> json_string_list(const json::Value::Array& items);

// The items that are non-negative JSON integers, each kept as its low 32
// bits; negative, fractional or exponent numbers and other types are skipped.
[[nodiscard]] std::vector<std::uint32_t> json_id_list(const json::Value::Array& items);

}  // namespace corv::shell
