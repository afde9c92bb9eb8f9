/*
 * Reads, writes and merges the studio set-up kept as JSON in a library folder. Saving goes through
 * change_studio_picture, which hands the currently saved picture, if it parses, to a change
 * callback and writes the result as pretty JSON through update_state_file. At startup,
 * load_startup_studio begins from the defaults plus the remembered camera and overlay, then
 * merge_studio_picture folds in any saved picture, keeping only output sizes and rates the studio
 * offers. overlay_changes merges three copies field by field at the JSON level, and the scene
 * helpers turn a plain screen scene into screen_and_camera when a camera comes in.
 */
#include "corv/settings/studio_picture.hpp"

#include <utility>

#include "corv/capture/layout.hpp"

#include "corv/base/fs.hpp"
#include "corv/base/state_file.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/base/text.hpp"

namespace corv::desktop {
namespace {

// A zero id counts as none. An empty optional compares unequal to 0u, so it passes through as
// empty: 0 gives none, 77 gives 77.
std::optional<std::uint32_t> nonzero(std::optional<std::uint32_t> id) {
  if (id == 0u) return std::nullopt;
  return id;
}

// Gives none for text that is not valid UTF-8 or does not parse, and drops the error message. Used
// both for loading and as the readability rule for the file.
std::optional<StudioState> parsed_picture(std::string_view text) {
  if (!text::is_valid_utf8(text)) return std::nullopt;
  auto picture = json::from_text<StudioState>(text);
  if (!picture) return std::nullopt;
  return std::move(*picture);
}

// The long edges the studio offers. merge_studio_picture ignores any other saved value, such as
// 2000 or 0.
bool is_output_long_edge(std::uint32_t edge) { return edge == 1280 || edge == 1920 || edge == 2560 || edge == 3840; }

// The layout lays the camera beside or over the screen, or may (smart).
bool layout_shows_camera(capture::Layout layout) {
  using capture::Layout;
  switch (layout) {
    case Layout::pip:
    case Layout::side_by_side:
    case Layout::three_way:
    case Layout::grid:
    case Layout::presenter_slides:
    case Layout::custom:
    case Layout::smart: return true;
    case Layout::full:
    case Layout::full_camera: return false;
  }
  // Reached only for a value outside the listed enumerators.
  return false;
}

}  // namespace

StudioState default_studio_picture() { return StudioState{}; }

// Unlike loading, this keeps the parser's message for the caller and does not check UTF-8 first.
std::expected<StudioState, std::string> parse_studio_picture(std::string_view text) {
  auto picture = json::from_text<StudioState>(text);
  if (!picture) return std::unexpected(picture.error().text());
  return std::move(*picture);
}

std::optional<StudioState> load_studio_picture(const std::filesystem::path& folder) {
  auto bytes = read_state_file(folder / kStudioPictureFileName);
  // A failed read and a read with no bytes both give none, as does saved text that does not parse.
  if (!bytes || !*bytes) return std::nullopt;
  return parsed_picture(**bytes);
}

std::expected<void, std::string> save_studio_picture(const std::filesystem::path& folder,
                                                     const StudioState& picture) {
  // Goes through the change path so a plain save writes under the same rules. The callback ignores
  // what was saved and always returns the given picture.
  return change_studio_picture(folder, [&](const std::optional<StudioState>&) { return picture; });
}

std::expected<void, std::string> change_studio_picture(const std::filesystem::path& folder,
                                                       const StudioPictureChange& change) {
  // The folder must exist before the state file under it can be updated.
  CORV_TRY(create_folders(folder));
  // The rule lets update_state_file judge whether the bytes already there read as a picture.
  StateFileRules rules{.readable = [](std::string_view text) { return parsed_picture(text).has_value(); }};
  return update_state_file(folder / kStudioPictureFileName, rules,
                           [&](const StateFile& old) -> std::expected<std::optional<std::string>, std::string> {
                             std::optional<StudioState> saved;
                             // With no old bytes, or old bytes that do not parse, the change sees
                             // none.
                             if (old.bytes) saved = parsed_picture(*old.bytes);
                             auto picture = change(saved);
                             // A change that returns none passes an empty optional instead of
                             // text.
                             if (!picture) return std::nullopt;
                             return json::to_pretty(*picture);
                           });
}

// Works on JSON values. Each field of changed that is missing from base or differs from it goes
// onto onto, and fields that base has but changed lacks are erased. Example: onto has fps 60 and
// changed has system_audio false against the same base, so the result keeps fps 60 and takes
// system_audio false. Where both changed one field, changed wins.
StudioState overlay_changes(const StudioState& onto, const StudioState& base, const StudioState& changed) {
  auto out = json::to_value(onto);
  const auto before = json::to_value(base);
  const auto after = json::to_value(changed);
  auto* fields = out.as_object();
  const auto* was = before.as_object();
  const auto* now = after.as_object();
  // If any copy does not convert to a JSON object, onto comes back as it is.
  if (!fields || !was || !now) return onto;
  for (const auto& [key, value] : *now) {
    const auto* old = before.get(key);
    if (!old || *old != value) fields->insert_or_assign(key, value);
  }
  // A field the record leaves out when it is none.
  for (const auto& [key, value] : *was)
    if (!now->contains(key)) fields->erase(key);
  auto merged = json::from_value<StudioState>(out);
  if (!merged) return onto;  // not reached: every value came from a record of this kind
  // The live recording flag always comes from onto, never from changed.
  merged->recording = onto.recording;
  return std::move(*merged);
}

// Copies the saved fields, turns zero display, window and bubble ids into none, and forces
// recording off, so a snapshot never carries a zero id or a live flag.
StudioState snapshot_studio_picture(const StudioState& s, std::optional<std::uint32_t> bubble_display) {
  return StudioState{
      .scene = s.scene,
      .layout = s.layout,
      .microphone = s.microphone,
      .microphone_ids = s.microphone_ids,
      .system_audio = s.system_audio,
      .show_cursor = s.show_cursor,
      .hide_self = s.hide_self,
      .exclude_apps = s.exclude_apps,
      .display_id = nonzero(s.display_id),
      .window_id = nonzero(s.window_id),
      .camera_index = s.camera_index,
      .camera_b_index = s.camera_b_index,
      .regions = s.regions,
      .camera_overlay = s.camera_overlay,
      .codec = s.codec,
      .output_long_edge = s.output_long_edge,
      .fps = s.fps,
      .high_quality = s.high_quality,
      .bubble_display = nonzero(bubble_display),
      .recording = false,
  };
}

// Empty scene, layout and codec texts keep the state's own values. The switches, lists, ids and
// camera indexes are copied as they are, so a saved none camera replaces a remembered one. The
// size is taken only if it is offered. A rate of 0 is kept as the state's rate, below 45 it
// becomes 30, otherwise 60: 44 gives 30, 45 gives 60, 120 gives 60.
void merge_studio_picture(StudioState& state, const StudioState& picture) {
  if (!picture.scene.empty()) state.scene = picture.scene;
  if (!picture.layout.empty()) state.layout = picture.layout;
  if (!picture.codec.empty()) state.codec = picture.codec;
  state.microphone = picture.microphone;
  state.system_audio = picture.system_audio;
  state.show_cursor = picture.show_cursor;
  state.hide_self = picture.hide_self;
  state.camera_overlay = picture.camera_overlay;
  state.high_quality = picture.high_quality;
  state.microphone_ids = picture.microphone_ids;
  state.exclude_apps = picture.exclude_apps;
  state.regions = picture.regions;
  state.display_id = nonzero(picture.display_id);
  state.window_id = nonzero(picture.window_id);
  state.camera_index = picture.camera_index;
  state.camera_b_index = picture.camera_b_index;
  if (is_output_long_edge(picture.output_long_edge)) state.output_long_edge = picture.output_long_edge;
  if (picture.fps != 0) state.fps = picture.fps < 45 ? 30 : 60;
}

// Reads the storage settings under home, then takes the overload below.
StudioStartup load_startup_studio(const std::filesystem::path& home, const std::filesystem::path& library_folder) {
  // None of the values read here has an override from the environment.
  return load_startup_studio(load_storage_settings(home), library_folder);
}

StudioStartup load_startup_studio(const StorageSettings& settings,
                                  const std::optional<std::filesystem::path>& library_folder) {
  // Starts from the defaults with the settings' camera overlay and camera index, and with no
  // layout seen.
  StudioStartup startup{default_studio_picture(), std::nullopt};
  startup.studio.camera_overlay = settings.camera_overlay;
  startup.studio.camera_index = settings.camera_index;

  // Without a library folder or a usable saved picture, only these settings apply.
  if (!library_folder) return startup;
  auto saved = load_studio_picture(*library_folder);
  if (!saved) return startup;
  merge_studio_picture(startup.studio, *saved);
  // A blank layout such as "   " is still merged, since merge skips only empty text, but it leaves
  // layout_seen as none. A non-blank one records the settings' layout revision.
  if (!text::is_blank(saved->layout.text())) startup.layout_seen = settings.layout_revision;
  return startup;
}

// Only a scene of kind screen becomes screen_and_camera, and only when the layout has a known kind
// that shows the camera and a camera index of 0 or more is given. Example: screen with grid and
// camera 3 gives screen_and_camera; screen with pip and camera -1 stays screen.
capture::SceneText scene_for_program(const capture::SceneText& scene, const capture::LayoutText& layout,
                                     std::optional<std::int32_t> camera) {
  auto kind = layout.kind();
  bool shows_camera = kind && layout_shows_camera(*kind);
  if (scene.is(capture::SceneKind::screen) && shows_camera && camera && *camera >= 0)
    return capture::SceneText(capture::SceneKind::screen_and_camera);
  return scene;
}

std::expected<void, std::string> set_picture_scene(StudioState& state, const capture::SceneText& scene) {
  // A scene text with no known kind is refused and the state is left unchanged.
  if (!scene.kind()) return std::unexpected("unknown scene: " + text::quoted_input(scene.text()));
  state.scene = scene;
  return {};
}

// Always stores the camera, even none, and moves a screen scene to screen_and_camera whatever the
// camera is. Other scenes are kept. Returns the resulting scene.
capture::SceneText set_picture_cameras(StudioState& state, std::optional<std::uint32_t> camera) {
  state.camera_index = camera;
  using capture::SceneKind;
  if (state.scene.is(SceneKind::screen)) state.scene = capture::SceneText(SceneKind::screen_and_camera);
  return state.scene;
}

}  // namespace corv::desktop

CORV_JSON_INSTANTIATE(corv::desktop::NormRect);
CORV_JSON_INSTANTIATE(corv::desktop::StudioState);
