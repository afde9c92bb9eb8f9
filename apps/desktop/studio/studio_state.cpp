#include "corv/studio/studio_state.hpp"

#include "corv/studio/camera_bubbles.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/settings/studio_picture.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/studio/preview_restart.hpp"

namespace corv::shell {
namespace {

using desktop::StudioState;

std::optional<std::uint32_t> catalog_bubble_display(const std::filesystem::path& library) {
  auto catalog = project::load_studio_catalog(library);
  if (!catalog) return std::nullopt;
  return catalog->settings.bubble_display;
}

// The live set-up takes the picture's fields that differ from `ours`, the
// snapshot it was taken as.
void take_in(StudioState& live, const StudioState& ours, const StudioState& picture) {
  if (picture == ours) return;
  desktop::merge_studio_picture(live, desktop::overlay_changes(desktop::snapshot_studio_picture(live, std::nullopt),
                                                               ours, picture));
}

}  // namespace

bool live_stream_runs(AppSession& session) { return session.live_stream.runs(); }

std::expected<void, std::string> save_live_studio_picture(AppSession& session) {
  auto library = CORV_TRY(session_library_folder(session));
  return save_live_studio_picture(session, catalog_bubble_display(library), {});
}

std::expected<void, std::string> save_live_studio_picture(AppSession& session,
                                                          std::optional<std::uint32_t> bubble_display,
                                                          const std::function<void(StudioState&)>& adjust) {
  auto& capturing = session.capturing;
  auto library = CORV_TRY(session_library_folder(session));
  auto file = library / desktop::kStudioPictureFileName;
  // What the file holds should the write fail after the change was made.
  std::optional<std::optional<StudioFileSeen>> if_unwritten;
  auto saved = desktop::change_studio_picture(library, [&](const std::optional<StudioState>& on_disk) {
    return capturing.studio.with([&](StudioState& live) -> std::optional<StudioState> {
      auto ours = desktop::snapshot_studio_picture(live, bubble_display);
      if (adjust) adjust(ours);
      auto seen = capturing.studio_file_seen.copy();
      // Without a picture of this file to compare with (a library folder
      // chosen since), the whole picture is written, as it is for a new file.
      bool known = seen && seen->file == file;
      auto written = ours;
      if (on_disk && known) written = desktop::overlay_changes(*on_disk, seen->picture, ours);
      take_in(live, ours, written);
      if_unwritten = on_disk && known ? std::optional(StudioFileSeen{file, *on_disk}) : seen;
      capturing.studio_file_seen.set(StudioFileSeen{file, written});
      if (written == on_disk) return std::nullopt;  // the file holds it already
      return written;
    });
  });
  // This process's changes stay unsaved, for the next save to write.
  if (!saved && if_unwritten) capturing.studio_file_seen.set(std::move(*if_unwritten));
  return saved;
}

void take_in_studio_file(AppSession& session) {
  auto& capturing = session.capturing;
  auto found = session_library_folder(session);
  if (!found) return;  // no folder to read: the command that needs one says why
  const auto& library = *found;
  auto file = library / desktop::kStudioPictureFileName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return;  // nothing to take in, and no lock file to leave
  // A failure leaves the set-up as it is: the next save merges all the same.
  (void)desktop::change_studio_picture(library, [&](const std::optional<StudioState>& on_disk) {
    if (!on_disk) return std::optional<StudioState>();
    capturing.studio.with([&](StudioState& live) {
      auto seen = capturing.studio_file_seen.copy();
      if (!seen || seen->file != file) return;  // another folder's picture: the next save writes this one whole
      auto ours = desktop::snapshot_studio_picture(live, seen->picture.bubble_display);
      take_in(live, ours, desktop::overlay_changes(*on_disk, seen->picture, ours));
      capturing.studio_file_seen.set(StudioFileSeen{file, *on_disk});
    });
    return std::optional<StudioState>();
  });
}

void sync_default_layout(AppSession& session) {
  auto settings = desktop::load_storage_settings(session.paths.home);
  auto revision = settings.layout_revision;
  if (session.capturing.layout_seen.copy() == revision) return;
  auto layout = desktop::default_layout_of(settings);
  if (!layout) return;
  bool streaming = live_stream_runs(session);
  bool applied = session.capturing.studio.with([&](desktop::StudioState& s) {
    if (streaming || s.recording) return false;
    s.layout = capture::LayoutText(*layout);
    return true;
  });
  if (applied) session.capturing.layout_seen.set(revision);
}

void mark_default_layout_seen(AppSession& session) {
  session.capturing.layout_seen.set(desktop::layout_revision(session.paths.home));
}

std::expected<void, std::string> remember_capture_display(const std::filesystem::path& folder,
                                                          std::uint32_t display_id) {
  if (display_id == 0) return {};
  if (auto known = project::load_studio_catalog(folder); known && known->settings.bubble_display == display_id)
    return {};
  CORV_TRY(project::change_studio_catalog(folder, [&](project::Catalog& catalog) -> std::expected<void, std::string> {
    catalog.settings.bubble_display = display_id;
    return {};
  }));
  std::error_code ec;
  if (!std::filesystem::is_regular_file(folder / desktop::kStudioPictureFileName, ec)) return {};
  return desktop::change_studio_picture(folder, [&](std::optional<desktop::StudioState> saved) {
    if (saved) saved->bubble_display = display_id;
    return saved;
  });
}

std::expected<SavedStudioSync, std::string> sync_saved_studio(AppSession& session,
                                                             std::optional<std::uint32_t> display_id) {
  CORV_TRY(session_library_folder(session));
  take_in_studio_file(session);
  auto layout_now = [&] {
    return session.capturing.studio.with([](const desktop::StudioState& s) { return s.layout; });
  };
  auto before = layout_now();
  sync_default_layout(session);
  auto after = layout_now();
  if (after != before && !live_stream_runs(session)) CORV_TRY(restart_preview_now(session));
  std::uint32_t display = display_id.value_or(0) != 0 ? *display_id : 1;
  auto bubble = desktop::load_camera_bubble(session.paths.data_folder, display);
  return SavedStudioSync{after.text(), display, bubble.x, bubble.y, bubble.size};
}

}  // namespace corv::shell

CORV_JSON_INSTANTIATE(corv::shell::SavedStudioSync);
