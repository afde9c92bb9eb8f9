/*
 * Loads, locks, saves and repairs the studio catalog kept as one file in a folder. Reads go
 * through read_state_file with a size limit. A missing file yields default_catalog and creates
 * nothing. The text must pass a UTF-8 check before read_catalog parses it. Writing needs a
 * CatalogLock from lock_studio_catalog, and save_studio_catalog then replaces the whole file
 * atomically. load_normalized_catalog takes the lock only when normalisation finds something to
 * change, and record_take_in_catalog routes its edit through change_studio_catalog.
 */
#include "corv/project/catalog_store.hpp"

#include <fmt/format.h>
#include <optional>

#include "corv/base/fs.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/text.hpp"
#include "corv/project/catalog_library.hpp"
#include "corv/base/try.hpp"

namespace corv::project {
namespace {

// Every write-side failure carries this prefix, including folder creation and lock trouble, so a
// failed save always reads as one sentence shape.
std::string save_error(std::string_view cause) { return fmt::format("could not save: {}", cause); }
// Load failures from the file read, the UTF-8 check and the parser all share this prefix.
std::string read_error(std::string_view cause) { return fmt::format("could not read the studio catalog: {}", cause); }

}  // namespace

// The folder is created first because the lock file lives inside it. The lock stays held for as
// long as the returned CatalogLock lives.
std::expected<CatalogLock, std::string> lock_studio_catalog(const std::filesystem::path& folder,
                                                            std::chrono::milliseconds wait) {
  if (auto made = create_folders(folder); !made) return std::unexpected(save_error(made.error()));
  auto held = FileLock::take(folder / kCatalogLockFile, wait);
  if (!held) {
    // A timeout is reported in seconds. For example, a 50 ms wait becomes "0.05 seconds" through
    // duration<double>. Any other lock failure passes the OS cause through.
    if (held.error().timed_out)
      return std::unexpected(save_error(fmt::format("another writer held the catalog lock for {} seconds",
                                                    std::chrono::duration<double>(wait).count())));
    return std::unexpected(save_error(held.error().cause));
  }
  return CatalogLock(folder, std::move(*held));
}

// This form is for callers that do not need the raw bytes.
std::expected<Catalog, std::string> load_studio_catalog(const std::filesystem::path& folder) {
  std::string text;
  return load_studio_catalog(folder, text);
}

std::expected<Catalog, std::string> load_studio_catalog(const std::filesystem::path& folder, std::string& text) {
  // The buffer is cleared first, so a missing or unreadable file leaves it empty. Once the file
  // has been read, it keeps the bytes even if the UTF-8 check or the parse fails.
  text.clear();
  auto read = read_state_file(folder / kCatalogFile, kCatalogLimit);
  if (!read) return std::unexpected(read_error(read.error().text));
  // An empty optional means there is no file. The defaults are returned and nothing is written.
  if (!*read) return default_catalog();
  text = std::move(**read);
  if (!text::is_valid_utf8(text)) return std::unexpected(read_error("stream did not contain valid UTF-8"));
  auto catalog = read_catalog(text);
  if (!catalog) return std::unexpected(read_error(catalog.error()));
  return catalog;
}

std::expected<void, std::string> save_studio_catalog(const CatalogLock& held, const Catalog& catalog) {
  if (auto made = create_folders(held.folder()); !made) return std::unexpected(save_error(made.error()));
  // write_file_atomic goes through a temporary file. The tests show that a failed write leaves
  // only the lock file and the existing entry in the folder.
  auto written = write_file_atomic(held.folder() / kCatalogFile, catalog_text(catalog));
  if (!written) return std::unexpected(save_error(written.error()));
  return {};
}

std::expected<Catalog, std::string> load_normalized_catalog(const std::filesystem::path& folder) {
  // The first pass takes no lock, so a catalog that needs no repair is returned without creating
  // the lock file or touching the file.
  auto first = CORV_TRY(load_studio_catalog(folder));
  auto changed = CORV_TRY(normalize_catalog(first));
  if (!changed) return first;

  // Another writer may have saved since the first load: repair what is on
  // disk now, under the lock, and write only that.
  auto held = CORV_TRY(lock_studio_catalog(folder));
  auto second = CORV_TRY(load_studio_catalog(folder));
  auto again = CORV_TRY(normalize_catalog(second));
  if (again) {
    CORV_TRY(save_studio_catalog(held, second));
  }
  // The copy loaded under the lock is returned whether or not it needed saving.
  return second;
}

std::expected<void, std::string> record_take_in_catalog(const std::filesystem::path& folder,
                                                        std::string_view take_path, std::string_view scene,
                                                        std::uint64_t created_unix_ms) {
  return change_studio_catalog(folder, [&](Catalog& catalog) -> std::expected<void, std::string> {
    // This is sampled before ensure_library_row, so the project id is set only on a row that this
    // call created. An existing row keeps its own project_id.
    bool known = catalog_row(catalog, take_path) != nullptr;
    ensure_library_row(catalog, take_path, scene, created_unix_ms);
    // An empty path is skipped. The tests show that a discarded path gets no row, which the null
    // check below allows for.
    if (!known && !take_path.empty()) {
      if (auto* row = catalog_row(catalog, take_path)) row->project_id = catalog.current_project;
    }
    return {};
  });
}

}  // namespace corv::project
