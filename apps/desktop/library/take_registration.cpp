#include "corv/library/take_registration.hpp"

#include <chrono>
#include <cstdint>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/project/catalog_service.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/settings/storage_settings.hpp"

namespace corv::desktop {
namespace {

[[nodiscard]] std::expected<std::uint64_t, std::string> now_unix_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return std::unexpected(std::string("the system clock reads before 1970"));
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void assign_to_open_project(const std::filesystem::path& library, SessionEntry& entry) {
  auto catalog = project::load_studio_catalog(library);
  if (!catalog || catalog->current_project.empty()) return;
  entry.project_id = catalog->current_project;
  // Best effort: the sidecar written next names the project either way.
  (void)project::assign_take_to_project(library, entry.path, entry.project_id);
}

}  // namespace

std::expected<SessionEntry, std::string> add_take_to_library(const std::filesystem::path& library,
                                                             const std::filesystem::path& take,
                                                             std::string_view scene) {
  // The take was recorded into the folder: one that is gone since (a drive
  // taken away) is not made anew.
  CORV_TRY(check_recording_folder(library));
  auto created = CORV_TRY(now_unix_ms());

  SessionEntry entry{.path = text::lossy_utf8(take.native()), .scene = std::string(scene), .created_unix_ms = created};
  // Best effort: the listing shows a take from its sidecar alone.
  (void)project::record_take_in_catalog(library, entry.path, entry.scene, entry.created_unix_ms);
  assign_to_open_project(library, entry);

  auto name = project::take_file_name(take);
  if (!name) return std::unexpected(std::string("recording path has no file name"));
  CORV_TRY(write_file_atomic(library / (*name + ".json"), json::to_pretty(entry)));
  return entry;
}

}  // namespace corv::desktop
