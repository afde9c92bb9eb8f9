/*
 * Declares one registration function for each command family, each adding its commands to the
 * Dispatcher it is given. The names from all families together must equal the sorted list in the
 * command table test.
 */
#pragma once
// Each command family registers its commands with the dispatcher.

#include "corv/shell/dispatcher.hpp"

namespace corv::shell {

void register_shell_commands(Dispatcher& d);
void register_capture_commands(Dispatcher& d);
void register_storage_commands(Dispatcher& d);
void register_file_commands(Dispatcher& d);
void register_catalog_commands(Dispatcher& d);
void register_library_commands(Dispatcher& d);
void register_stream_commands(Dispatcher& d);
void register_preset_commands(Dispatcher& d);
void register_bubble_commands(Dispatcher& d);
void register_preview_commands(Dispatcher& d);
void register_publish_commands(Dispatcher& d);
void register_share_commands(Dispatcher& d);
void register_update_commands(Dispatcher& d);

}  // namespace corv::shell
