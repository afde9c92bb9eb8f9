#include "corv/library/library_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/heap_room.hpp"
#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/base/unique_fd.hpp"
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
// data folder, say) is passed over once its size or its first MiB tells it.
constexpr std::uint64_t kSidecarLimit = std::uint64_t{1} << 20;

// The bytes of the folder's `file` in `text`, a buffer kept from file to
// file; false for a file that is not there, not a regular file (opened
// without blocking, so a FIFO cannot hold the listing), unreadable, or over
// the limit. Opened by its name in the open folder: the folder's path is not
// walked again for each of its files.
bool read_sidecar_text(int folder_fd, const dirent& file, std::string& text) {
  // The folder's listing already tells a plain regular file; it is then
  // opened without following a link, so the answer still holds when opened.
  const bool regular = file.d_type == DT_REG;
  UniqueFd fd(
      ::openat(folder_fd, file.d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (regular ? O_NOFOLLOW : 0)));
  if (!fd.valid()) return false;
  std::size_t size = 0;
  if (!regular) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kSidecarLimit)
      return false;
    size = static_cast<std::size_t>(st.st_size);
  }
  // Room for a byte more than the size, so that a sidecar that did not grow
  // is read without growing the buffer, which keeps the largest room so far.
  text.resize(std::max({size + 1, text.capacity(), std::size_t{4096}}));
  std::size_t got = 0;
  while (true) {
    if (got == text.size()) {
      if (got > kSidecarLimit) return false;
      text.resize(got * 2);
    }
    ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kSidecarLimit) return false;
  text.resize(got);
  return true;
}

std::optional<SessionEntry> read_sidecar(int folder_fd, const dirent& file, std::string& text) {
  if (!read_sidecar_text(folder_fd, file, text) || !text::is_valid_utf8(text)) return std::nullopt;
  auto entry = read_session_entry(text);
  if (!entry) return std::nullopt;
  return std::move(*entry);
}

// One take of the listing until it is written out: a few words rather than
// a whole entry, as most of an entry is its catalog row's.
struct ListedTake {
  std::uint64_t created_unix_ms = 0;
  const LibraryRow* row = nullptr;  // laid over the sidecar, or the take's own row
  std::size_t unrowed = 0;          // without a row: its sidecar's entry in `Listing::unrowed`
  std::string scene;                // with a row: the sidecar's scene, or the row's own
};

// The takes of a library folder, newest first, each made a whole entry only
// when it is given out.
struct Listing {
  Catalog catalog;
  std::string catalog_text;  // its buffer, already in memory, takes the answer
  std::vector<ListedTake> takes;
  std::vector<SessionEntry> unrowed;  // sidecars that have no row
  std::optional<FolderThumbnails> thumbnails;

  // The take's entry in `out`, whose buffers are reused from take to take.
  void entry_of(const ListedTake& take, SessionEntry& out) const {
    if (take.row == nullptr) {
      out = unrowed[take.unrowed];
    } else {
      const LibraryRow& row = *take.row;
      out.path = row.path;
      out.scene = take.scene;
      out.created_unix_ms = take.created_unix_ms;
      out.thumbnail = row.thumbnail;
      out.folder_id = row.folder_id;
      out.category_id = row.category_id;
      out.tags = row.tags;
      out.project_id = row.project_id;
      out.title = row.title;
      out.trashed = false;
    }
    out.transcript = project::take_caption_text(catalog, out.path);
    thumbnails->fill(out);
  }
};

