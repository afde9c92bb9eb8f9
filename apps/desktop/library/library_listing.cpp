#include "corv/library/library_listing.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <numeric>
#include <optional>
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

// What the catalog says of one path, and whether the listing has it yet.
struct PathFacts {
  const LibraryRow* row = nullptr;  // the first row with the path
  bool hidden = false;              // discarded, or in Trash by any of its rows
  bool listed = false;
};

// The catalog looked up by path, once per sidecar and row.
class CatalogIndex {
 public:
  explicit CatalogIndex(const Catalog& catalog) {
    facts_.reserve(catalog.rows.size() + catalog.discarded.size());
    for (const auto& path : catalog.discarded) facts_[path].hidden = true;
    for (const auto& row : catalog.rows) {
      auto& facts = facts_[row.path];
      if (facts.row == nullptr) facts.row = &row;
      if (row.trashed) facts.hidden = true;
    }
  }
  // None for a path the catalog never names; every row's path has its facts.
  [[nodiscard]] PathFacts* find(std::string_view path) {
    auto it = facts_.find(path);
    return it == facts_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<std::string_view, PathFacts> facts_;
};

bool is_thumbnail_file(const char* file) {
  struct stat st {};
  return ::stat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

// The thumbnail files of the library folder, as its one listing saw them. A
// take named plainly in the folder ("{folder}/{name}", the name valid UTF-8)
// has its thumbnail there as "{name}.jpg", so when the listing did not see
// that file no stat is needed. Other takes, and every take when the listing
// ended early, are looked up the general way.
class FolderThumbnails {
 public:
  explicit FolderThumbnails(const std::filesystem::path& folder) : folder_(folder.native()) {}
  // A name of the folder that ends in ".jpg".
  void add(std::string_view name) { takes_.emplace(name.substr(0, name.size() - 4)); }
  void listing_incomplete() { complete_ = false; }

  void fill(SessionEntry& entry) const {
    if (!entry.thumbnail.empty()) return;
    if (auto name = plain_name_in_folder(entry.path); name && complete_) {
      if (!takes_.contains(*name)) return;
      std::string thumbnail = entry.path + ".jpg";
      if (is_thumbnail_file(thumbnail.c_str())) entry.thumbnail = std::move(thumbnail);
      return;
    }
    fill_listing_thumbnail(entry);
  }

 private:
  // The take's file name when the take lies directly in the folder under a
  // name the thumbnail keeps as it is.
  [[nodiscard]] std::optional<std::string_view> plain_name_in_folder(std::string_view take) const {
    if (folder_.empty() || folder_.back() == '/' || take.size() <= folder_.size() + 1 || !take.starts_with(folder_) ||
        take[folder_.size()] != '/')
      return std::nullopt;
    std::string_view name = take.substr(folder_.size() + 1);
    if (name == "." || name == ".." || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos ||
        !text::is_valid_utf8(name))
      return std::nullopt;
    return name;
  }

  std::string folder_;
  std::unordered_set<std::string, NameHash, std::equal_to<>> takes_;
  bool complete_ = true;
};

// A name with the extension ".json" (so not ".json" alone, a hidden file's
// whole name) other than the catalog's.
bool is_sidecar_name(std::string_view name) {
  return name.size() > 5 && name.ends_with(".json") && name != project::kCatalogFile;
}

struct CloseFolder {
  void operator()(DIR* folder) const noexcept { ::closedir(folder); }
};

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

// Newest first, equal times keeping their order. The order is found on
// indices, then each entry is moved along its cycle of the permutation, so no
// second array of entries is made.
void sort_newest_first(std::vector<SessionEntry>& entries) {
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, std::ranges::greater{},
                           [&](std::size_t i) { return entries[i].created_unix_ms; });
  // Position k takes the entry at order[k]; a placed position points to itself.
  for (std::size_t start = 0; start < entries.size(); ++start) {
    if (order[start] == start) continue;
    SessionEntry held = std::move(entries[start]);
    std::size_t k = start;
    while (order[k] != start) {
      std::size_t from = order[k];
      entries[k] = std::move(entries[from]);
      order[k] = k;
      k = from;
    }
    entries[k] = std::move(held);
    order[k] = k;
  }
}

}  // namespace

bool is_take_hidden(const Catalog& catalog, std::string_view path) {
  if (std::ranges::find(catalog.discarded, path) != catalog.discarded.end()) return true;
  return std::ranges::any_of(catalog.rows, [&](const LibraryRow& row) { return row.trashed && row.path == path; });
}

void fill_listing_thumbnail(SessionEntry& entry) {
  if (!entry.thumbnail.empty()) return;
  auto thumbnail = thumbnail_path_for_take(entry.path);
  if (is_thumbnail_file(thumbnail.c_str())) entry.thumbnail = thumbnail.string();
}

std::vector<SessionEntry> list_library_takes(const std::filesystem::path& library) {
  auto loaded = project::load_studio_catalog(library);
  const Catalog catalog = loaded ? std::move(*loaded) : project::default_catalog();
  CatalogIndex index(catalog);

  // The folder is read with readdir, without a path object per name: it may
  // hold tens of thousands of files.
  std::unique_ptr<DIR, CloseFolder> folder(::opendir(library.c_str()));
  if (!folder) return {};

  // Every take usually has its sidecar and its row: one allocation for all.
  std::vector<SessionEntry> out;
  out.reserve(catalog.rows.size());
  FolderThumbnails thumbnails(library);
  while (true) {
    errno = 0;
    const dirent* found = ::readdir(folder.get());
    if (found == nullptr) {
      if (errno != 0) thumbnails.listing_incomplete();
      break;
    }
    std::string_view name = found->d_name;
    if (name.ends_with(".jpg")) {
      thumbnails.add(name);
      continue;
    }
    if (!is_sidecar_name(name)) continue;
    auto entry = read_sidecar(library / name);
    if (!entry || entry->trashed) continue;
    PathFacts* facts = index.find(entry->path);
    if (facts != nullptr) {
      if (facts->hidden) continue;
      if (facts->row != nullptr) overlay_row(*entry, *facts->row);
      facts->listed = true;
    }
    entry->transcript = project::take_caption_text(catalog, entry->path);
    out.push_back(std::move(*entry));
  }
  // After the whole folder was seen, so that every thumbnail there is known.
  for (auto& entry : out) thumbnails.fill(entry);

  for (const auto& row : catalog.rows) {
    PathFacts& facts = *index.find(row.path);
    if (row.trashed || facts.hidden || facts.listed) continue;
    std::error_code missing;
    if (!std::filesystem::exists(row.path, missing)) continue;
    auto entry = entry_of_row(row);
    entry.transcript = project::take_caption_text(catalog, row.path);
    thumbnails.fill(entry);
    facts.listed = true;
    out.push_back(std::move(entry));
  }

  sort_newest_first(out);
  return out;
}

}  // namespace corv::desktop
