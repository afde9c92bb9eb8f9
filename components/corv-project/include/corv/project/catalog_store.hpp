#pragma once
// Where the studio catalog lives and how it changes. Every change runs one
// cycle: lock, load, repair, apply, save, unlock. Reads take no lock: a save
// replaces the file with one rename, so a reader sees the old or the new
// document, never a mix.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "corv/project/catalog.hpp"
#include "corv/project/catalog_repair.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/try.hpp"

namespace corv::project {

inline constexpr std::string_view kCatalogLockFile = "catalog.lock";
inline constexpr std::chrono::milliseconds kCatalogLockWait{10'000};
// The catalog holds every take's row and its captions, so it may grow far
// past a settings file: a library of 10,000 takes with captions for one in
// twenty is a few MiB. A larger file is refused as damaged, never read.
inline constexpr std::uint64_t kCatalogLimit = std::uint64_t{256} << 20;

// The right to change one library folder's catalog, held from before the load
// until after the save. Two holders exclude each other whether they are
// threads of this process or other processes: an in-process mutex per folder
// and an exclusive flock on "catalog.lock" (merely opening a file excludes
// nothing here). Destroying the lock releases both.
class CatalogLock {
 public:
  CatalogLock(CatalogLock&& other) noexcept = default;
  CatalogLock& operator=(CatalogLock&&) = delete;
  CatalogLock(const CatalogLock&) = delete;
  CatalogLock& operator=(const CatalogLock&) = delete;
  ~CatalogLock() = default;

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

 private:
  friend std::expected<CatalogLock, std::string> lock_studio_catalog(const std::filesystem::path& folder,
                                                                     std::chrono::milliseconds wait);
  CatalogLock(std::filesystem::path folder, FileLock held) : folder_(std::move(folder)), held_(std::move(held)) {}

  std::filesystem::path folder_;
  FileLock held_;
};

// Creates the folder when missing and takes its catalog lock, waiting at most
// `wait` for another writer; every failure is "could not save: " and the cause.
[[nodiscard]] std::expected<CatalogLock, std::string> lock_studio_catalog(
    const std::filesystem::path& folder, std::chrono::milliseconds wait = kCatalogLockWait);

// The folder's catalog; a missing file is the default catalog. A file that
// cannot be read or is damaged is an error and is never replaced.
[[nodiscard]] std::expected<Catalog, std::string> load_studio_catalog(const std::filesystem::path& folder);
// The same, leaving the file's text in `text` (empty when there is none), so
// that a caller with more to write may reuse its buffer.
[[nodiscard]] std::expected<Catalog, std::string> load_studio_catalog(const std::filesystem::path& folder,
                                                                      std::string& text);

// Writes the catalog of the locked folder through a temporary file, flushed
// and renamed over "studio-catalog.json".
[[nodiscard]] std::expected<void, std::string> save_studio_catalog(const CatalogLock& held, const Catalog& catalog);

// The repaired catalog for reading. The lock is taken, and the repair saved,
// only when the repair changed something.
[[nodiscard]] std::expected<Catalog, std::string> load_normalized_catalog(const std::filesystem::path& folder);

// Gives a finished take its row (with the open project, for a new row).
[[nodiscard]] std::expected<void, std::string> record_take_in_catalog(const std::filesystem::path& folder,
                                                                      std::string_view take_path,
                                                                      std::string_view scene,
                                                                      std::uint64_t created_unix_ms);

// The changing cycle around `apply(Catalog&)`, which gives a
// std::expected<T, std::string>. The catalog is saved after every success,
// even an unchanged one; after a failure nothing is saved, so changes made in
// memory before it are dropped.
template <class Apply>
auto change_studio_catalog(const std::filesystem::path& folder, Apply&& apply)
    -> std::invoke_result_t<Apply&, Catalog&> {
  auto held = CORV_TRY(lock_studio_catalog(folder));
  auto catalog = CORV_TRY(load_studio_catalog(folder));
  CORV_TRY(normalize_catalog(catalog));
  auto answer = apply(catalog);
  if (!answer) return answer;
  CORV_TRY(save_studio_catalog(held, catalog));
  return answer;
}

}  // namespace corv::project
