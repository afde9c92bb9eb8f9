/*
 * Pins the shell's public surface. register_commands must record no faults and yield exactly the
 * names in kCommands, and register_services must yield exactly the keys in kServices. Each service
 * key must also appear in the access list that PagePermissions builds, so a key the page can never
 * be granted fails here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corv/shell/page_permissions.hpp"
#include "corv/shell/startup.hpp"

namespace corv::shell {
namespace {

// Every command the page can call. A command added, renamed or dropped
// changes this list on purpose, never by a slip in a family file.
const std::vector<std::string> kCommands = {
    "ack_quit", "app_window_rendered", "apply_shortcuts", "apply_studio_preset", "apply_take_zoom",
    "begin_desktop_auth", "camera_bubble", "camera_bubble_frame", "cancel_preview", "capture_support",
    "choose_storage_folder", "clear_publish_credential", "copy_still_image", "copy_take_file", "copy_to_cloud",
    "create_livekit_ingress", "default_layout", "delete_category", "delete_livekit_ingress", "delete_studio_preset",
    "editor_take", "ensure_library_thumbnails", "export_editor", "export_take", "finish_quit",
    "forget_saved_livekit_ingress", "layout_bubble_slots", "list_cameras", "list_categories", "list_library",
    "list_livekit_ingresses", "list_microphones", "list_sources", "list_stream_presets", "livekit_ingress_saved",
    "livekit_ingress_status", "open_livekit_cli_docs", "open_project_layout", "open_screen_recording_settings",
    "permission_request", "permission_status", "pin_camera", "preview_frame", "preview_gst_check",
    "preview_tools_check", "publish_credential_status", "publish_take", "refresh_session_face",
    "remember_bubble_layouts", "remember_capture_display", "remember_stream_test", "remove_take_zoom",
    "rename_studio_preset", "request_screen_capture_access", "restart_preview_now", "reuse_livekit_ingress",
    "reveal_recording_folder", "reveal_still", "reveal_take", "review_take", "save_category", "save_preview_still",
    "save_publish_credentials", "save_stream_preset", "save_studio_preset", "save_take_clips", "save_take_events",
    "saved_preview_source", "screen_capture_access", "selected_camera", "session_people", "set_camera",
    "set_camera_bubble", "set_camera_enabled", "set_capture", "set_cloud_storage", "set_default_layout",
    "set_display_name", "set_output_settings", "set_preview_bubble", "set_preview_long_edge", "set_preview_match",
    "set_preview_presentation", "set_program", "set_remember_bubble_layouts", "set_session_layout", "set_shape_look",
    "set_source", "set_source_pin", "set_storage_folder", "set_update_prefs", "set_window_name", "shape_settings",
    "share_last", "start_iso_session", "start_recording", "start_stream", "stop_iso_session", "stop_recording",
    "stop_stream", "storage_status", "store_layout_bubble", "stream_key_status", "stream_stats",
    "studio_apply_bubble", "studio_catalog", "studio_export_mix", "studio_motion_apply", "studio_motion_contact",
    "studio_motion_spec", "studio_picture", "studio_reset_bubble", "studio_screen_frame", "studio_seed_bubble",
    "studio_set_bubble", "studio_set_selection_zoom_length", "studio_set_zoom", "studio_set_zoom_length",
    "studio_span_poster", "studio_split_bubble", "studio_suggest_zooms", "studio_timeline", "studio_zoom_kind",
    "switch_scene", "sync_camera_overlay", "sync_external_preview", "sync_saved_studio", "take_click_events",
    "take_duration_ms", "take_media_url", "take_motion_spec", "take_over_preview", "test_all_stream_presets",
    "test_stream", "transcribe_take", "ui_build_error", "update_feed", "update_prefs", "update_status",
    "window_thumbnail",
};

// Each key has the form "plugin:NAME|call". The list is in sorted order because it is compared
// with keys() as given, without sorting.
const std::vector<std::string> kServices = {
    "plugin:app|identifier", "plugin:app|name", "plugin:app|version", "plugin:event|emit", "plugin:event|emit_to",
    "plugin:event|listen", "plugin:event|unlisten", "plugin:process|restart", "plugin:resources|close",
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|install",
    "plugin:webview|create_webview_window", "plugin:window|close", "plugin:window|current_monitor",
    "plugin:window|destroy", "plugin:window|get_all_windows", "plugin:window|show",
};

// Takes the vector by value and returns a sorted copy, so the caller's order is untouched.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::ranges::sort(v);
  return v;
}

TEST(CommandTable, HoldsEveryCommandOnceAndNothingElse) {
  Dispatcher d;
  register_commands(d);
  // Compared with an empty vector, so any recorded fault fails the test and is printed.
  EXPECT_EQ(d.faults(), std::vector<std::string>{});
  // Only the registered names are sorted, since families register in their own order. kCommands
  // must therefore stay alphabetical, and a new command goes in at its sorted place.
  EXPECT_EQ(sorted(d.names()), kCommands);
}

// The services answered here are the ones the page may be granted; a key no
// window can be granted would be dead, a typo in either table.
TEST(ServiceTable, HoldsEveryServiceOnceAndEachIsGrantedToSomeWindow) {
  ServiceTable t;
  // register_services needs an UpdaterService to bind to. This one is built from an empty first
  // argument, version "1.0.0" and a path that does not exist.
  UpdaterService updater({}, "1.0.0", "/nonexistent/corvanta");
  register_services(t, updater);
  EXPECT_EQ(t.faults(), std::vector<std::string>{});
  // Unlike the command names, the keys are not sorted before comparing, so kServices must match
  // the order keys() returns.
  EXPECT_EQ(t.keys(), kServices);

  auto permissions = PagePermissions::build();
  // Stops the test on a failed build before the result is dereferenced, and prints the build
  // error.
  ASSERT_TRUE(permissions) << permissions.error();
  // Streaming the key into the failure message names the service that no window can be granted.
  for (const auto& key : kServices) EXPECT_TRUE(permissions->access_list().contains(key)) << key;
}

}  // namespace
}  // namespace corv::shell
