#include "corv/shell/startup.hpp"

#include "corv/base/log.hpp"
#include "corv/desktop/app_paths.hpp"
#include "corv/desktop/storage_settings.hpp"
#include "corv/desktop/studio_picture.hpp"
#include "corv/shell/quit.hpp"
#include "corv/shell/window_status.hpp"
#include "commands/families.hpp"

namespace corv::shell {

Shell::Shell(AppHandle& app, std::unique_ptr<AppSession> state)
    : session(std::move(state)),
      context{*session, app, tasks},
      updater(update_settings(), app.version(), desktop::running_program_file()) {
  register_commands(dispatcher);
  if (test_commands_enabled()) register_test_commands(dispatcher);
  register_services(services, updater);
  // The tests fail on these; a build that has them still starts.
  auto logger = log::target("corvanta_desktop_shell");
  for (const auto& fault : dispatcher.faults()) logger->error("command table: {}", fault);
  for (const auto& fault : services.faults()) logger->error("service table: {}", fault);
}

bool Shell::invoke_service(Invocation& inv, const std::string& window, WindowHost* host) {
  ServiceContext c{context, host, window};
  return services.invoke(inv, c);
}

Shell::~Shell() { tasks.join(); }

std::unique_ptr<Shell> start_shell(AppHandle& app, desktop::AppPaths paths, Frontend frontend) {
  // 1. The page has not rendered yet; a failure here stops nothing.
  if (frontend == Frontend::Window) (void)store_window_status(paths.home, false, "");
  // The settings are read once for all that follows.
  auto settings = desktop::load_effective_storage_settings(paths.home);
  // 2. The data folder, when it is the library folder; one that cannot be
  //    made shows as missing in the storage status.
  (void)desktop::ensure_default_recording_folder(paths.home, settings);
  // 3. The library folder.
  std::filesystem::path library = settings.folder;
  // 4 and 5. The studio state from the defaults, the settings and the saved picture.
  auto startup = desktop::load_startup_studio(settings, library);
  // 6. The outside services and programs, looked up once for the whole run.
  auto session = std::make_unique<AppSession>(std::move(paths), std::move(startup.studio), library,
                                              startup.layout_seen, desktop::ServiceAddresses::from_environment(),
                                              capture::make_platform_capture_backend(),
                                              desktop::AppTools::from_environment());
  return std::make_unique<Shell>(app, std::move(session));
}

void on_exit_requested(AppHandle& app, ExitRequest& request) { quit_handshake().on_exit_requested(app, request); }

}  // namespace corv::shell
