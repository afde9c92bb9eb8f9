#pragma once
// The studio preset commands: the bridge between the catalog's presets and
// the live studio. Saving gathers the studio set-up, the bubble display's
// camera bubble and shape looks and the display names into the catalog
// action's payload; applying runs the catalog action and then writes the
// preset into the live studio, its files and the preview.

#include <expected>
#include <optional>
#include <string>

#include "corv/base/json.hpp"
#include "corv/shell/app_session.hpp"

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

}  // namespace corv::shell
