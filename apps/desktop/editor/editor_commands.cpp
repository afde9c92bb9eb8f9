// The long-running commands on one take: the editor protocol, transcription
// and the take's length. Each runs on the blocking-task pool and answers when
// its work is done.
#include "corv/editor/editor_take.hpp"
#include "corv/media/media_probe.hpp"
#include "corv/export/take_edits.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {

void register_editor_commands(CommandTable& d) {
  d.async(
      "editor_take",
      [](AppSession& s, const std::string& path, const std::string& action,
         const std::optional<json::Value>& payload) -> std::expected<json::Value, std::string> {
        return desktop::run_editor_take(CORV_TRY(session_library_folder(s)), path, action, payload, s.tools);
      },
      State{}, Arg<std::string>{"path"}, Arg<std::string>{"action"}, OptArg<json::Value>{"payload"});
  d.async(
       "transcribe_take",
       [](AppSession& s, const std::string& path) { return desktop::transcribe_take(path, s.tools.transcribers, s.tools.ffmpeg); },
       State{}, Arg<std::string>{"path"})
      .cancellable();
  d.async(
      "take_duration_ms",
      [](AppSession& s, const std::string& path) { return desktop::probe_media_duration(path, s.tools.ffmpeg); },
      State{},
      Arg<std::string>{"path"});
}

}  // namespace corv::shell
