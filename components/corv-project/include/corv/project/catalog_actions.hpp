#pragma once
// The named catalog actions that run under the catalog lock, as typed rows:
// one name, the payload members it reads, one operation, one answer. The
// caller holds the catalog lock and saves only after a success, so a failing
// action leaves the stored catalog as it was. The requests the catalog
// service serves itself (reads, caption work) are not among them.

#include <expected>
#include <string>
#include <string_view>

#include "corv/base/json.hpp"
#include "corv/project/catalog.hpp"

namespace corv::project {

// Applies `action` to the catalog in memory and gives its answer, or the
// operation's sentence ("unknown studio action: NAME" for a name it lacks).
// A payload that is not an object reads as one without members.
[[nodiscard]] std::expected<json::Value, std::string> studio_catalog_action_dispatch(Catalog& catalog,
                                                                                     std::string_view action,
                                                                                     const json::Value& payload);

// The preset actions, also behind the catalog service's typed entries: each
// answers the preset answer, removal {"presets", "activePreset"}.
[[nodiscard]] std::expected<json::Value, std::string> save_studio_preset_action(Catalog& catalog,
                                                                                const json::Value& payload);
[[nodiscard]] std::expected<json::Value, std::string> load_studio_preset_action(Catalog& catalog,
                                                                                const std::string& id);
[[nodiscard]] std::expected<json::Value, std::string> rename_studio_preset_action(Catalog& catalog,
                                                                                  const std::string& id,
                                                                                  const std::string& name);
[[nodiscard]] std::expected<json::Value, std::string> delete_studio_preset_action(Catalog& catalog,
                                                                                  const std::string& id);

}  // namespace corv::project
