#pragma once
// Process start-up: what must exist before the first window opens (the
// window-status file, the data folder, the library folder, the studio state),
// then the shared state and the command table.

#include <cstdint>
#include <memory>

#include "corv/ipc/app_handle.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/dispatcher.hpp"
#include "corv/ipc/task_runtime.hpp"
#include "corv/updates/updater_service.hpp"

namespace corv::shell {

// The running shell: the managed state, the commands and the task run time.
struct Shell {
  Shell(AppHandle& app, std::unique_ptr<AppSession> state);
  ~Shell();

  std::unique_ptr<AppSession> session;
  CommandTable commands;  // the page's commands and the window services
  TaskRuntime tasks;
  CommandContext context;
  UpdaterService updater;

  // Delivers one call, a command or a service ("plugin:window|show"), made by
  // the window `window` of `host` (none without windows); an unknown name is
  // answered "Command NAME not found".
  void invoke(Invocation inv, const std::string& window, WindowHost* host);
};

// Who runs the shell: the studio's window, or one command without a display.
enum class Frontend : std::uint8_t { Window, Headless };

// Start-up steps up to the filled command table: window status (the window
// only: the file tells about the running window, which a command run beside
// it must not overwrite), data folder, library folder, studio state, the
// managed state and every command. `paths` is resolved once by the caller and
// held by the session from then on.
std::unique_ptr<Shell> start_shell(AppHandle& app, desktop::AppPaths paths, Frontend frontend);

// The run-event handler's part for an exit request (the quit handshake).
void on_exit_requested(AppHandle& app, ExitRequest& request);

// Registers every command whose body is built.
void register_commands(CommandTable& d);

// Registers every service the page may call by a "plugin:" key.
void register_services(CommandTable& t, UpdaterService& updater);

}  // namespace corv::shell
