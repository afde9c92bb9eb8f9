/*
 * Maintains the library side of a catalog: rows for recorded takes, folders, categories and tags,
 * all edited in place on the Catalog the caller passes in. Each take edit first calls
 * ensure_library_row so that a row exists. It then fetches the row through row_of, which turns a
 * missing row into the kTakeMissing error. Paths listed in catalog.discarded never get a row, so
 * edits to them end with that error. New folder and category ids come from next_catalog_id, and a
 * project named by the caller must already be in the catalog.
 */
#include "corv/project/catalog_library.hpp"

#include <algorithm>

#include "corv/base/text.hpp"
#include "corv/base/try.hpp"

namespace corv::project {
namespace {

// kTakeMissing is what a take edit reports when ensure_library_row left no row, for example for an
// empty or discarded path.
constexpr std::string_view kTakeMissing = "that take is not in the library";
constexpr std::string_view kProjectMissing = "that project is not in the list";

bool holds(const std::vector<std::string>& list, std::string_view item) {
  return std::ranges::find(list, item) != list.end();
}

// Wraps catalog_row in an expected, so a caller can pass the lookup to CORV_TRY and get
// kTakeMissing when there is no row.
[[nodiscard]] std::expected<LibraryRow*, std::string> row_of(Catalog& catalog, std::string_view path) {
  if (auto* row = catalog_row(catalog, path)) return row;
  return std::unexpected(std::string(kTakeMissing));
}

// Linear scan that returns the first folder with this id, or nullptr. An empty id matches only a
// folder whose own id is empty.
const LibraryFolder* folder_by_id(const Catalog& catalog, std::string_view id) {
  for (const auto& folder : catalog.folders)
    if (folder.id == id) return &folder;
  return nullptr;
}

// Looks in the catalog-wide list and then in every project's list. A category from any project
// passes, whichever project the take belongs to.
bool category_exists(const Catalog& catalog, std::string_view id) {
  auto has = [&](const std::vector<Category>& list) {
    return std::ranges::any_of(list, [&](const Category& c) { return c.id == id; });
  };
  if (has(catalog.categories)) return true;
  return std::ranges::any_of(catalog.projects, [&](const NamedProject& p) { return has(p.categories); });
}

}  // namespace

// Creates a row only for a nonempty path that is not discarded. An existing row keeps its created
// time and takes the scene only when its own scene is empty, so the first nonempty scene sticks.
// Callers that pass "" and 0 leave an existing row as it is.
void ensure_library_row(Catalog& catalog, std::string_view path, std::string_view scene,
                        std::uint64_t created_unix_ms) {
  if (path.empty() || holds(catalog.discarded, path)) return;
  if (auto* row = catalog_row(catalog, path)) {
    if (row->scene.empty()) row->scene = scene;
    return;
  }
  LibraryRow row;
  row.path = path;
  row.scene = scene;
  row.created_unix_ms = created_unix_ms;
  catalog.rows.push_back(std::move(row));
}

std::expected<NamedProject*, std::string> find_catalog_project(Catalog& catalog, std::string_view id) {
  if (auto* project = catalog_project(catalog, id)) return project;
  return std::unexpected(std::string(kProjectMissing));
}

// An empty project_id makes a folder outside any project. A second call with the same trimmed name
// and project returns the first folder's id instead of adding a folder. Names are compared
// exactly, case included.
std::expected<std::string, std::string> add_library_folder(Catalog& catalog, std::string_view name_in,
                                                           std::string_view project_id) {
  auto name = text::trim(name_in);
  if (name.empty()) return std::unexpected("a folder needs a name");
  if (!project_id.empty() && !catalog_has_project(catalog, project_id))
    return std::unexpected(std::string(kProjectMissing));
  for (const auto& folder : catalog.folders)
    if (folder.name == name && folder.project_id == project_id) return folder.id;

  auto id = CORV_TRY(next_catalog_id(catalog, "folder"));
  catalog.folders.push_back(LibraryFolder{id, std::string(name), std::string(project_id)});
  // The project's folders list holds names, not ids, and each name appears there only once.
  if (auto* project = project_id.empty() ? nullptr : catalog_project(catalog, project_id);
      project && !holds(project->folders, name))
    project->folders.emplace_back(name);
  return id;
}

std::expected<std::string, std::string> create_library_category(Catalog& catalog, std::string_view name_in) {
  auto name = text::trim(name_in);
  if (name.empty()) return std::unexpected("a category needs a name");
  auto id = CORV_TRY(next_catalog_id(catalog, "cat"));
  catalog.categories.push_back(Category{id, std::string(name)});
  return id;
}

std::expected<std::string, std::string> create_project_category(Catalog& catalog, std::string_view project_id,
                                                                std::string_view name_in) {
  auto name = text::trim(name_in);
  if (name.empty()) return std::unexpected("a category needs a name");
  auto id = CORV_TRY(next_catalog_id(catalog, "pcat"));
  auto project = CORV_TRY(find_catalog_project(catalog, project_id));
  // The category goes into the project's own list, not catalog.categories; category_exists
  // searches both.
  project->categories.push_back(Category{id, std::string(name)});
  return id;
}

std::expected<void, std::string> add_take_tag(Catalog& catalog, std::string_view path, std::string_view tag_in) {
  auto tag = text::trim(tag_in);
  if (tag.empty()) return std::unexpected("a tag needs a name");
  // Tagging a path that has no row creates one with an empty scene and time 0. Tags on the row
  // stay unique.
  ensure_library_row(catalog, path, "", 0);
  auto row = CORV_TRY(row_of(catalog, path));
  if (!holds(row->tags, tag)) row->tags.emplace_back(tag);
  return {};
}

std::expected<void, std::string> set_take_title(Catalog& catalog, std::string_view path, std::string_view title) {
  if (text::is_blank(path)) return std::unexpected("a recording needs a path");
  ensure_library_row(catalog, path, "", 0);
  auto row = CORV_TRY(row_of(catalog, path));
  // An empty or blank title is accepted and leaves the row with an empty title.
  row->title = text::trim(title);
  return {};
}

std::expected<void, std::string> assign_take_project(Catalog& catalog, std::string_view path,
                                                     std::string_view project_id) {
  if (text::is_blank(path)) return std::unexpected("a recording needs a path");
  if (!project_id.empty() && !catalog_has_project(catalog, project_id))
    return std::unexpected(std::string(kProjectMissing));
  ensure_library_row(catalog, path, "", 0);
  auto row = CORV_TRY(row_of(catalog, path));
  // An empty project_id takes the take out of any project.
  row->project_id = project_id;
  // A take keeps its folder only when that folder belongs to its new project.
  const auto* folder = folder_by_id(catalog, row->folder_id);
  // Example: a take in folder F of project A that moves to project B loses F, while a move back to
  // A keeps F.
  if (!folder || folder->project_id != project_id) row->folder_id.clear();
  return {};
}

std::expected<void, std::string> file_take_in_library(Catalog& catalog, std::string_view path,
                                                      const TakeFiling& filing) {
  // The thumbnail is a file the library shows later: the C library would end
  // it at a NUL and show another file, and blanks name none. The empty text
  // clears it.
  if (filing.thumbnail) {
    if (filing.thumbnail->find('\0') != std::string::npos)
      return std::unexpected("the thumbnail holds a NUL character");
    if (!filing.thumbnail->empty() && text::is_blank(*filing.thumbnail))
      return std::unexpected("the thumbnail is blank: give its path, or the empty text to clear it");
  }
  // The thumbnail checks above run before this call, so a rejected thumbnail adds no row.
  ensure_library_row(catalog, path, "", 0);

  // An absent or blank folder_id skips this step; it does not clear the row's folder. A folder
  // whose project is no longer in the list is refused.
  if (filing.folder_id && !text::is_blank(*filing.folder_id)) {
    const auto* folder = folder_by_id(catalog, text::trim(*filing.folder_id));
    if (!folder || (!folder->project_id.empty() && !catalog_has_project(catalog, folder->project_id)))
      return std::unexpected("that folder is not in the library");
    auto row = CORV_TRY(row_of(catalog, path));
    // A folder carries its project: filing into it moves the take there.
    row->folder_id = folder->id;
    // A folder with an empty project_id takes the take out of any project.
    row->project_id = folder->project_id;
  }

  if (filing.category_id && !text::is_blank(*filing.category_id)) {
    auto category_id = text::trim(*filing.category_id);
    if (!category_exists(catalog, category_id)) return std::unexpected("that category is not in the library");
    auto row = CORV_TRY(row_of(catalog, path));
    row->category_id = category_id;
  }

  // The given list replaces the row's tags entirely, so an empty list clears them. Blank entries
  // are dropped, and repeats in the list stay on the row. The project's tag list gains only tags
  // it lacks. This step runs after the folder step, so the project is the one a new folder gave.
  if (filing.tags) {
    std::vector<std::string> tags;
    for (const auto& tag : *filing.tags)
      if (auto trimmed = text::trim(tag); !trimmed.empty()) tags.emplace_back(trimmed);
    auto row = CORV_TRY(row_of(catalog, path));
    row->tags = tags;
    if (auto* project = catalog_project(catalog, row->project_id)) {
      for (const auto& tag : tags)
        if (!holds(project->tags, tag)) project->tags.push_back(tag);
    }
  }

  // Runs last. An empty thumbnail text clears the row's thumbnail.
  if (filing.thumbnail) {
    auto row = CORV_TRY(row_of(catalog, path));
    row->thumbnail = *filing.thumbnail;
  }
  return {};
}

}  // namespace corv::project
