/*
 * Holds the small helpers over the studio Catalog: a default catalog with one brand kit, JSON
 * reading and pretty writing, id allocation from the catalog's counter, and lookups of projects
 * and library rows. Lookups return pointers into the catalog's vectors, which stay valid only
 * until those vectors change.
 */
#include "corv/project/catalog.hpp"

#include <fmt/format.h>

#include <limits>

namespace corv::project {

Catalog default_catalog() {
  Catalog catalog;
  catalog.kits.push_back(default_brand_kit());
  return catalog;
}

// A parse failure is reported as the error's text, so callers see a plain string.
std::expected<Catalog, std::string> read_catalog(std::string_view text) {
  auto catalog = json::from_text<Catalog>(text);
  if (!catalog) return std::unexpected(catalog.error().text());
  return std::move(*catalog);
}

std::string catalog_text(const Catalog& catalog) { return json::to_pretty(catalog); }

// The counter is raised before formatting. A seq of 4 with prefix "p" gives "p-5" and leaves seq
// at 5. At the largest value the call is refused instead of wrapping to 0.
std::expected<std::string, std::string> next_catalog_id(Catalog& catalog, std::string_view prefix) {
  if (catalog.seq == std::numeric_limits<std::uint64_t>::max())
    return std::unexpected("the studio catalog has no ids left: its counter is at its largest value");
  ++catalog.seq;
  return fmt::format("{}-{}", prefix, catalog.seq);
}

// Linear scan that returns the first project with a matching id, or null.
NamedProject* catalog_project(Catalog& catalog, std::string_view id) {
  for (auto& project : catalog.projects)
    if (project.id == id) return &project;
  return nullptr;
}

const NamedProject* catalog_project(const Catalog& catalog, std::string_view id) {
  for (const auto& project : catalog.projects)
    if (project.id == id) return &project;
  return nullptr;
}

bool catalog_has_project(const Catalog& catalog, std::string_view id) { return catalog_project(catalog, id) != nullptr; }

// Finds the first library row whose path matches exactly, or null.
LibraryRow* catalog_row(Catalog& catalog, std::string_view path) {
  for (auto& row : catalog.rows)
    if (row.path == path) return &row;
  return nullptr;
}

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::Catalog);
