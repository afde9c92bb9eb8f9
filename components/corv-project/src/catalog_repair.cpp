/*
 * Repairs a loaded catalog so that each named folder belongs to a project. normalize_catalog first
 * splits each unowned, named folder among the existing projects whose takes use it. It then
 * creates a folder for each name a project lists but does not own, and finally repairs the
 * shortcut bindings. Takes are visited both live and in the trash. The first error stops the run
 * and is returned, and repairs already made stay in the catalog.
 */
#include "corv/project/catalog_repair.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "corv/base/text.hpp"
#include "corv/project/catalog_library.hpp"
#include "corv/project/shortcut_bindings.hpp"
#include "corv/base/try.hpp"

namespace corv::project {
namespace {

// Visits the live rows first, then the row that each trash entry carries; trash entries without a
// row are skipped.
template <class F>
void for_each_row(Catalog& catalog, F&& f) {
  for (auto& row : catalog.rows) f(row);
  for (auto& entry : catalog.trash)
    if (entry.row) f(*entry.row);
}

bool folder_in_use(Catalog& catalog, const std::string& id) {
  bool used = false;
  for_each_row(catalog, [&](const LibraryRow& row) { used = used || row.folder_id == id; });
  return used;
}

// Gives the projects their takes of one shared folder; reports whether any
// project used it.
[[nodiscard]] std::expected<bool, std::string> split_shared_folder(Catalog& catalog, const std::string& id,
                                                                   const std::string& name) {
  // Collects the distinct ids of existing projects that have a take in the folder; orphans records
  // any take whose project is not in the catalog.
  std::vector<std::string> kept;
  bool orphans = false;
  for_each_row(catalog, [&](const LibraryRow& row) {
    if (row.folder_id != id) return;
    if (!catalog_has_project(catalog, row.project_id)) orphans = true;
    else if (std::ranges::find(kept, row.project_id) == kept.end()) kept.push_back(row.project_id);
  });
  if (kept.empty()) return false;
  // Sorting decides which project inherits the folder: whichever order alpha's and beta's takes
  // come in, alpha takes it.
  std::ranges::sort(kept);

  auto rest = kept.begin();
  // An orphaned take must keep the unowned folder, so when one is present every project moves into
  // a folder of its own, the first one included.
  if (!orphans) {
    // The first project takes the folder over, or moves into its own folder
    // of the same name.
    const auto& first = kept.front();
    auto same = std::ranges::find_if(catalog.folders, [&](const LibraryFolder& f) {
      return f.id != id && f.name == name && f.project_id == first;
    });
    if (same != catalog.folders.end()) {
      remap_folder_rows(catalog, id, first, same->id);
    } else {
      if (auto self = std::ranges::find(catalog.folders, id, &LibraryFolder::id); self != catalog.folders.end())
        self->project_id = first;
      if (auto* project = catalog_project(catalog, first);
          project && std::ranges::find(project->folders, name) == project->folders.end())
        project->folders.push_back(name);
    }
    ++rest;
  }
  for (; rest != kept.end(); ++rest) {
    // add_library_folder yields the id of the folder to use for this project and name; a failure
    // ends the whole repair.
    auto own = CORV_TRY(add_library_folder(catalog, name, *rest));
    remap_folder_rows(catalog, id, *rest, own);
  }
  // The folder is dropped only once no live or trashed take refers to it. A folder taken over by
  // the first project, or still used by an orphan, therefore stays.
  if (!folder_in_use(catalog, id)) std::erase_if(catalog.folders, [&](const LibraryFolder& f) { return f.id == id; });
  return true;
}

[[nodiscard]] std::expected<bool, std::string> repair_shared_folders(Catalog& catalog) {
  std::vector<std::pair<std::string, std::string>> shared;
  // The folders are collected first because splitting adds and erases folders while the loop runs.
  // Unowned folders with blank names are left as they are.
  for (const auto& folder : catalog.folders)
    if (folder.project_id.empty() && !text::is_blank(folder.name)) shared.emplace_back(folder.id, folder.name);
  bool changed = false;
  for (const auto& [id, name] : shared) {
    auto split = CORV_TRY(split_shared_folder(catalog, id, name));
    changed = changed || split;
  }
  return changed;
}

[[nodiscard]] std::expected<bool, std::string> repair_project_folders(Catalog& catalog) {
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& project : catalog.projects)
    for (const auto& name : project.folders) listed.emplace_back(project.id, name);
  bool changed = false;
  for (const auto& [project_id, name] : listed) {
    // Names compare exactly, so a listed name with padding never matches and is reported as a
    // change on every run, even when no folder is created.
    bool present = std::ranges::any_of(catalog.folders, [&](const LibraryFolder& f) {
      return f.project_id == project_id && f.name == name;
    });
    if (present) continue;
    CORV_TRY(add_library_folder(catalog, name, project_id));
    changed = true;
  }
  return changed;
}

}  // namespace

// Retargets only one project's takes, live or trashed, from old_id to new_id; takes of other
// projects keep the old folder.
void remap_folder_rows(Catalog& catalog, std::string_view old_id, std::string_view project_id,
                       std::string_view new_id) {
  for_each_row(catalog, [&](LibraryRow& row) {
    if (row.folder_id == old_id && row.project_id == project_id) row.folder_id = new_id;
  });
}

std::expected<bool, std::string> normalize_catalog(Catalog& catalog) {
  // Shared folders are split before listed names are checked, so a folder that a project has just
  // taken over already counts as present.
  auto shared = CORV_TRY(repair_shared_folders(catalog));
  auto listed = CORV_TRY(repair_project_folders(catalog));
  bool shortcuts = repair_shortcut_bindings(catalog.shortcuts);
  return shared || listed || shortcuts;
}

}  // namespace corv::project
