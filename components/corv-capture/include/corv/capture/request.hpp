#pragma once
// What one take, live stream or live preview captures, and the small rules
// that choose its devices. The request lives in memory only: it is built from
// the studio picture, completed by the shell and tidied just before the
// capture back end or the stream publisher sees it.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/capture/layout.hpp"

namespace corv::capture {

// One placed region in the unit frame (10000 x 10000 whatever the output
// size): top left corner, width and height.
struct NormRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const NormRect&) const = default;
};

constexpr auto describe(std::type_identity<NormRect>) {
  using namespace corv::json;
  return record<NormRect>("NormRect", required("x", &NormRect::x), required("y", &NormRect::y),
                          required("width", &NormRect::width), required("height", &NormRect::height));
}

enum class SceneKind : std::uint8_t { screen, camera, screen_and_camera };

// "screen", "camera" or "screen_and_camera": the scene a take is registered under.
std::string_view scene_name(SceneKind scene);

// The scene of exactly one of those three texts (case counts, no trimming).
std::optional<SceneKind> parse_scene(std::string_view text);

struct SceneNames {
  using Kind = SceneKind;
  static std::optional<SceneKind> parse(std::string_view text) { return parse_scene(text); }
  static std::string_view name(SceneKind scene) { return scene_name(scene); }
};

// A scene as it was given or stored, kept as it came.
using SceneText = KnownText<SceneNames>;

enum class VideoCodec : std::uint8_t { h264, hevc };

// "h264" or "hevc".
std::string_view video_codec_name(VideoCodec codec);

// The codec of "h264" or "hevc" in any case of letters (no trimming).
std::optional<VideoCodec> parse_video_codec(std::string_view text);

struct VideoCodecNames {
  using Kind = VideoCodec;
  static std::optional<VideoCodec> parse(std::string_view text) { return parse_video_codec(text); }
  static std::string_view name(VideoCodec codec) { return video_codec_name(codec); }
};

// A codec as it was given or stored, kept as it came. A take is HEVC only
// when it names HEVC; any other text records H.264.
using CodecText = KnownText<VideoCodecNames>;

struct RecordingRequest {
  std::string output = "corvanta.mp4";
  SceneKind scene = SceneKind::screen;
  Layout layout = Layout::pip;
  bool composite_camera = false;  // the camera is laid over the screen
  std::optional<std::uint32_t> display_id;
  std::optional<std::uint32_t> window_id;
  std::vector<std::uint32_t> display_ids;
  std::vector<std::uint32_t> requested_display_ids;  // as the first tidying saw them
  bool requested_displays_taken = false;
  std::optional<std::uint32_t> camera_index;
  std::optional<std::uint32_t> camera_b_index;
  std::vector<std::uint32_t> camera_ids;
  bool microphone = false;
  std::vector<std::string> microphone_ids;
  bool system_audio = true;
  std::uint32_t microphone_level = 1000;  // thousandths
  std::uint32_t system_level = 1000;
  std::uint32_t camera_level = 1000;
  bool microphone_muted = false;
  bool system_muted = false;
  bool camera_muted = false;
  bool show_cursor = true;
  bool hide_self = true;
  std::vector<std::string> exclude_apps;
  std::vector<NormRect> regions;
  bool round_bubble = false;
  bool mirror_camera = false;
  std::vector<std::uint8_t> face_pixels;  // 64 x 64, blue, green, red, alpha; or empty
  std::uint32_t face_width = 0;
  std::uint32_t face_height = 0;
  bool hevc = true;
  std::uint32_t long_edge = 1920;
  std::uint32_t fps = 30;
  bool high_quality = false;
  std::uint64_t seconds = 0;
  std::optional<std::array<std::uint32_t, 4>> source_rect;  // handed to a back end unchanged
  std::uint8_t backend_mode = 3;                            // handed to a back end unchanged

  bool operator==(const RecordingRequest&) const = default;
};

// The bare defaults.
RecordingRequest default_recording_request();

// A request for `output` with a known scene ("unknown scene: " and the text
// otherwise); a layout text that names no layout gives pip.
[[nodiscard]] std::expected<RecordingRequest, std::string> new_recording_request(const std::filesystem::path& output,
                                                                                 const SceneText& scene,
                                                                                 const LayoutText& layout);

// The ids in their order without 0 and without repeats.
std::vector<std::uint32_t> unique_device_ids(const std::vector<std::uint32_t>& ids);

// The first of: `current`, `preferred`, the first candidate, `fallback`, each
// only when it is not 0 and `available` holds it; else the first non-zero
// available id. None when nothing is available.
std::optional<std::uint32_t> choose_device_id(std::optional<std::uint32_t> current,
                                              std::optional<std::uint32_t> preferred,
                                              const std::vector<std::uint32_t>& candidates,
                                              const std::vector<std::uint32_t>& available,
                                              std::optional<std::uint32_t> fallback);

// A requested camera of 0 or more replaces the current one; a negative or
// absent one keeps it.
std::optional<std::uint32_t> choose_camera_index(std::optional<std::uint32_t> current,
                                                 std::optional<std::int32_t> requested);

// Settles the display list and the display choice, and turns off audio that
// is muted or at level 0. Tidying twice changes nothing more.
void normalize_capture_options(RecordingRequest& request);

}  // namespace corv::capture

// Compiled once, in request.cpp.
CORV_JSON_EXTERN(corv::capture::NormRect);
