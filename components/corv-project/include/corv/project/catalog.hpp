#pragma once
// The studio catalog document, "studio-catalog.json" in the library folder:
// every project, folder, category, take row, Trash entry, brand kit, shortcut
// binding, recovery offer, caption document and studio preset, whole.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/brand_kit.hpp"
#include "corv/project/catalog_records.hpp"
#include "corv/project/categories.hpp"
#include "corv/project/shortcut_bindings.hpp"
#include "corv/project/studio_preset.hpp"

namespace corv::project {

inline constexpr std::string_view kCatalogFile = "studio-catalog.json";

// Missing keys take these member values, not those of `default_catalog`: a
// document without "kits" has no brand kit.
struct Catalog {
  std::uint64_t seq = 0;        // the one counter every new id comes from
  std::string current_project;  // empty: no project open
  std::vector<NamedProject> projects;
  std::vector<LibraryFolder> folders;
  std::vector<Category> categories;
  std::vector<LibraryRow> rows;
  std::vector<TrashEntry> trash;
  std::vector<std::string> discarded;  // paths that left with an emptied Trash; they never get a row again
  std::vector<BrandKit> kits;
  ShortcutMap shortcuts = default_shortcut_bindings();
  std::vector<RecoveryOffer> recovery;
  StudioSettings settings;
  std::map<std::string, CaptionDocument> captions;  // by take path
  std::vector<StudioPreset> presets;
  std::string active_preset;  // empty: none

  friend bool operator==(const Catalog&, const Catalog&) = default;
};

constexpr auto describe(std::type_identity<Catalog>) {
  using namespace corv::json;
  using C = Catalog;
  return record<C>("Catalog", field("seq", &C::seq), field("current_project", &C::current_project),
                   field("projects", &C::projects), field("folders", &C::folders),
                   field("categories", &C::categories), field("rows", &C::rows), field("trash", &C::trash),
                   field("discarded", &C::discarded), field("kits", &C::kits), field("shortcuts", &C::shortcuts),
                   field("recovery", &C::recovery), field("settings", &C::settings),
                   field("captions", &C::captions), field("presets", &C::presets),
                   field("active_preset", &C::active_preset));
}

// The catalog of a library folder that has no catalog file yet.
[[nodiscard]] Catalog default_catalog();

// The document's text, or the reader's sentence with its place.
[[nodiscard]] std::expected<Catalog, std::string> read_catalog(std::string_view text);

// The document as it is stored: pretty, two-space indent, no final newline.
[[nodiscard]] std::string catalog_text(const Catalog& catalog);

// Raises `seq` and gives "{prefix}-{seq}". Ids are never handed out twice, so
// a counter at its largest value (only a hand-edited file gets there) refuses.
[[nodiscard]] std::expected<std::string, std::string> next_catalog_id(Catalog& catalog, std::string_view prefix);

// The project with exactly this id, or none.
[[nodiscard]] NamedProject* catalog_project(Catalog& catalog, std::string_view id);
[[nodiscard]] const NamedProject* catalog_project(const Catalog& catalog, std::string_view id);
[[nodiscard]] bool catalog_has_project(const Catalog& catalog, std::string_view id);

// The first row with exactly this path, or none.
[[nodiscard]] LibraryRow* catalog_row(Catalog& catalog, std::string_view path);

}  // namespace corv::project

// Compiled once, in catalog.cpp.
CORV_JSON_EXTERN(corv::project::Catalog);
