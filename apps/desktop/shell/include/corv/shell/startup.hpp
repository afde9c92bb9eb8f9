#pragma once
// Process start-up: what must exist before the first window opens (the
// window-status file, the data folder, the library folder, the studio state),
// then the shared state, the dispatcher and its commands.

#include <cstdint>
#include <memory>

#include "corv/shell/app_handle.hpp"
#include "corv/shell/app_session.hpp"
#include "corv/shell/dispatcher.hpp"
#include "corv/shell/service_table.hpp"
#include "corv/shell/task_runtime.hpp"
#include "corv/shell/updater_service.hpp"

namespace corv::shell {

// The running shell: the managed state, the commands and the task run time.
struct Shell {
  Shell(AppHandle& app, std::unique_ptr<AppSession> state);
  ~Shell();

  std::unique_ptr<AppSession> session;
  Dispatcher dispatcher;
  TaskRuntime tasks;
  CommandContext context;
  UpdaterService updater;
  ServiceTable services;

  // Delivers one invocation; an unknown name is answered "Command NAME not found".
  void invoke(Invocation inv) { dispatcher.invoke(std::move(inv), context); }

  // Runs a call of one of the shell's services ("plugin:window|show"), made
  // by the window `window` of `host` (none without windows); false (the
  // invocation untouched) when no service answers that key.
  bool invoke_service(Invocation& inv, const std::string& window, WindowHost* host);
};

// Who runs the shell: the studio's window, or one command without a display.
enum class Frontend : std::uint8_t { Window, Headless };

// Start-up steps up to the registered dispatcher: window status (the window
// only: the file tells about the running window, which a command run beside
// it must not overwrite), data folder, library folder, studio state, the
// managed state and every command. `paths` is resolved once by the caller and
// held by the session from then on.
std::unique_ptr<Shell> start_shell(AppHandle& app, desktop::AppPaths paths, Frontend frontend);

// The run-event handler's part for an exit request (the quit handshake).
void on_exit_requested(AppHandle& app, ExitRequest& request);

// Registers every command whose body is built.
void register_commands(Dispatcher& d);

// Registers every service the page may call by a "plugin:" key.
void register_services(ServiceTable& t, UpdaterService& updater);

}  // namespace corv::shell
