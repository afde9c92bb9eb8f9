#include "corv/studio/studio_state.hpp"

#include "corv/studio/camera_bubbles.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/settings/studio_picture.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/studio/preview_restart.hpp"

namespace corv::shell {
namespace {

std::optional<std::uint32_t> catalog_bubble_display(const std::filesystem::path& library) {
  auto catalog = project::load_studio_catalog(library);
  if (!catalog) return std::nullopt;
  return catalog->settings.bubble_display;
}

}  // namespace

bool live_stream_runs(AppSession& session) { return session.live_stream.runs(); }

void save_live_studio_picture(AppSession& session) {
  auto library = session_library_folder(session);
  if (!library) return;  // a convenience file, kept in no unknown folder
  auto bubble_display = catalog_bubble_display(*library);
  auto picture = session.capturing.studio.with(
      [&](const desktop::StudioState& s) { return desktop::snapshot_studio_picture(s, bubble_display); });
  (void)desktop::save_studio_picture(*library, picture);  // a convenience file: its failure is not shown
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
  if (auto picture = desktop::load_studio_picture(folder)) {
    picture->bubble_display = display_id;
    (void)desktop::save_studio_picture(folder, *picture);  // the catalog holds the display already
  }
  return {};
}

std::expected<SavedStudioSync, std::string> sync_saved_studio(AppSession& session,
                                                             std::optional<std::uint32_t> display_id) {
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
