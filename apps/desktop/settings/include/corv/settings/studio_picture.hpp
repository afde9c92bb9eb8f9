#pragma once
// The studio set-up (what the studio captures and how), its file
// "studio-live.json" in the library folder, and the set-up that start-up
// builds from the defaults, the storage settings and that file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/capture/request.hpp"
#include "corv/settings/storage_settings.hpp"

namespace corv::desktop {

inline constexpr std::string_view kStudioPictureFileName = "studio-live.json";

// A placed capture region of the picture, in the unit frame.
using capture::NormRect;

// The studio set-up: what the studio captures and how. The running program
// holds one, and "studio-live.json" holds a snapshot of it (every field but
// `recording`).
struct StudioState {
  capture::SceneText scene{capture::SceneKind::screen};
  capture::LayoutText layout{capture::Layout::pip};
  bool microphone = false;
  std::vector<std::string> microphone_ids;
  bool system_audio = true;
  bool show_cursor = true;
  bool hide_self = true;
  std::vector<std::string> exclude_apps;
  std::optional<std::uint32_t> display_id;
  std::optional<std::uint32_t> window_id;
  std::optional<std::uint32_t> camera_index;
  std::optional<std::uint32_t> camera_b_index;
  std::vector<NormRect> regions;
  bool camera_overlay = true;
  capture::CodecText codec{capture::VideoCodec::h264};
  std::uint32_t output_long_edge = 1920;
  std::uint32_t fps = 30;
  bool high_quality = false;
  // Only in a snapshot: the studio catalog's remembered bubble display when
  // it was taken (the live state keeps none; the catalog holds it).
  std::optional<std::uint32_t> bubble_display;
  // Only in the live state: whether a take records.
  bool recording = false;

  bool operator==(const StudioState&) const = default;
};

// The reader's messages name the record "StudioPicture", after the file.
constexpr auto describe(std::type_identity<StudioState>) {
  using namespace corv::json;
  using P = StudioState;
  return record<P>("StudioPicture", required("scene", &P::scene), required("layout", &P::layout),
                   required("microphone", &P::microphone), field("microphone_ids", &P::microphone_ids),
                   required("system_audio", &P::system_audio), required("show_cursor", &P::show_cursor),
                   required("hide_self", &P::hide_self), field("exclude_apps", &P::exclude_apps),
                   field("display_id", &P::display_id), field("window_id", &P::window_id),
                   field("camera_index", &P::camera_index), field("camera_b_index", &P::camera_b_index),
                   field("regions", &P::regions), required("camera_overlay", &P::camera_overlay),
                   required("codec", &P::codec), required("output_long_edge", &P::output_long_edge),
                   required("fps", &P::fps), required("high_quality", &P::high_quality),
                   field("bubble_display", &P::bubble_display));
}

// The studio state a session starts with, before settings and the saved file.
StudioState default_studio_picture();

// Reads the text of "studio-live.json"; the error is the JSON reader's message.
[[nodiscard]] std::expected<StudioState, std::string> parse_studio_picture(std::string_view text);

// The saved picture of a library folder; none for a missing, unreadable or
// damaged file.
std::optional<StudioState> load_studio_picture(const std::filesystem::path& folder);

// Writes "studio-live.json" into the folder (created when missing), pretty,
// every key in order. The error is the failure's text.
[[nodiscard]] std::expected<void, std::string> save_studio_picture(const std::filesystem::path& folder,
                                                                   const StudioState& picture);

// The new picture for the file, given the saved one (none when the file is
// missing, damaged or too large); none leaves the file as it is.
using StudioPictureChange = std::function<std::optional<StudioState>(const std::optional<StudioState>&)>;

// Reads, changes and writes "studio-live.json" of the folder (created when
// missing) under the file's lock, as save_studio_picture writes it. The error
// is the lock's or the writer's sentence, naming the file.
[[nodiscard]] std::expected<void, std::string> change_studio_picture(const std::filesystem::path& folder,
                                                                     const StudioPictureChange& change);

// Field by field of the file: `changed` where it differs from `base`, else
// `onto`. What one copy of the picture changed since `base` thus goes over
// another copy without taking back that copy's own changes. `recording` is
// `onto`'s.
[[nodiscard]] StudioState overlay_changes(const StudioState& onto, const StudioState& base, const StudioState& changed);

// The state as the file holds it: zero display and window ids become none,
// the bubble display is the one given unless it is none or 0, and it does
// not record.
StudioState snapshot_studio_picture(const StudioState& state, std::optional<std::uint32_t> bubble_display);

// Takes a saved picture into the state field by field: empty texts, zero
// display or window ids, unknown output sizes and a zero rate keep the state's
// values; the rate is snapped to 30 or 60; the bubble display is not taken.
void merge_studio_picture(StudioState& state, const StudioState& picture);

// What start-up holds before the application is built.
struct StudioStartup {
  StudioState studio;
  // The settings' layout revision whose default layout the studio must not
  // take again: set when the saved picture brought a layout of its own.
  std::optional<std::uint64_t> layout_seen;
};

// The defaults, the remembered camera and camera overlay switch of the
// storage settings of `home`, and the saved picture of
// `library_folder` merged over them.
StudioStartup load_startup_studio(const std::filesystem::path& home, const std::filesystem::path& library_folder);
// The same from the effective settings start-up read already; without a
// library folder known there is no saved picture.
StudioStartup load_startup_studio(const StorageSettings& settings,
                                  const std::optional<std::filesystem::path>& library_folder);

// "screen_and_camera" when the scene is exactly "screen", the layout names one
// that shows the camera beside or over the screen (not full, not
// full_camera) and a camera of 0 or more is given; else the scene unchanged.
capture::SceneText scene_for_program(const capture::SceneText& scene, const capture::LayoutText& layout,
                                     std::optional<std::int32_t> camera);

// Sets a scene of exactly "screen", "camera" or "screen_and_camera";
// "unknown scene: " and the text otherwise, with nothing changed.
[[nodiscard]] std::expected<void, std::string> set_picture_scene(StudioState& state, const capture::SceneText& scene);

// Chooses the camera (none included) and turns "screen" into
// "screen_and_camera"; gives the scene after the change.
capture::SceneText set_picture_cameras(StudioState& state, std::optional<std::uint32_t> camera);

}  // namespace corv::desktop

// Compiled once, in studio_picture.cpp.
CORV_JSON_EXTERN(corv::desktop::NormRect);
CORV_JSON_EXTERN(corv::desktop::StudioState);
