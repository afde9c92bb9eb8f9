#include "studio_services.hpp"

#include "corv/base/try.hpp"
#include "corv/capture/layout.hpp"
#include "corv/capture/live_bubble.hpp"
#include "corv/desktop/source_names.hpp"
#include "corv/desktop/storage_settings.hpp"

namespace corv::shell {

void apply_output_settings(AppSession& session, std::optional<std::uint32_t> long_edge,
                           std::optional<std::uint32_t> fps, std::optional<bool> high_quality) {
  if (!long_edge && !fps && !high_quality) return;
  session.studio.with([&](desktop::StudioState& s) {
    if (long_edge) {
      bool known = *long_edge == 1280 || *long_edge == 1920 || *long_edge == 2560 || *long_edge == 3840;
      s.output_long_edge = known ? *long_edge : 1920;
    }
    if (fps) s.fps = *fps < 45 ? 30 : 60;
    if (high_quality) s.high_quality = *high_quality;
  });
}

std::expected<capture::RecordingRequest, std::string> build_stream_request(AppSession& session) {
  auto studio = session.studio.copy();
  if (!capture::parse_layout(studio.layout)) return std::unexpected("unknown layout: " + studio.layout);
  auto request = CORV_TRY(capture::new_recording_request("live.mp4", studio.scene, studio.layout));
  request.long_edge = studio.output_long_edge;
  request.fps = studio.fps;
  request.high_quality = studio.high_quality;
  return request;
}

// These callers keep no segments of the bubble they end.
void finish_live_bubble() { (void)capture::finish_live_bubble(0); }
void move_live_bubble_to_display(std::uint32_t display_id) { capture::move_live_bubble_to_display(display_id); }

std::map<std::string, std::string> load_display_names(const desktop::AppPaths& paths) {
  return desktop::load_display_names(paths.home);
}

std::expected<void, std::string> apply_preset_display_names(const desktop::AppPaths& paths,
                                                            const std::map<std::string, std::string>& names) {
  return desktop::apply_preset_display_names(paths.home, names);
}

}  // namespace corv::shell
