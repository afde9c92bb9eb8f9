#pragma once
// The named catalog actions: one name, one payload reading, one operation,
// one answer. The caller holds the catalog lock and saves only after a
// success, so a failing action leaves the stored catalog as it was.

#include <expected>
#include <string>
#include <string_view>

#include "corv/base/json.hpp"
#include "corv/project/catalog.hpp"

namespace corv::project {

// Applies `action` to the catalog in memory and gives its answer, or the
// operation's sentence ("unknown studio action: NAME" for a name it lacks).
[[nodiscard]] std::expected<json::Value, std::string> studio_catalog_action_dispatch(Catalog& catalog,
                                                                                     std::string_view action,
                                                                                     const json::Value& payload);

}  // namespace corv::project
