#pragma once
// The repair every load of the catalog runs before anything else sees it:
// shared library folders used by projects become project folders, every
// folder name a project lists gets its folder record, and no action but
// go_live keeps the go-live key.

#include <expected>
#include <string>
#include <string_view>

#include "corv/project/catalog.hpp"

namespace corv::project {

// Repairs in place and reports whether anything changed. The one failure is a
// blank folder name in a project's list; the caller then saves nothing.
[[nodiscard]] std::expected<bool, std::string> normalize_catalog(Catalog& catalog);

// Points every row, live or in Trash, of folder `old_id` and project
// `project_id` at `new_id`.
void remap_folder_rows(Catalog& catalog, std::string_view old_id, std::string_view project_id,
                       std::string_view new_id);

}  // namespace corv::project
