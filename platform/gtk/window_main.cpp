#include "gtk/window_main.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "corv/base/log.hpp"
#include "corv/settings/app_paths.hpp"
#include "corv/settings/home.hpp"
#include "corv/updates/updater.hpp"
#include "corv/ipc/app_config.hpp"
#include "corv/ipc/startup.hpp"
#include "gtk/app_icon.hpp"
#include "gtk/desktop_entry.hpp"
#include "gtk/gtk_app.hpp"
#include "gtk/web_process.hpp"

namespace corv::platform {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// The context is built on a thread of its own with an 8 MiB stack; a thread
// that cannot start, or a context that cannot be built, ends the process.
shell::AppContext build_context_on_own_thread() {
  struct Job {
    std::optional<std::expected<shell::AppContext, std::string>> out;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        pthread_setname_np(pthread_self(), "build-context");
        static_cast<Job*>(data)->out = shell::build_context(shell::embedded_asset_table());
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (!job.out || !*job.out) {
    std::fprintf(stderr, "the application context failed during its creation: %s\n",
                 job.out ? job.out->error().c_str() : "no result");
    std::exit(101);
  }
  return std::move(**job.out);
}

// The deep-link service's start: the desktop learns that this program opens
// the configuration's link schemes. A failure leaves links unregistered and
// the studio running.
void register_link_schemes(const shell::AppConfig& config) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  std::filesystem::path data_home = g_get_user_data_dir();
  // Without the icon file the desktop shows a generic one.
  (void)write_app_icon_png(data_home / "icons/hicolor/256x256/apps" / (config.identifier + ".png"), 256);
  auto schemes = shell::deep_link_schemes(config);
  auto text = desktop_entry_text(config.product_name, exe, config.identifier, schemes);
  if (auto r = register_desktop_entry(data_home / "applications", config.identifier, text, schemes); !r)
    log::target("corvanta_window")->warn("link schemes unregistered error={}", r.error());
}

std::vector<std::string> command_line_links(GApplicationCommandLine* command_line) {
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> links;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') links.emplace_back(argv[i]);
  g_strfreev(argv);
  return links;
}

}  // namespace

int run_window(int argc, char** argv, const WindowArgs& args) {
  // Before any thread or WebKit process starts: setenv is not safe beside
  // readers, and the web process inherits the environment when it starts.
  bool cpu_painting = prefer_cpu_painting_on_software_gl();
  log::install();
  if (!gtk_init_check(nullptr, nullptr)) {
    // A machine without a screen can still show the window on a virtual one.
    std::fprintf(stderr,
                 "corvanta: there is no display to open the window on (set DISPLAY, or run \"xvfb-run -a %s\" for a "
                 "virtual one), but \"corvanta invoke\" and \"corvanta repl\" work without one.\n",
                 argv[0]);
    return 1;
  }

  // One running instance: a second start hands its links to the first.
  GtkApplication* application = gtk_application_new("com.corvanta.desktop", G_APPLICATION_HANDLES_COMMAND_LINE);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
    std::fprintf(stderr, "error while building Corvanta: %s\n", error->message);
    g_error_free(error);
    g_object_unref(application);
    return 1;
  }
  if (g_application_get_is_remote(G_APPLICATION(application))) {
    int code = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return code;
  }
  if (cpu_painting) log::target("corvanta_window")->info("GL is software; WebKit paints on the CPU");

  // An installed update replaces the program's file; a restart must start
  // that file, not the replaced one that "/proc/self/exe" still names.
  const auto program = desktop::running_program_file();
  int exit_code = 0;
  bool restart = false;
  {
    // A test may ask for the program's own page dialogs under automation too.
    const char* own_dialogs = std::getenv("CORVANTA_TEST_OWN_DIALOGS");
    GtkApp app(application,
               GtkApp::Options{.automation = args.automation,
                               .cpu_painting = cpu_painting,
                               .own_page_dialogs = !args.automation || (own_dialogs && std::string_view(own_dialogs) == "1")});
    auto shell = shell::start_shell(app, desktop::AppPaths::from_environment(), shell::Frontend::Window);
    auto context = build_context_on_own_thread();
    register_link_schemes(context.config);

    const auto& paths = shell->session->paths;
    // The web view's storage lives below; without the folder it keeps nothing.
    (void)desktop::create_data_folder(paths.home);
    if (auto built = app.build(std::move(context), *shell, paths.data_folder); !built) {
      std::fprintf(stderr, "error while building Corvanta: %s\n", built.error().c_str());
      g_object_unref(application);
      return 1;
    }

    g_signal_connect(application, "command-line",
                     G_CALLBACK(+[](GApplication*, GApplicationCommandLine* command_line, gpointer self) -> int {
                       // This instance's own links were handed over at start.
                       if (!g_application_command_line_get_is_remote(command_line)) return 0;
                       static_cast<GtkApp*>(self)->open_links(command_line_links(command_line));
                       return 0;
                     }),
                     &app);

    // The application runs until the exit goes through, windows or not.
    g_application_hold(G_APPLICATION(application));
    app.start(args.links);
    char* own_name[] = {argv[0], nullptr};
    g_application_run(G_APPLICATION(application), 1, own_name);
    // Commands still waiting for the main thread are refused before the
    // shell cancels and joins them.
    app.end_main_calls();
    exit_code = app.exit_code();
    restart = app.restart_requested();
    shell.reset();
  }
  g_object_unref(application);

  if (restart) {
    // The same program again, with the arguments it was started with.
    ::execv(program.empty() ? "/proc/self/exe" : program.c_str(), argv);
    std::fprintf(stderr, "corvanta: could not restart: %s\n", std::strerror(errno));
  }
  return exit_code;
}

}  // namespace corv::platform
