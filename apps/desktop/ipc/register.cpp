/*
 * Fills one command table with every page command by calling each family's registration in a fixed
 * order; the window services are added by register_services, not here.
 */
#include "corv/ipc/startup.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {

void register_commands(CommandTable& d) {
  register_shell_commands(d);
  register_capture_commands(d);
  register_session_commands(d);
  register_storage_commands(d);
  register_file_commands(d);
  register_catalog_commands(d);
  register_library_commands(d);
  register_stream_commands(d);
  register_preset_commands(d);
  register_bubble_commands(d);
  register_preview_commands(d);
  register_editor_commands(d);
  register_take_commands(d);
  register_publish_commands(d);
  register_share_commands(d);
  register_update_commands(d);
  register_export_commands(d);
  register_studio_commands(d);
}

}  // namespace corv::shell
