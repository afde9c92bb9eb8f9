// The studio's editing of the open project: timeline, click zooms, bubble
// segments, poster stills, the screen's size, the motion document with its
// review, and the camera-bubble mix. The mix, the poster still and the
// screen's size run ffmpeg or ffprobe, so they go to the blocking-task pool;
// the others are quick file work.
#include "corv/session/app_session.hpp"
#include "corv/studio/studio_project.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {

void register_studio_commands(CommandTable& d) {
  using Ids = std::vector<std::string>;
  d.sync("studio_timeline", studio_timeline, State{});
  d.sync("studio_motion_spec", studio_motion_spec, State{});
  d.sync("studio_motion_apply", studio_motion_apply, State{}, Arg<std::string>{"preset"}, Arg<std::string>{"id"});
  d.sync("studio_motion_contact", studio_motion_contact, State{}, Arg<std::string>{"format"},
         Arg<std::uint32_t>{"width"}, Arg<std::uint32_t>{"height"});
  d.sync("studio_suggest_zooms", studio_suggest_zooms, State{}, Arg<std::string>{"preset"});
  d.sync("studio_set_zoom", studio_set_zoom, State{}, Arg<Ids>{"ids"}, Arg<bool>{"enabled"});
  d.sync("studio_zoom_kind", studio_zoom_kind, State{}, Arg<std::string>{"kind"});
  d.sync("studio_set_zoom_length", studio_set_zoom_length, State{}, Arg<std::string>{"id"},
         Arg<std::uint64_t>{"durationMs"}, Arg<std::string>{"easing"});
  d.sync("studio_set_selection_zoom_length", studio_set_selection_zoom_length, State{}, Arg<Ids>{"ids"},
         Arg<std::uint64_t>{"durationMs"}, Arg<std::string>{"easing"});
  d.sync("studio_seed_bubble", studio_seed_bubble, State{});
  d.sync("studio_split_bubble", studio_split_bubble, State{}, Arg<std::string>{"id"});
  d.sync("studio_reset_bubble", studio_reset_bubble, State{}, Arg<std::string>{"id"});
  d.sync("studio_apply_bubble", studio_apply_bubble, State{}, Arg<std::string>{"id"});
  d.sync("studio_set_bubble", studio_set_bubble, State{}, Arg<std::string>{"id"}, Arg<double>{"x"}, Arg<double>{"y"},
         Arg<double>{"size"}, Arg<std::string>{"shape"});
  d.async("studio_span_poster", studio_span_poster, State{}, Arg<std::string>{"id"});
  d.async("studio_screen_frame", studio_screen_frame, State{});
  d.async("studio_export_mix", studio_export_mix, State{}).cancellable();
}

}  // namespace corv::shell
