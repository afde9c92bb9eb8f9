// The exports of one take and the edits of its clips, zooms and motion. The
// two exports are renders, so they run on the blocking-task pool and other
// commands keep answering meanwhile.
#include "corv/export/take_exports.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/arg_records.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {
namespace {

std::vector<project::TimelineClip> timeline_clips(const std::vector<ClipArg>& clips) {
  std::vector<project::TimelineClip> out;
  out.reserve(clips.size());
  for (const auto& c : clips) out.push_back({c.id, c.start_ms, c.end_ms});
  return out;
}

}  // namespace

void register_export_commands(CommandTable& d) {
  using Clips = std::vector<ClipArg>;
  d.async(
       "export_take",
       [](AppSession& s, const std::string& path, const Clips& clips) {
         return desktop::export_take(path, timeline_clips(clips), s.tools.ffmpeg);
       },
       State{}, Arg<std::string>{"path"}, Arg<Clips>{"clips"})
      .cancellable();
  d.async(
       "export_editor",
       [](AppSession& s, const std::string& path) -> std::expected<std::string, std::string> {
         return desktop::export_editor(CORV_TRY(session_library_folder(s)), path, s.tools.ffmpeg);
       },
       State{}, Arg<std::string>{"path"})
      .cancellable();
  // The take's length is probed first. Saves go one at a time in the order
  // sent, so an older edit never lands over a newer one.
  d.async(
       "save_take_clips",
       [](AppSession& s, const std::string& path, const Clips& clips) -> std::expected<void, std::string> {
         return desktop::save_take_clips(CORV_TRY(session_library_folder(s)), path, timeline_clips(clips), s.tools.ffmpeg);
       },
       State{}, Arg<std::string>{"path"}, Arg<Clips>{"clips"})
      .queue("take-clips");
  d.sync("apply_take_zoom", desktop::apply_take_zoom, Arg<std::string>{"path"}, OptArg<std::string>{"id"},
         OptArg<std::uint64_t>{"timeMs"}, OptArg<float>{"magnitude"}, OptArg<std::uint64_t>{"durationMs"},
         OptArg<std::string>{"easing"});
  d.sync("remove_take_zoom", desktop::remove_take_zoom, Arg<std::string>{"path"}, OptArg<std::string>{"id"},
         OptArg<std::uint64_t>{"timeMs"});
  d.sync("take_motion_spec", desktop::take_motion_spec, Arg<std::string>{"path"});
}

}  // namespace corv::shell
