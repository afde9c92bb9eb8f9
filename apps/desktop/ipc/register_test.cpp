/*
 * Pins the page-facing command surface: which family registers which command, which commands run
 * off the serial thread and on what queue, and which window services exist and are granted. Each
 * test builds a fresh CommandTable, registers into it, and compares names() or rows() against the
 * hand-kept tables below, with faults() expected empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corv/ipc/page_permissions.hpp"
#include "corv/ipc/startup.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {
namespace {

// Every command the page can call, by the family that registers it. A command
// added, renamed or dropped changes this table on purpose, never by a slip in a
// family file. The README lists it (scripts/readme_commands.sh writes that list,
// and a test compares the two).
struct Family {
  // Shown in the failure message when that family's list does not match.
  std::string name;
  // The family's registration function, called alone on an empty table in
  // EachFamilyRegistersItsOwnCommands.
  void (*add)(CommandTable&);
  // Kept sorted, because that test compares it with the sorted names without sorting it.
  std::vector<std::string> commands;
};
// HoldsEveryCommandOnce joins all the lists and compares them with the registered names, counts
// included, so a command placed in two families fails there.
const std::vector<Family> kFamilies = {
    {"shell", register_shell_commands, {"ack_quit", "app_window_rendered", "finish_quit", "ui_build_error"}},
    {"capture", register_capture_commands,
     {"camera_bubble_frame", "capture_support", "list_cameras", "list_microphones", "list_sources",
      "open_screen_recording_settings", "permission_request", "permission_status", "pin_camera", "preview_frame",
      "remember_capture_display", "request_screen_capture_access", "restart_preview_now", "screen_capture_access",
      "selected_camera", "set_camera", "set_camera_enabled", "set_capture", "set_display_name",
      "set_output_settings", "set_program", "set_source", "set_source_pin", "set_window_name", "start_recording",
      "stop_recording", "studio_picture", "switch_scene", "sync_saved_studio", "window_thumbnail"}},
    {"session", register_session_commands,
     {"apply_shortcuts", "open_project_layout", "refresh_session_face", "session_people", "set_session_layout",
      "start_iso_session", "stop_iso_session"}},
    {"storage", register_storage_commands,
     {"choose_storage_folder", "copy_to_cloud", "set_cloud_storage", "set_storage_folder", "storage_status"}},
    {"file", register_file_commands,
     {"copy_still_image", "copy_take_file", "reveal_recording_folder", "reveal_still", "reveal_take"}},
    {"catalog", register_catalog_commands, {"studio_catalog"}},
    {"library", register_library_commands,
     {"delete_category", "ensure_library_thumbnails", "list_categories", "list_library", "save_category"}},
    {"stream", register_stream_commands,
     {"create_livekit_ingress", "delete_livekit_ingress", "forget_saved_livekit_ingress", "list_livekit_ingresses",
      "list_stream_presets", "livekit_ingress_saved", "livekit_ingress_status", "open_livekit_cli_docs",
      "remember_stream_test", "reuse_livekit_ingress", "save_stream_preset", "start_stream", "stop_stream",
      "stream_key_status", "stream_stats", "test_all_stream_presets", "test_stream"}},
    {"preset", register_preset_commands,
     {"apply_studio_preset", "delete_studio_preset", "rename_studio_preset", "save_studio_preset"}},
    {"bubble", register_bubble_commands,
     {"camera_bubble", "default_layout", "layout_bubble_slots", "remember_bubble_layouts", "set_camera_bubble",
      "set_default_layout", "set_remember_bubble_layouts", "set_shape_look", "shape_settings",
      "store_layout_bubble", "sync_camera_overlay"}},
    {"preview", register_preview_commands,
     {"cancel_preview", "preview_gst_check", "preview_tools_check", "save_preview_still", "saved_preview_source",
      "set_preview_bubble", "set_preview_long_edge", "set_preview_match", "set_preview_presentation",
      "sync_external_preview", "take_media_url", "take_over_preview"}},
    {"editor", register_editor_commands, {"editor_take", "take_duration_ms", "transcribe_take"}},
    {"take", register_take_commands, {"review_take", "save_take_events", "take_click_events"}},
    {"publish", register_publish_commands,
     {"clear_publish_credential", "publish_credential_status", "publish_take", "save_publish_credentials"}},
    {"share", register_share_commands, {"begin_desktop_auth", "share_last"}},
    {"update", register_update_commands, {"set_update_prefs", "update_feed", "update_prefs", "update_status"}},
    {"export", register_export_commands,
     {"apply_take_zoom", "export_editor", "export_take", "remove_take_zoom", "save_take_clips", "take_motion_spec"}},
    {"studio", register_studio_commands,
     {"studio_apply_bubble", "studio_export_mix", "studio_motion_apply", "studio_motion_contact",
      "studio_motion_spec", "studio_reset_bubble", "studio_screen_frame", "studio_seed_bubble", "studio_set_bubble",
      "studio_set_selection_zoom_length", "studio_set_zoom", "studio_set_zoom_length", "studio_span_poster",
      "studio_split_bubble", "studio_suggest_zooms", "studio_timeline", "studio_zoom_kind"}},
};

// In sorted order, because the service test compares it with names() as returned, without sorting.
const std::vector<std::string> kServices = {
    "plugin:app|identifier", "plugin:app|name", "plugin:app|version", "plugin:event|emit", "plugin:event|emit_to",
    "plugin:event|listen", "plugin:event|unlisten", "plugin:process|restart", "plugin:resources|close",
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|install",
    "plugin:webview|create_webview_window", "plugin:window|close", "plugin:window|current_monitor",
    "plugin:window|destroy", "plugin:window|get_all_windows", "plugin:window|show",
};

// Every command that does not run on the serial command thread: each waits on
// the network or a child program. A row moved to the serial thread by a slip
// shows here; one that reaches the network from there fails in its own tests,
// refused by the HTTP client or the process runner. Capture starts and stops
// share a queue so none overtakes another; the long jobs say they can be
// cancelled. The window services all run on the main loop.
struct PoolRow {
  std::string name;
  std::string queue;
  // Only pool rows are compared with this table; every other non-main row is checked to be not
  // cancellable and to have an empty queue.
  bool cancellable = false;
  // The defaulted comparison lets whole row vectors be compared by EXPECT_EQ.
  bool operator==(const PoolRow&) const = default;
};
// Sorted by name, matching the sort applied to the collected rows before comparison.
const std::vector<PoolRow> kPoolRows = {
    {"copy_still_image", "", false},     {"copy_take_file", "", false},
    {"copy_to_cloud", "", true},         {"create_livekit_ingress", "", false},
    {"delete_livekit_ingress", "", false}, {"editor_take", "", false},
    {"ensure_library_thumbnails", "", false}, {"export_editor", "", true},
    {"export_take", "", true},           {"list_livekit_ingresses", "", false},
    {"list_sources", "", false},         {"livekit_ingress_saved", "", false},
    {"livekit_ingress_status", "", false}, {"permission_request", "", false},
    {"preview_gst_check", "", false},    {"preview_tools_check", "", false},
    {"publish_take", "", true},          {"refresh_session_face", "capture", false},
    {"reuse_livekit_ingress", "", false}, {"review_take", "", false},
    {"save_take_clips", "take-clips", false}, {"set_session_layout", "capture", false},
    {"share_last", "", true},            {"start_iso_session", "capture", false},
    {"start_recording", "capture", false}, {"start_stream", "capture", true},
    {"stop_iso_session", "capture", false}, {"stop_recording", "capture", false},
    {"stop_stream", "capture", false},   {"studio_export_mix", "", true},
    {"studio_screen_frame", "", false},  {"studio_span_poster", "", false},
    {"take_duration_ms", "", false},     {"test_all_stream_presets", "", false},
    {"test_stream", "", false},          {"transcribe_take", "", true},
    {"update_feed", "", false},          {"window_thumbnail", "", false},
};

// Takes a copy, so the vector passed in keeps its order.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::ranges::sort(v);
  return v;
}

TEST(CommandTable, HoldsEveryCommandOnceAndNothingElse) {
  CommandTable d;
  register_commands(d);
  // Registration must report no faults.
  EXPECT_EQ(d.faults(), std::vector<std::string>{});
  std::vector<std::string> all;
  for (const auto& family : kFamilies) all.insert(all.end(), family.commands.begin(), family.commands.end());
  // Both sides are sorted, so only the names and their counts matter, not the registration order.
  EXPECT_EQ(sorted(d.names()), sorted(all));
}

// Checks, for the full table including services, that each row's thread, queue and cancel flag
// agree with the tables here.
TEST(CommandTable, EveryRowDeclaresItsThread) {
  CommandTable d;
  register_commands(d);
  // Built only so that register_services can bind its rows; the test never calls them.
  UpdaterService updater({}, "1.0.0", "/nonexistent/corvanta", {});
  register_services(d, updater);
  std::vector<PoolRow> pool;
  for (const auto& row : d.rows()) {
    // Window service rows are recognised by the "plugin:" prefix and must run on the main loop.
    if (row.name.starts_with("plugin:")) {
      EXPECT_EQ(row.runs, Runs::Main) << row.name;
      continue;
    }
    EXPECT_NE(row.runs, Runs::Main) << row.name;
    // Pool rows are collected for kPoolRows; any other non-main row must have no queue and must
    // not be cancellable.
    if (row.runs == Runs::Pool) pool.push_back({row.name, row.queue, row.cancellable});
    else EXPECT_FALSE(row.cancellable || !row.queue.empty()) << row.name;
  }
  // Sorted by name alone, so the rows come out in kPoolRows order whatever order rows() gives.
  std::ranges::sort(pool, {}, &PoolRow::name);
  EXPECT_EQ(pool, kPoolRows);
}

TEST(CommandTable, EachFamilyRegistersItsOwnCommands) {
  for (const auto& family : kFamilies) {
    CommandTable d;
    family.add(d);
    // Catches a command registered by the wrong family, which the whole-table test would miss.
    EXPECT_EQ(sorted(d.names()), family.commands) << family.name;
  }
}

// The services answered here are the ones the page may be granted; a key no
// window can be granted would be dead, a typo in either table.
TEST(ServiceTable, HoldsEveryServiceOnceAndEachIsGrantedToSomeWindow) {
  // A table holding only the services, so names() lists nothing else.
  CommandTable t;
  UpdaterService updater({}, "1.0.0", "/nonexistent/corvanta", {});
  register_services(t, updater);
  EXPECT_EQ(t.faults(), std::vector<std::string>{});
  EXPECT_EQ(t.names(), kServices);

  // A build failure ends the test and reports the error text.
  auto permissions = PagePermissions::build();
  ASSERT_TRUE(permissions) << permissions.error();
  // Each served key must appear in the access list; the other direction is not checked here.
  for (const auto& key : kServices) EXPECT_TRUE(permissions->access_list().contains(key)) << key;
}

}  // namespace
}  // namespace corv::shell
