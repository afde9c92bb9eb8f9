#include "corv/ipc/startup.hpp"

#include "corv/base/log.hpp"
#include "corv/settings/app_paths.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/settings/studio_picture.hpp"
#include "corv/stream/live_stream.hpp"
#include "corv/ipc/quit.hpp"
#include "corv/ipc/setup_app.hpp"
#include "corv/studio/shortcuts.hpp"
#include "corv/ipc/window_status.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {

Shell::Shell(AppHandle& app, std::unique_ptr<AppSession> state)
    : session(std::move(state)),
      context{*session, app, tasks},
      updater(update_settings(), app.version(), desktop::running_program_file(),
              {.ca_file = session->tools.ca_file}) {
  register_commands(commands);
  if (test_commands_enabled()) register_test_commands(commands);
  register_services(commands, updater);
  register_shortcut_rows(commands);
  register_menu_rows(commands);
  // Shortcuts and menu items are heard on the main loop and post their rows
  // here; an answer that is a failure is only logged.
  context.post = [this](std::string name, json::Value args) {
    invoke(Invocation{name, std::move(args), false,
                      [name](Reply r) {
                        if (!r.ok) log::target("corvanta_desktop_shell")->warn("{}: {}", name, r.error);
                      }},
           "main", nullptr);
  };
  // The tests fail on these; a build that has them still starts.
  auto logger = log::target("corvanta_desktop_shell");
  for (const auto& fault : commands.faults()) logger->error("command table: {}", fault);
}

void Shell::invoke(Invocation inv, const std::string& window, WindowHost* host) {
  commands.invoke(std::move(inv), CallContext{context, host, window});
}

// The quit: nothing that holds the session or the application handle may
// outlive the shell, so the watchdog and the stream watchers are joined, and
// the running jobs are cancelled (their children killed, their transfers
// aborted, their partial outputs removed) and then joined.
Shell::~Shell() {
  quit_handshake().stop_watchdog();
  tasks.cancel();
  join_stream_watchers(*session);
  tasks.join();
}

std::unique_ptr<Shell> start_shell(AppHandle& app, desktop::AppPaths paths, Frontend frontend) {
  // 1. The page has not rendered yet; a failure here stops nothing.
  if (frontend == Frontend::Window) (void)store_window_status(paths.home, false, "");
  // The outside programs and the rest the environment gives, looked up once
  // for the whole run.
  auto tools = desktop::AppTools::from_environment();
  // The settings are read once for all that follows; a file that cannot be
  // used gives the defaults for everything but the library folder.
  auto stored = desktop::read_storage_settings_file(paths.home);
  auto settings = desktop::effective_storage_settings(stored.value_or(desktop::default_storage_settings(paths.home)),
                                                      tools.environment);
  // 2. The data folder, when it is the library folder; one that cannot be
  //    made shows as missing in the storage status.
  (void)desktop::ensure_default_recording_folder(paths.home, settings);
  // 3. The library folder, unknown when the settings could not be used.
  auto library = desktop::library_folder_setting(stored);
  // 4 and 5. The studio state from the defaults, the settings and the saved
  //    picture, which an unknown folder does not have.
  auto startup = desktop::load_startup_studio(settings, library ? std::optional(*library) : std::nullopt);
  // 6. The outside services, looked up once for the whole run.
  auto session = std::make_unique<AppSession>(std::move(paths), std::move(startup.studio), library,
                                              startup.layout_seen, desktop::ServiceAddresses::from_environment(),
                                              capture::make_platform_capture_backend(), std::move(tools));
  return std::make_unique<Shell>(app, std::move(session));
}

void on_exit_requested(AppHandle& app, ExitRequest& request) { quit_handshake().on_exit_requested(app, request); }

}  // namespace corv::shell
