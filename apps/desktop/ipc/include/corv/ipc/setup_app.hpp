#pragma once
// The set-up hook: runs once on the main thread when the event loop is ready.
// It claims the live preview for the studio, opens the library folder to the
// page's asset addresses, installs the application menu, registers the
// system-wide shortcuts, listens to the sign-in deep link and starts the live
// preview. Nothing here can stop the program from starting: a failure is a
// warning of the target "corvanta_desktop_shell" or is ignored.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/ipc/app_handle.hpp"
#include "corv/ipc/dispatcher.hpp"
#include "corv/ipc/setup_host.hpp"

namespace corv::shell {

// The menu: "Corvanta" (Check for updates, a separator, Quit Corvanta) and
// "Edit" (undo, redo, a separator, cut, copy, paste, select all).
AppMenu app_menu();

// An item's id is posted to the command table as the row "plugin:menu|item"
// when `post` is given, and acted on at once otherwise.
[[nodiscard]] std::expected<void, std::string> build_app_menu(AppHandle& app, SetupHost& host,
                                                              const PostCall& post = {});

// "check-update" sends the event "check-update" with no payload; other ids
// are the window shell's own.
void on_menu_event(AppHandle& app, std::string_view id);

// The row the menu items post.
void register_menu_rows(CommandTable& t);

void setup_app(CommandContext& context, SetupHost& host);

}  // namespace corv::shell
