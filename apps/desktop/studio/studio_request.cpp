/*
 * Turns a saved studio picture and an optional layout name into a capture recording request, then
 * lets callers settle display ids and fill in audio levels and cameras from the current project in
 * the library's studio catalog. recording_request_from_picture first resolves the layout through
 * request_layout_choice, builds the request, and then copies the picture's fields across.
 * choose_display_id, keep_or_first_device_id and merge_display_ids choose or combine device ids
 * against a list of available devices. apply_project_setup changes only fields the request leaves
 * empty or unset, apart from levels and mutes, which it always overwrites when a current project
 * is found.
 */
#include "corv/studio/studio_request.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "corv/base/text.hpp"
#include "corv/project/catalog_store.hpp"

namespace corv::desktop {
namespace {

using capture::Layout;
using capture::RecordingRequest;
using capture::SceneKind;

bool holds(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A layout that composes screen and camera forces the screen_and_camera scene, full_camera forces
// camera, and full or smart leave the picture's own scene in place.
std::optional<SceneKind> implied_scene(Layout layout) {
  switch (layout) {
    case Layout::pip:
    case Layout::side_by_side:
    case Layout::three_way:
    case Layout::grid:
    case Layout::presenter_slides:
    case Layout::custom: return SceneKind::screen_and_camera;
    case Layout::full_camera: return SceneKind::camera;
    case Layout::full:
    case Layout::smart: return std::nullopt;
  }
  // Reached only for a value outside the listed enumerators, which then implies no scene.
  return std::nullopt;
}

// Maps a level to whole thousandths, for example 0.8 to 800 and 1.0 to 1000; results at or below
// zero, and NaN, become 0, and values too large for uint32 saturate at its maximum.
std::uint32_t thousandths(double level) {
  double scaled = std::round(level * 1000.0);  // halves away from zero
  if (!(scaled > 0)) return 0;
  if (scaled >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(scaled);
}

// A zero id means none, so it becomes nullopt; an empty optional passes through unchanged.
std::optional<std::uint32_t> nonzero(std::optional<std::uint32_t> id) {
  if (id == 0u) return std::nullopt;
  return id;
}

}  // namespace

std::expected<LayoutChoice, std::string> request_layout_choice(const capture::LayoutText& default_layout,
                                                               std::optional<std::string_view> layout) {
  // An absent or blank layout falls back to the default, which implies no scene and is flagged as
  // used so the caller keeps the picture's regions.
  if (layout && !text::is_blank(*layout)) {
    // The trimmed text is kept as given, so the request carries the spelling the caller used.
    capture::LayoutText given(text::trim(*layout));
    auto kind = given.kind();
    if (!kind) return std::unexpected("unknown layout: " + text::quoted_input(given.text()));
    return LayoutChoice{std::move(given), implied_scene(*kind), false};
  }
  return LayoutChoice{default_layout, std::nullopt, true};
}

std::expected<RecordingRequest, std::string> recording_request_from_picture(const std::filesystem::path& output,
                                                                            const StudioState& picture,
                                                                            std::optional<std::string_view> layout) {
  // An unknown given layout or an unreadable stored scene ends the call here with its error
  // message.
  auto choice = CORV_TRY(request_layout_choice(picture.layout, layout));
  auto request = CORV_TRY(capture::new_recording_request(output, picture.scene, choice.layout));
  request.microphone = picture.microphone;
  request.microphone_ids = picture.microphone_ids;
  request.system_audio = picture.system_audio;
  request.show_cursor = picture.show_cursor;
  request.hide_self = picture.hide_self;
  request.exclude_apps = picture.exclude_apps;
  request.camera_index = picture.camera_index;
  request.camera_b_index = picture.camera_b_index;
  request.high_quality = picture.high_quality;
  request.long_edge = picture.output_long_edge;
  request.display_id = nonzero(picture.display_id);
  request.window_id = nonzero(picture.window_id);
  request.hevc = picture.codec.is(capture::VideoCodec::hevc);
  // Rates outside 1..60 are pulled in, so 0 becomes 1 and 120 becomes 60.
  request.fps = std::clamp<std::uint32_t>(picture.fps, 1, 60);
  // Regions belong to the picture's own layout, so a layout named by the caller drops them.
  if (choice.default_used) request.regions = picture.regions;
  if (choice.scene) {
    request.scene = *choice.scene;
    // Only a screen-and-camera scene composites the camera; a full_camera layout records the
    // camera alone.
    request.composite_camera = *choice.scene == SceneKind::screen_and_camera;
  }
  // The bubble's display stands in only when neither a window nor a display was chosen, and a zero
  // bubble display leaves both unset.
  if (!request.window_id && !request.display_id) request.display_id = nonzero(picture.bubble_display);
  return request;
}

std::optional<std::uint32_t> choose_display_id(std::optional<std::uint32_t> preferred,
                                               std::optional<std::uint32_t> gate,
                                               std::optional<std::uint32_t> fallback,
                                               const std::vector<std::uint32_t>& devices) {
  // When the gate counts, only the preferred id can be returned and the device list is never
  // consulted.
  if (id_counts(gate)) return id_counts(preferred) ? preferred : std::nullopt;
  if (id_counts(preferred)) return preferred;
  if (id_counts(fallback)) return fallback;
  // Reached only when neither preferred nor fallback counts; the first unique device wins, or
  // nothing when no device remains.
  auto unique = capture::unique_device_ids(devices);
  if (unique.empty()) return std::nullopt;
  return unique.front();
}

void merge_display_ids(RecordingRequest& request, const std::vector<std::uint32_t>& devices) {
  auto unique = capture::unique_device_ids(devices);
  // An existing list is never replaced: the devices only fill an empty one.
  if (request.display_ids.empty() && !unique.empty()) request.display_ids = unique;
  // The chosen display is put at the front unless the list already holds it, so it is never
  // duplicated.
  if (id_counts(request.display_id) && !holds(request.display_ids, *request.display_id))
    request.display_ids.insert(request.display_ids.begin(), *request.display_id);
}

std::optional<std::uint32_t> keep_or_first_device_id(std::optional<std::uint32_t> current,
                                                     std::optional<std::uint32_t> gate,
                                                     const std::vector<std::uint32_t>& devices) {
  // A counting gate freezes the current id, whatever devices are listed.
  if (id_counts(gate)) return current;
  auto unique = capture::unique_device_ids(devices);
  // With no usable devices the current id is kept, even one that names no device.
  if (unique.empty()) return current;
  if (current && holds(unique, *current)) return current;
  // A current id missing from the list is replaced by the first device, so 7 against {1, 5}
  // becomes 1.
  return unique.front();
}

void apply_project_setup(RecordingRequest& request, const std::filesystem::path& library_folder, bool use_displays) {
  auto catalog = project::load_studio_catalog(library_folder);
  // A missing or unreadable catalog leaves the request untouched.
  if (!catalog) return;
  auto project = std::find_if(catalog->projects.begin(), catalog->projects.end(),
                              [&](const project::NamedProject& p) { return p.id == catalog->current_project; });
  // Without a current project, levels and cameras stay as they are, but the catalog's displays can
  // still be applied below.
  if (project != catalog->projects.end()) {
    auto [mic, system, camera] = project::mix_levels(project->mix);
    request.microphone_level = thousandths(mic);
    request.system_level = thousandths(system);
    request.camera_level = thousandths(camera);
    // A level that rounds to zero counts as muted even when the mix's mute flag is off.
    request.microphone_muted = request.microphone_level == 0 || project->mix.mic_mute;
    request.system_muted = request.system_level == 0 || project->mix.system_mute;
    request.camera_muted = request.camera_level == 0 || project->mix.camera_mute;

    const auto& roles = project->roles;
    if (!request.camera_index && roles.primary) request.camera_index = roles.primary;
    if (request.camera_index) {
      // A second camera is picked again when absent or equal to the first; with primary 2 and
      // secondaries {2, 4, 4, 6} it becomes 4, and with a first camera of 5 it becomes 2.
      if (!request.camera_b_index || request.camera_b_index == request.camera_index) {
        request.camera_b_index.reset();
        for (auto id : roles.secondaries)
          if (id != *request.camera_index) {
            request.camera_b_index = id;
            break;
          }
      }
    } else if (!request.camera_b_index && !roles.secondaries.empty()) {
      request.camera_b_index = roles.secondaries.front();
    }
    if (request.camera_ids.empty()) {
      std::vector<std::uint32_t> cameras;
      if (roles.primary) cameras.push_back(*roles.primary);
      // The list starts with the primary and takes each secondary once, so {2, 4, 4, 6} with
      // primary 2 gives {2, 4, 6}.
      for (auto id : roles.secondaries)
        if (!holds(cameras, id)) cameras.push_back(id);
      request.camera_ids = std::move(cameras);
    }
  }
  // Catalog displays are copied as stored, zeros and duplicates included, and only when the caller
  // asks and the request has none.
  if (use_displays && request.display_ids.empty() && !catalog->settings.displays.empty())
    request.display_ids = catalog->settings.displays;
}

}  // namespace corv::desktop
