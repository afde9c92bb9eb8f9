// Project-session commands, the open project's people and layout, and the
// system-wide shortcuts' re-registration.
#include "corv/session/app_session.hpp"
#include "corv/ipc/arg_records.hpp"
#include "corv/studio/project_sessions.hpp"
#include "corv/studio/shortcuts.hpp"
#include "corv/studio/studio_project.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {

void register_session_commands(CommandTable& d) {
  // The start and the stop wait on the back end, the probes, ffmpeg and the
  // transcriber, and a face still is grabbed by ffmpeg: they run on the pool,
  // in the capture queue with the takes and streams, and the layout change
  // that writes the same project document queues behind them.
  d.async(
      "start_iso_session",
      [](AppSession& s, std::string purpose, std::string host, std::string role, std::vector<ChosenSource> sources,
         std::optional<std::string> category_id, std::optional<std::string> layout,
         std::optional<std::vector<project::PlacedRegion>> regions, std::optional<std::uint32_t> camera_b_index) {
        return start_iso_session(s, {std::move(purpose), std::move(host), std::move(role), std::move(sources),
                                     std::move(category_id), std::move(layout), std::move(regions),
                                     camera_b_index});
      },
      State{}, Arg<std::string>{"purpose"}, Arg<std::string>{"host"}, Arg<std::string>{"role"},
      Arg<std::vector<ChosenSource>>{"sources"}, OptArg<std::string>{"categoryId"}, OptArg<std::string>{"layout"},
      OptArg<std::vector<project::PlacedRegion>>{"regions"}, OptArg<std::uint32_t>{"cameraBIndex"})
      .queue(kCaptureQueue);
  d.async("stop_iso_session", stop_iso_session, State{}).queue(kCaptureQueue);
  d.async("refresh_session_face", refresh_session_face, State{}).queue(kCaptureQueue);
  d.sync("session_people", session_people, State{});
  d.async(
       "set_session_layout",
       [](AppSession& s, const capture::LayoutText& layout) { return set_session_layout(s, layout); }, State{},
       Arg<capture::LayoutText>{"layout"})
      .queue(kCaptureQueue);
  d.sync("open_project_layout", open_project_layout, State{});

  d.sync("apply_shortcuts", apply_shortcuts_command, State{}, App{}, Post{});
}

}  // namespace corv::shell
