#pragma once
// Each command family registers its commands with the dispatcher.

#include "corv/shell/dispatcher.hpp"

namespace corv::shell {

void register_shell_commands(Dispatcher& d);
void register_capture_commands(Dispatcher& d);
void register_session_commands(Dispatcher& d);
void register_storage_commands(Dispatcher& d);
void register_file_commands(Dispatcher& d);
void register_catalog_commands(Dispatcher& d);
void register_library_commands(Dispatcher& d);
void register_stream_commands(Dispatcher& d);
void register_preset_commands(Dispatcher& d);
void register_bubble_commands(Dispatcher& d);
void register_preview_commands(Dispatcher& d);
void register_editor_commands(Dispatcher& d);
void register_take_commands(Dispatcher& d);
void register_publish_commands(Dispatcher& d);
void register_share_commands(Dispatcher& d);
void register_update_commands(Dispatcher& d);
void register_export_commands(Dispatcher& d);
void register_studio_commands(Dispatcher& d);

// Test-only commands, registered when CORVANTA_TEST_COMMANDS is "1".
bool test_commands_enabled();
void register_test_commands(Dispatcher& d);

}  // namespace corv::shell
