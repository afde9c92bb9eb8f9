/*
 * Names and parses scene and codec values, builds a recording request from scene and layout text,
 * and picks and tidies device ids. Throughout, an id of 0 means no device: counts,
 * unique_device_ids and choose_device_id all skip it. normalize_capture_options settles a request
 * before capture. It records the displays as first asked, merges the chosen display into the list,
 * and switches off muted or silent audio. The tests check that running it twice gives the same
 * request.
 */
#include "corv/capture/request.hpp"

#include <algorithm>

#include "corv/base/text.hpp"

namespace corv::capture {
namespace {

// An absent id and an id of 0 both count as no device.
bool counts(std::optional<std::uint32_t> id) { return id.has_value() && *id != 0; }

bool holds(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::string_view scene_name(SceneKind scene) {
  switch (scene) {
    case SceneKind::screen: return "screen";
    case SceneKind::camera: return "camera";
    case SceneKind::screen_and_camera: return "screen_and_camera";
  }
  // Reached only with a value outside the listed enumerators, and it then falls back to "screen".
  return "screen";
}

std::optional<SceneKind> parse_scene(std::string_view text) {
  for (auto scene : {SceneKind::screen, SceneKind::camera, SceneKind::screen_and_camera})
    if (scene_name(scene) == text) return scene;
  return std::nullopt;
}

std::string_view video_codec_name(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::h264: return "h264";
    case VideoCodec::hevc: return "hevc";
  }
  return "h264";
}

std::optional<VideoCodec> parse_video_codec(std::string_view text) {
  for (auto codec : {VideoCodec::h264, VideoCodec::hevc})
    if (text::eq_ignore_ascii_case(text, video_codec_name(codec))) return codec;
  return std::nullopt;
}

RecordingRequest default_recording_request() { return RecordingRequest{}; }

std::expected<RecordingRequest, std::string> new_recording_request(const std::filesystem::path& output,
                                                                   const SceneText& scene, const LayoutText& layout) {
  auto kind = scene.kind();
  if (!kind) return std::unexpected("unknown scene: " + text::quoted_input(scene.text()));
  RecordingRequest request = default_recording_request();
  request.output = text::lossy_utf8(output.native());
  request.seconds = 0;
  request.scene = *kind;
  request.composite_camera = *kind == SceneKind::screen_and_camera;
  request.system_audio = true;
  request.hevc = false;
  // An unknown layout text quietly becomes pip rather than an error.
  request.layout = layout.kind().value_or(Layout::pip);
  return request;
}

std::vector<std::uint32_t> unique_device_ids(const std::vector<std::uint32_t>& ids) {
  std::vector<std::uint32_t> unique;
  // First-seen order is kept, so {0, 3, 1, 3} gives {3, 1}.
  for (auto id : ids)
    if (id != 0 && !holds(unique, id)) unique.push_back(id);
  return unique;
}

std::optional<std::uint32_t> choose_device_id(std::optional<std::uint32_t> current,
                                              std::optional<std::uint32_t> preferred,
                                              const std::vector<std::uint32_t>& candidates,
                                              const std::vector<std::uint32_t>& available,
                                              std::optional<std::uint32_t> fallback) {
  // The order of preference is current, then preferred, then candidates, then fallback, then any
  // nonzero available id, and each must appear in available. For example, if current 4 is missing
  // and preferred 7 is available, the result is 7. If no nonzero id is available, the result is
  // none, even when a current id is set.
  auto listed = [&](std::optional<std::uint32_t> id) { return counts(id) && holds(available, *id); };
  if (listed(current)) return current;
  if (listed(preferred)) return preferred;
  for (auto id : unique_device_ids(candidates))
    if (holds(available, id)) return id;
  if (listed(fallback)) return fallback;
  for (auto id : available)
    if (id != 0) return id;
  return std::nullopt;
}

std::optional<std::uint32_t> choose_camera_index(std::optional<std::uint32_t> current,
                                                 std::optional<std::int32_t> requested) {
  // A negative request keeps the current camera, while 0 or more replaces it.
  if (requested && *requested >= 0) return static_cast<std::uint32_t>(*requested);
  return current;
}

void normalize_capture_options(RecordingRequest& r) {
  // The requested list is taken only on the first call, so a later normalize cannot overwrite what
  // was first asked for.
  if (!r.requested_displays_taken) {
    r.requested_display_ids = r.display_ids;
    r.requested_displays_taken = true;
  }
  std::vector<std::uint32_t> tidy = unique_device_ids(r.display_ids);
  const bool chosen = counts(r.display_id);
  if (chosen) {
    // A chosen display that is missing from the list joins it at the front, so {3, 0, 3, 5} with 7
    // gives {7, 3, 5}.
    if (!holds(tidy, *r.display_id)) tidy.insert(tidy.begin(), *r.display_id);
  } else {
    // A display_id of 0 is cleared to none.
    r.display_id.reset();
  }
  // When nothing is chosen and the tidied list is empty, the original list stays as it was, so {0,
  // 0} stays {0, 0}.
  if (chosen || !tidy.empty()) r.display_ids = std::move(tidy);

  if (r.microphone_muted || r.microphone_level == 0) {
    r.microphone = false;
    r.microphone_ids.clear();
  }
  if (r.system_muted || r.system_level == 0) r.system_audio = false;
  // A level of 0 also marks the camera muted, so both fields agree that its audio is off.
  if (r.camera_muted || r.camera_level == 0) {
    r.camera_level = 0;
    r.camera_muted = true;
  }
}

}  // namespace corv::capture

CORV_JSON_INSTANTIATE(corv::capture::NormRect);
