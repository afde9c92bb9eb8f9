// The shell's own commands: the quit handshake and the window status files.
#include "corv/session/app_session.hpp"
#include "corv/ipc/quit.hpp"
#include "corv/ipc/window_status.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {

// Registers the quit handshake and the window status commands; App{} and State{} give a handler
// the application handle or the session, and each Arg reads one named argument.
void register_shell_commands(CommandTable& d) {
  d.sync("ack_quit", [] { quit_handshake().ack_quit(); });
  d.sync("finish_quit", [](AppHandle& app) { quit_handshake().finish_quit(app); }, App{});
  d.sync(
      "app_window_rendered",
      [](bool rendered, const std::string& reason, AppSession& s) {
        return store_window_status(s.paths.home, rendered, reason);
      },
      Arg<bool>{"rendered"}, Arg<std::string>{"reason"}, State{});
  // Answers with no report when the file is missing or unreadable, or names no file or no line.
  d.sync("ui_build_error", [](AppSession& s) { return ui_build_error(s.paths.home); }, State{});
}

}  // namespace corv::shell
