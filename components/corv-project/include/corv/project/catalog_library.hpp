#pragma once
// Organising the library inside the catalog: folders, categories, tags,
// titles, a take's project, and filing a take. Only catalog fields change;
// no media file is touched. On a failure the caller saves nothing, so what
// an operation changed before it failed is dropped.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/project/catalog.hpp"

namespace corv::project {

// Gives a take path its row: nothing for an empty or discarded path; fills
// the scene of a row that has none; else appends a new row.
void ensure_library_row(Catalog& catalog, std::string_view path, std::string_view scene,
                        std::uint64_t created_unix_ms);

[[nodiscard]] std::expected<NamedProject*, std::string> find_catalog_project(Catalog& catalog, std::string_view id);

// The id of the folder with this trimmed name in this project (empty: the
// whole library), created when there is none.
[[nodiscard]] std::expected<std::string, std::string> add_library_folder(Catalog& catalog, std::string_view name,
                                                                         std::string_view project_id);

[[nodiscard]] std::expected<std::string, std::string> create_library_category(Catalog& catalog,
                                                                              std::string_view name);
[[nodiscard]] std::expected<std::string, std::string> create_project_category(Catalog& catalog,
                                                                              std::string_view project_id,
                                                                              std::string_view name);

[[nodiscard]] std::expected<void, std::string> add_take_tag(Catalog& catalog, std::string_view path,
                                                            std::string_view tag);
[[nodiscard]] std::expected<void, std::string> set_take_title(Catalog& catalog, std::string_view path,
                                                              std::string_view title);
[[nodiscard]] std::expected<void, std::string> assign_take_project(Catalog& catalog, std::string_view path,
                                                                   std::string_view project_id);

// What `file_take_in_library` is asked to change; none leaves a field alone.
struct TakeFiling {
  std::optional<std::string> folder_id;
  std::optional<std::string> category_id;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> thumbnail;
};

[[nodiscard]] std::expected<void, std::string> file_take_in_library(Catalog& catalog, std::string_view path,
                                                                    const TakeFiling& filing);

}  // namespace corv::project
