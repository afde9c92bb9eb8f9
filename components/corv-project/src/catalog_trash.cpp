/*
 * Moves takes and projects into the catalog's trash list and back, empties that list, and keeps
 * recovery offers. Trashing a take keeps its library row, marks it trashed and stores a copy of
 * it. Trashing a project removes it from the project list and stores it inside the entry.
 * Restoring reverses this by kind. Emptying drops the rows of trashed takes and adds their paths
 * to `discarded`, which trash_take then refuses. Ids come from next_catalog_id under "trash" or
 * "recover".
 */
#include "corv/project/catalog_trash.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <unordered_set>
#include <utility>

#include "corv/base/text.hpp"
#include "corv/project/catalog_library.hpp"
#include "corv/base/try.hpp"

namespace corv::project {

std::expected<std::string, std::string> trash_take(Catalog& catalog, std::string_view path_in) {
  auto path = text::trim(path_in);
  // The path is trimmed before every check and lookup, so " a.mp4 " and "a.mp4" name the same
  // take.
  if (path.empty()) return std::unexpected("a recording needs a path");
  if (std::ranges::find(catalog.discarded, path) != catalog.discarded.end())
    return std::unexpected("that take is not in the library");
  // Trashing a path that already has a take entry returns that entry's id and adds nothing, so
  // repeating the call is harmless.
  for (const auto& entry : catalog.trash)
    if (entry.kind == "take" && entry.path == path) return entry.id;

  // This may create a row for a path not yet listed. If there is still no row afterwards, the take
  // is refused.
  ensure_library_row(catalog, path, "", 0);
  auto* row = catalog_row(catalog, path);
  if (!row) return std::unexpected("that take is not in the library");
  // The copy is taken before `trashed` is set, so the entry holds the row as it was.
  LibraryRow before = *row;
  row->trashed = true;
  auto id = CORV_TRY(next_catalog_id(catalog, "trash"));
  catalog.trash.push_back(TrashEntry{id, "take", std::string(path), std::nullopt, std::move(before), std::nullopt});
  return id;
}

std::expected<std::string, std::string> trash_project(Catalog& catalog, std::string_view id) {
  auto it = std::ranges::find(catalog.projects, id, &NamedProject::id);
  if (it == catalog.projects.end()) return std::unexpected("that project is not in the list");
  // The project is moved out before erase, which would otherwise invalidate `it`.
  NamedProject project = std::move(*it);
  catalog.projects.erase(it);
  auto entry_id = CORV_TRY(next_catalog_id(catalog, "trash"));
  catalog.trash.push_back(TrashEntry{entry_id, "project", "", std::move(project), std::nullopt, std::nullopt});
  // The current project is cleared only when it is the one trashed. Restoring does not set it
  // back.
  if (catalog.current_project == id) catalog.current_project.clear();
  return entry_id;
}

std::expected<RestoredItem, std::string> restore_from_trash(Catalog& catalog, std::string_view id) {
  auto it = std::ranges::find(catalog.trash, id, &TrashEntry::id);
  if (it == catalog.trash.end()) return std::unexpected("that item is not in Trash");
  TrashEntry entry = std::move(*it);
  // The entry leaves the trash list before its kind is examined.
  catalog.trash.erase(it);

  if (entry.kind == "take") {
    // A take whose row is gone is still reported as restored.
    if (auto* row = catalog_row(catalog, entry.path)) row->trashed = false;
    return RestoredItem{"take", entry.path, "", std::nullopt};
  }
  if (entry.kind == "clip") {
    if (!entry.clip) return std::unexpected("that clip is not in Trash");
    // A clip changes nothing in the catalog. Its data goes back to the caller to reinsert.
    return RestoredItem{"clip", entry.path, "", std::move(entry.clip)};
  }
  if (entry.kind == "project") {
    if (!entry.project) return std::unexpected("that project is not in Trash");
    std::string project_id = entry.project->id;
    // The project is appended at the end of the list, not at its old position.
    catalog.projects.push_back(std::move(*entry.project));
    return RestoredItem{"project", "", std::move(project_id), std::nullopt};
  }
  return std::unexpected(fmt::format("unknown trash item: {}", entry.kind));
}

std::expected<std::uint64_t, std::string> empty_trash(Catalog& catalog, bool confirm) {
  if (!confirm) return std::unexpected("Empty Trash needs confirmation");
  // std::exchange leaves the trash empty, and the loops work on the taken entries. The
  // string_views in the sets below point into these entries or into `discarded`, and both outlive
  // the sets.
  auto entries = std::exchange(catalog.trash, {});
  std::unordered_set<std::string_view> gone;
  for (const auto& entry : entries)
    if (entry.kind == "take" && !entry.path.empty()) gone.insert(entry.path);
  // Only take entries remove rows. Project and clip entries are simply dropped.
  std::erase_if(catalog.rows, [&](const LibraryRow& row) { return gone.contains(row.path); });
  // Reserved first: the set views the listed paths, which must not move.
  catalog.discarded.reserve(catalog.discarded.size() + entries.size());
  std::unordered_set<std::string_view> listed(catalog.discarded.begin(), catalog.discarded.end());
  for (const auto& entry : entries) {
    // A path already discarded, or repeated within the trash, is added once.
    if (entry.kind != "take" || entry.path.empty() || listed.contains(entry.path)) continue;
    catalog.discarded.push_back(entry.path);
    listed.insert(entry.path);
  }
  // The count covers entries of every kind, not just takes.
  return entries.size();
}

std::expected<std::string, std::string> note_recovery(Catalog& catalog, std::string_view kind,
                                                      std::string_view path) {
  // Earlier offers for the same path are dropped before the new one is added, so each path has at
  // most one offer. The kind goes to ensure_library_row in the argument position where
  // record_take_in_catalog passes the scene.
  if (kind != "recording" && kind != "edit") return std::unexpected("recovery is a recording or an edit");
  if (text::is_blank(path)) return std::unexpected("recovery needs a path");
  drop_recovery_offers_for_path(catalog, path);
  auto id = CORV_TRY(next_catalog_id(catalog, "recover"));
  catalog.recovery.push_back(RecoveryOffer{id, std::string(kind), std::string(path)});
  ensure_library_row(catalog, path, kind, 0);
  return id;
}

void drop_recovery_offers_for_path(Catalog& catalog, std::string_view path) {
  std::erase_if(catalog.recovery, [&](const RecoveryOffer& offer) { return offer.path == path; });
}

std::expected<RecoveryOffer, std::string> take_recovery_offer(Catalog& catalog, std::string_view id) {
  auto it = std::ranges::find(catalog.recovery, id, &RecoveryOffer::id);
  if (it == catalog.recovery.end()) return std::unexpected("nothing to recover");
  RecoveryOffer offer = std::move(*it);
  // The offer is removed before the row is ensured, so a second call with the same id answers
  // "nothing to recover".
  catalog.recovery.erase(it);
  ensure_library_row(catalog, offer.path, offer.kind, 0);
  return offer;
}

}  // namespace corv::project
