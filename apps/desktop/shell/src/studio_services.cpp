#include "studio_services.hpp"

#include <algorithm>
#include <cmath>

#include "corv/base/try.hpp"
#include "corv/capture/layout.hpp"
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

// No live camera bubble runs without a capture back end.
void finish_live_bubble() {}
void move_live_bubble_to_display(std::uint32_t /*display_id*/) {}

project::PresetBubble load_camera_bubble(const desktop::AppPaths& /*paths*/, std::uint32_t display_id) {
  project::PresetBubble bubble = project::default_preset_bubble();
  bubble.display_id = display_id;
  return bubble;
}

std::expected<void, std::string> store_camera_bubble(const desktop::AppPaths& /*paths*/,
                                                     const project::PresetBubble& bubble) {
  if (!std::isfinite(bubble.x) || !std::isfinite(bubble.y) || !std::isfinite(bubble.size))
    return std::unexpected("camera position must be a finite number");
  return {};
}

std::vector<NamedShapeLook> load_shape_settings(const desktop::AppPaths& /*paths*/, std::uint32_t /*display_id*/) {
  return {};
}

std::expected<void, std::string> apply_preset_shape_look(const desktop::AppPaths& /*paths*/,
                                                         std::uint32_t /*display_id*/, std::string_view shape,
                                                         const project::ShapeLook& look) {
  constexpr std::string_view kShapes[] = {"circle", "square", "widescreen", "portrait", "rounded-square", "cutout"};
  if (std::find(std::begin(kShapes), std::end(kShapes), shape) == std::end(kShapes))
    return std::unexpected("unknown camera shape " + std::string(shape));
  (void)project::clamp_shape_look(look);
  return {};
}

std::map<std::string, std::string> load_display_names(const desktop::AppPaths& /*paths*/) { return {}; }

std::expected<void, std::string> apply_preset_display_names(const desktop::AppPaths& /*paths*/,
                                                            const std::map<std::string, std::string>& /*names*/) {
  return {};
}

}  // namespace corv::shell
