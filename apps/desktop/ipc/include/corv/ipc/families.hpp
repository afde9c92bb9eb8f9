#pragma once
// Each command family registers its rows in the command table.

#include "corv/ipc/dispatcher.hpp"

namespace corv::shell {

// The pool queue of the rows that start and stop capture (takes, project
// sessions, streams): one at a time, in the order the page sent them.
inline constexpr std::string_view kCaptureQueue = "capture";

void register_shell_commands(CommandTable& d);
void register_capture_commands(CommandTable& d);
void register_session_commands(CommandTable& d);
void register_storage_commands(CommandTable& d);
void register_file_commands(CommandTable& d);
void register_catalog_commands(CommandTable& d);
void register_library_commands(CommandTable& d);
void register_stream_commands(CommandTable& d);
void register_preset_commands(CommandTable& d);
void register_bubble_commands(CommandTable& d);
void register_preview_commands(CommandTable& d);
void register_editor_commands(CommandTable& d);
void register_take_commands(CommandTable& d);
void register_publish_commands(CommandTable& d);
void register_share_commands(CommandTable& d);
void register_update_commands(CommandTable& d);
void register_export_commands(CommandTable& d);
void register_studio_commands(CommandTable& d);

// Test-only commands, registered when CORVANTA_TEST_COMMANDS is "1".
bool test_commands_enabled();
void register_test_commands(CommandTable& d);

}  // namespace corv::shell
