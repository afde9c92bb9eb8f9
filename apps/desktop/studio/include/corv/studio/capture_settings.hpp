#pragma once
// The commands that change what the studio captures: layout, sound, cursor
// and the other capture switches, the program (layout, cameras, regions), the
// scene, the source and the output size and rate. Each changes the live
// studio state; most then store the picture and restart the live preview.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "corv/capture/layout.hpp"
#include "corv/capture/request.hpp"
#include "corv/project/regions.hpp"
#include "corv/session/app_session.hpp"

namespace corv::shell {

// What `set_capture` was given; an absent value is left as it is.
struct CaptureChange {
  std::optional<capture::LayoutText> layout;
  std::optional<bool> microphone;
  std::optional<std::vector<std::string>> microphone_ids;
  std::optional<bool> system_audio;
  std::optional<bool> show_cursor;
  std::optional<bool> hide_self;
  std::optional<std::vector<std::string>> exclude_apps;
  std::optional<bool> camera_overlay;
  std::optional<capture::CodecText> codec;
  std::optional<bool> persist;  // store a given layout as the default layout (absent: yes)
  std::optional<bool> restart;  // restart the preview afterwards (absent: yes)
};

// Refuses changes of microphones, cursor, layout, system sound and hidden
// apps while a take or a project session records, and hidden apps while a
// stream runs. The codec is checked last: an unknown one is refused after the
// earlier values were applied to the live state (and a layout or camera
// overlay stored in the settings), but nothing reaches the studio file or
// the preview.
[[nodiscard]] std::expected<void, std::string> set_capture(AppSession& session, const CaptureChange& change);

// Layout, second and first camera (signed: a negative second camera clears
// it, a negative first camera keeps it) and regions. Allowed while a take
// records; during a project session the change stays in memory only.
[[nodiscard]] std::expected<void, std::string> set_program(AppSession& session,
                                                           const std::optional<capture::LayoutText>& layout,
                                                           std::optional<std::int32_t> camera_b_index,
                                                           std::optional<std::int32_t> camera_index,
                                                           const std::optional<std::vector<project::PlacedRegion>>& regions);

// "screen", "camera" or "screen_and_camera"; gives the scene now set.
[[nodiscard]] std::expected<std::string, std::string> switch_scene(AppSession& session,
                                                                  const capture::SceneText& scene);

// "display", "window" or "any" (automatic) with its id.
[[nodiscard]] std::expected<void, std::string> set_source(AppSession& session, const std::string& kind,
                                                          std::uint32_t id);

// Long edges 1280, 1920, 2560 and 3840 stay, any other is 1920; a rate below
// 45 is 30, any other 60. Changes the live state only.
void set_output_settings(AppSession& session, std::optional<std::uint32_t> long_edge, std::optional<std::uint32_t> fps,
                         std::optional<bool> high_quality);

// The page's command: the same, then the picture is stored (a failed write
// answers its sentence).
[[nodiscard]] std::expected<void, std::string> set_output_settings_and_save(AppSession& session,
                                                                            std::optional<std::uint32_t> long_edge,
                                                                            std::optional<std::uint32_t> fps,
                                                                            std::optional<bool> high_quality);

}  // namespace corv::shell
