#include "corv/project/catalog_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/project/catalog_library.hpp"
#include "corv/base/try.hpp"
#include "corv/base/unique_fd.hpp"

namespace corv::project {
namespace {

std::string save_error(std::string_view cause) { return fmt::format("could not save: {}", cause); }
std::string read_error(std::string_view cause) { return fmt::format("could not read the studio catalog: {}", cause); }

// One mutex per library folder, for the threads of this process. A flock
// would exclude them too, but the mutex lets them queue instead of polling.
std::shared_ptr<std::timed_mutex> folder_mutex(const std::filesystem::path& folder) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::shared_ptr<std::timed_mutex>> registry;
  std::error_code ec;
  auto key = std::filesystem::weakly_canonical(folder, ec);
  if (ec) key = std::filesystem::absolute(folder, ec).lexically_normal();
  std::lock_guard lock(registry_mutex);
  auto& slot = registry[key.string()];
  if (!slot) slot = std::make_shared<std::timed_mutex>();
  return slot;
}

// Takes the exclusive flock before `deadline`, polling with a short, growing
// pause: a blocking flock could not give up in time.
[[nodiscard]] std::expected<void, std::string> flock_until(int fd, std::chrono::steady_clock::time_point deadline,
                                                           std::chrono::milliseconds wait) {
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return std::unexpected(save_error(os_error_text(errno)));
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return std::unexpected(save_error(fmt::format("another writer held the catalog lock for {} seconds",
                                                    std::chrono::duration<double>(wait).count())));
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(16));
  }
}

}  // namespace

CatalogLock::CatalogLock(CatalogLock&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)), in_process_(std::move(other.in_process_)) {}

CatalogLock::~CatalogLock() {
  // The file lock goes first, then the folder's mutex (a member, released
  // after this body).
  if (fd_ >= 0) ::close(fd_);
}

std::expected<CatalogLock, std::string> lock_studio_catalog(const std::filesystem::path& folder,
                                                            std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  if (auto made = create_folders(folder); !made) return std::unexpected(save_error(made.error()));

  std::unique_lock in_process(*folder_mutex(folder), std::defer_lock);
  if (!in_process.try_lock_until(deadline))
    return std::unexpected(save_error(fmt::format("another writer held the catalog lock for {} seconds",
                                                  std::chrono::duration<double>(wait).count())));

  auto path = folder / kCatalogLockFile;
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) return std::unexpected(save_error(file_error_text(path, errno)));
  CORV_TRY(flock_until(fd.get(), deadline, wait));
  return CatalogLock(folder, fd.release(), std::move(in_process));
}

std::expected<Catalog, std::string> load_studio_catalog(const std::filesystem::path& folder) {
  auto text = read_file_if_present(folder / kCatalogFile);
  if (!text) return std::unexpected(read_error(text.error()));
  if (!*text) return default_catalog();
  if (!text::is_valid_utf8(**text)) return std::unexpected(read_error("stream did not contain valid UTF-8"));
  auto catalog = read_catalog(**text);
  if (!catalog) return std::unexpected(read_error(catalog.error()));
  return catalog;
}

std::expected<void, std::string> save_studio_catalog(const CatalogLock& held, const Catalog& catalog) {
  if (auto made = create_folders(held.folder()); !made) return std::unexpected(save_error(made.error()));
  auto written = write_file_atomic(held.folder() / kCatalogFile, catalog_text(catalog), kCatalogTempFile);
  if (!written) return std::unexpected(save_error(written.error()));
  return {};
}

std::expected<Catalog, std::string> load_normalized_catalog(const std::filesystem::path& folder) {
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
  return second;
}

std::expected<void, std::string> record_take_in_catalog(const std::filesystem::path& folder,
                                                        std::string_view take_path, std::string_view scene,
                                                        std::uint64_t created_unix_ms) {
  return change_studio_catalog(folder, [&](Catalog& catalog) -> std::expected<void, std::string> {
    bool known = catalog_row(catalog, take_path) != nullptr;
    ensure_library_row(catalog, take_path, scene, created_unix_ms);
    if (!known && !take_path.empty()) {
      if (auto* row = catalog_row(catalog, take_path)) row->project_id = catalog.current_project;
    }
    return {};
  });
}

}  // namespace corv::project
