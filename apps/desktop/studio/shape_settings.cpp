/*
 * Reads and writes per-display camera shape looks kept as a JSON array file in the data folder.
 * Reads go through settings_text, which uses "[]" when no text can be read, so callers get default
 * looks. Parsing, defaults and merging are left to the project functions. Writes go through
 * update_state_file, which passes the current text to update_shape_settings_text and stores what
 * it returns.
 */
#include "corv/studio/shape_settings.hpp"


#include "corv/base/fs.hpp"
#include "corv/base/state_file.hpp"
#include "corv/studio/camera_bubbles.hpp"
#include "corv/settings/home.hpp"
#include "corv/settings/state_text.hpp"

namespace corv::desktop {
namespace {

std::string settings_text(const std::filesystem::path& data_folder) {
  return detail::read_state_text(shape_settings_path(data_folder)).value_or("[]");
}

}  // namespace

std::filesystem::path shape_settings_path(const std::filesystem::path& data_folder) {
  return data_folder / kShapeSettingsFileName;
}

project::ShapeLook read_display_shape_look(const std::filesystem::path& data_folder, std::uint32_t display,
                                           std::string_view shape, double size, bool border) {
  return project::resolve_shape_look(settings_text(data_folder), display, shape, size, border);
}

std::vector<project::NamedLook> load_shape_settings(const std::filesystem::path& data_folder,
                                                    std::uint32_t display) {
  // Display 0 is treated as display 1, as in apply_preset_shape_look. The bubble's size and border
  // feed the default looks.
  if (display == 0) display = 1;
  auto bubble = load_camera_bubble(data_folder, display);
  return project::resolve_shape_looks(settings_text(data_folder), display, bubble.size, bubble.border);
}

std::expected<void, std::string> write_shape_settings(const std::filesystem::path& data_folder,
                                                      std::uint32_t display, std::string_view shape,
                                                      const project::ShapeLook& look, double size, bool border) {
  // The data folder is created first so the state file has somewhere to go; a failure there is
  // returned unchanged.
  CORV_TRY(create_data_folder_at(data_folder));
  // The live bubble of another process writes the file too, with the same rules.
  return update_state_file(shape_settings_path(data_folder), {.readable = reads_as_json_array},
                           [&](const StateFile& old) -> std::expected<std::optional<std::string>, std::string> {
                             return project::update_shape_settings_text(detail::state_text_of(old).value_or("[]"),
                                                                        display, shape, look, size, border);
                           });
}

std::expected<void, std::string> apply_preset_shape_look(const std::filesystem::path& data_folder,
                                                         std::uint32_t display, std::string_view shape,
                                                         const project::ShapeLook& look) {
  // Any spelling that parse_bubble_shape accepts, such as " Rounded ", is stored under its
  // canonical name. An unknown shape returns an error before anything is written.
  auto canonical = CORV_TRY(project::parse_bubble_shape(shape));
  if (display == 0) display = 1;
  auto bubble = load_camera_bubble(data_folder, display);
  // The look is clamped before it is stored, and the stored bubble's size and border are used
  // rather than any the caller might hold.
  return write_shape_settings(data_folder, display, canonical, project::clamp_shape_look(look), bubble.size,
                              bubble.border);
}

}  // namespace corv::desktop