// The listing, or why the library cannot be listed: a catalog that cannot
// be read would hide every take, tag and category it holds, so its error is
// the answer, and so is a folder that is there but cannot be listed. A
// folder not made yet holds no takes.
[[nodiscard]] std::expected<Listing, std::string> read_listing(const std::filesystem::path& library) {
  Listing listing;
  listing.catalog = CORV_TRY(project::load_studio_catalog(library, listing.catalog_text));
  const Catalog& catalog = listing.catalog;
  CatalogIndex index(catalog);

  // The folder is read with readdir, without a path object per name: it may
  // hold tens of thousands of files.
  std::unique_ptr<DIR, CloseFolder> folder(::opendir(library.c_str()));
  if (!folder) {
    if (errno == ENOENT) return listing;
    return std::unexpected(fmt::format("could not list the library folder: {}", file_error_text(library, errno)));
  }

  // Every take usually has its sidecar and its row: one allocation for all.
  auto& takes = listing.takes;
  takes.reserve(catalog.rows.size());
  auto& thumbnails = listing.thumbnails.emplace(library);
  std::string sidecar_text;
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
    auto entry = read_sidecar(::dirfd(folder.get()), *found, sidecar_text);
    if (!entry || entry->trashed) continue;
    PathFacts* facts = index.find(entry->path);
    if (facts != nullptr) {
      if (facts->hidden) continue;
      facts->listed = true;
    }
    // The row's path is the sidecar's: the row was found by it.
    if (facts != nullptr && facts->row != nullptr) {
      takes.push_back({entry->created_unix_ms, facts->row, 0, std::move(entry->scene)});
    } else {
      takes.push_back({entry->created_unix_ms, nullptr, listing.unrowed.size(), {}});
      listing.unrowed.push_back(std::move(*entry));
    }
  }

  for (const auto& row : catalog.rows) {
    PathFacts& facts = *index.find(row.path);
    if (row.trashed || facts.hidden || facts.listed) continue;
    std::error_code missing;
    if (!std::filesystem::exists(row.path, missing)) continue;
    facts.listed = true;
    takes.push_back({row.created_unix_ms, &row, 0, row.scene});
  }

  // Newest first, equal times keeping their order.
  std::ranges::stable_sort(takes, std::ranges::greater{}, &ListedTake::created_unix_ms);
  return listing;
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

std::expected<std::vector<SessionEntry>, std::string> list_library_takes(const std::filesystem::path& library) {
  const Listing listing = CORV_TRY(read_listing(library));
  std::vector<SessionEntry> out(listing.takes.size());
  for (std::size_t i = 0; i < out.size(); ++i) listing.entry_of(listing.takes[i], out[i]);
  return out;
}

namespace {

// The catalog's text, its records and the listing's own come to about three
// times the catalog's size: a large library's listing asks for that room.
std::size_t listing_room(const std::filesystem::path& library) {
  struct stat st {};
  if (::stat((library / project::kCatalogFile).c_str(), &st) != 0 || st.st_size < 0) return 0;
  return 3 * static_cast<std::size_t>(st.st_size);
}

}  // namespace

std::expected<std::string, std::string> library_listing_json(const std::filesystem::path& library) {
  heap::Room heap_room(listing_room(library));
  Listing listing = CORV_TRY(read_listing(library));
  // The text's length when no character needs escaping: 158 bytes of
  // names and punctuation an entry, its time, and its values, the captions
  // of the whole catalog counting for the transcripts. The catalog's text,
  // read already, is mostly the same values, so its buffer usually holds the
  // answer; a text with many escapes grows it as usual.
  std::size_t room = 2;
  auto add_room = [&room](const auto& e) {
    room += 158 + 20 + e.path.size() + e.scene.size() + e.thumbnail.size() + e.folder_id.size() +
            e.category_id.size() + e.project_id.size() + e.title.size();
    for (const auto& tag : e.tags) room += tag.size() + 3;
  };
  for (const auto& take : listing.takes) {
    if (take.row != nullptr) add_room(*take.row);
    else add_room(listing.unrowed[take.unrowed]);
  }
  for (const auto& [path, captions] : listing.catalog.captions)
    for (const auto& cue : captions.status.cues) room += cue.text.size() + 1;

  json::Writer w(json::Layout::Compact, std::move(listing.catalog_text));
  w.reserve(room);
  // As the codec writes a list of entries, one entry at a time.
  SessionEntry entry;
  w.begin_array();
  for (const auto& take : listing.takes) {
    listing.entry_of(take, entry);
    w.item();
    json::Codec<SessionEntry>::write(w, entry);
  }
  w.end_array();
  return w.take();
}

}  // namespace corv::desktop
