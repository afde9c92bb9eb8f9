#include "corv/library/library_listing.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "corv/base/state_file.hpp"
#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/library/thumbnails.hpp"
#include "corv/project/catalog_service.hpp"
#include "corv/project/catalog_store.hpp"

namespace corv::desktop {
namespace {

using project::Catalog;
using project::LibraryRow;

// The catalog looked up by path: a listing asks once per sidecar and row.
class CatalogIndex {
 public:
  explicit CatalogIndex(const Catalog& catalog) {
    hidden_.insert(catalog.discarded.begin(), catalog.discarded.end());
    for (const auto& row : catalog.rows) {
      if (row.trashed) hidden_.insert(row.path);
      first_row_.try_emplace(row.path, &row);
    }
  }
  [[nodiscard]] bool hidden(std::string_view path) const { return hidden_.contains(path); }
  [[nodiscard]] const LibraryRow* row(std::string_view path) const {
    auto it = first_row_.find(path);
    return it == first_row_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_set<std::string_view> hidden_;
  std::unordered_map<std::string_view, const LibraryRow*> first_row_;
};

bool is_sidecar_name(const std::filesystem::path& name) {
  return name.extension() == ".json" && name != project::kCatalogFile;
}

// A take's entry is a few hundred bytes; the listing reads every ".json" of
// the folder, so a large document beside the takes (a settings file in the
// data folder, say) is passed over without being read.
constexpr std::uint64_t kSidecarLimit = std::uint64_t{1} << 20;

std::optional<SessionEntry> read_sidecar(const std::filesystem::path& file) {
  auto read = read_state_file(file, kSidecarLimit);
  if (!read || !*read || !text::is_valid_utf8(**read)) return std::nullopt;
  const std::string& text = **read;
  auto entry = read_session_entry(text);
  if (!entry) return std::nullopt;
  return std::move(*entry);
}

void overlay_row(SessionEntry& entry, const LibraryRow& row) {
  entry.thumbnail = row.thumbnail;
  entry.folder_id = row.folder_id;
  entry.category_id = row.category_id;
  entry.tags = row.tags;
  entry.project_id = row.project_id;
  entry.title = row.title;
}

SessionEntry entry_of_row(const LibraryRow& row) {
  return SessionEntry{.path = row.path,
                      .scene = row.scene,
                      .created_unix_ms = row.created_unix_ms,
                      .thumbnail = row.thumbnail,
                      .folder_id = row.folder_id,
                      .category_id = row.category_id,
                      .tags = row.tags,
                      .project_id = row.project_id,
                      .title = row.title};
}

}  // namespace

bool is_take_hidden(const Catalog& catalog, std::string_view path) {
  if (std::ranges::find(catalog.discarded, path) != catalog.discarded.end()) return true;
  return std::ranges::any_of(catalog.rows, [&](const LibraryRow& row) { return row.trashed && row.path == path; });
}

void fill_listing_thumbnail(SessionEntry& entry) {
  if (!entry.thumbnail.empty()) return;
  auto thumbnail = thumbnail_path_for_take(entry.path);
  struct stat st {};
  if (::stat(thumbnail.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    entry.thumbnail = thumbnail.string();
}

std::vector<SessionEntry> list_library_takes(const std::filesystem::path& library) {
  auto loaded = project::load_studio_catalog(library);
  const Catalog catalog = loaded ? std::move(*loaded) : project::default_catalog();
  const CatalogIndex index(catalog);

  std::error_code ec;
  std::filesystem::directory_iterator it(library, ec);
  if (ec) return {};

  std::vector<SessionEntry> out;
  std::unordered_set<std::string> listed;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const auto& file = it->path();
    if (!is_sidecar_name(file.filename())) continue;
    auto entry = read_sidecar(file);
    if (!entry || entry->trashed || index.hidden(entry->path)) continue;
    if (const auto* row = index.row(entry->path)) overlay_row(*entry, *row);
    entry->transcript = project::take_caption_text(catalog, entry->path);
    fill_listing_thumbnail(*entry);
    listed.insert(entry->path);
    out.push_back(std::move(*entry));
  }

  for (const auto& row : catalog.rows) {
    if (row.trashed || index.hidden(row.path) || listed.contains(row.path)) continue;
    std::error_code missing;
    if (!std::filesystem::exists(row.path, missing)) continue;
    auto entry = entry_of_row(row);
    entry.transcript = project::take_caption_text(catalog, row.path);
    fill_listing_thumbnail(entry);
    listed.insert(entry.path);
    out.push_back(std::move(entry));
  }

  std::ranges::stable_sort(out, std::ranges::greater{}, &SessionEntry::created_unix_ms);
  return out;
}

}  // namespace corv::desktop
