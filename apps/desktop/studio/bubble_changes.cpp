/*
 * Applies changes to a display's camera bubble and to the look each bubble shape keeps, stores
 * them, and then hands the same change to the live bubble. A display of 0 is treated as display 1.
 * When the shape switches, the old shape's look is saved, and the new shape's stored size and
 * border are taken unless the change gives its own. One look field can also be changed on its own.
 * Hiding is toggled on the live bubble first, and the state it reports is then stored.
 */
#include "corv/studio/bubble_changes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "corv/base/text.hpp"
#include "corv/studio/camera_bubbles.hpp"
#include "corv/studio/live_bubble_link.hpp"
#include "corv/studio/shape_settings.hpp"

namespace corv::desktop {
namespace {

using project::CameraBubble;
using project::ShapeLook;

// The look's nine values and its shadow, as the live bubble takes them.
LiveBubbleChange look_change(const ShapeLook& look) {
  // Only the look's own fields are filled; position, size, shape, border and the flags are left
  // for the caller to set.
  LiveBubbleChange c;
  c.crop = look.crop;
  c.scale = look.scale;
  c.pan_x = look.pan_x;
  c.pan_y = look.pan_y;
  c.radius = look.radius;
  c.feather = look.feather;
  c.feather_opacity = look.feather_opacity;
  c.edge = look.edge;
  c.threshold = look.threshold;
  c.shadow = look.shadow;
  return c;
}

// Stores the display's look of `shape` with the bubble's own size and border,
// and answers it as stored.
std::expected<ShapeLook, std::string> keep_look_of(const std::filesystem::path& data_folder, std::uint32_t display,
                                                   std::string_view shape, const CameraBubble& bubble) {
  // The look is stored with the bubble's size and border, and the answer is passed through
  // clamp_shape_look after the write.
  auto look = read_display_shape_look(data_folder, display, shape, bubble.size, bubble.border);
  look.size = bubble.size;
  look.border = bubble.border;
  CORV_TRY(write_shape_settings(data_folder, display, shape, look, bubble.size, bubble.border));
  return project::clamp_shape_look(look);
}

}  // namespace

CameraBubble current_camera_bubble(const std::filesystem::path& data_folder, std::optional<std::uint32_t> display) {
  // No display, or display 0, means display 1.
  std::uint32_t d = display.value_or(1) == 0 ? 1 : display.value_or(1);
  // A live bubble on that display is preferred over the stored file.
  if (auto live = live_bubble_of_display(data_folder, d)) return std::move(*live);
  return load_camera_bubble(data_folder, d);
}

std::expected<CameraBubble, std::string> update_camera_bubble(const std::filesystem::path& data_folder,
                                                              const CameraBubbleChange& change) {
  const std::uint32_t display = change.display_id == 0 ? 1 : change.display_id;
  ShapeLook look;
  // The whole change runs under the bubble file's lock, so that two changes
  // of one display, in this process or another, never drop one another's.
  auto changed = change_camera_bubble(
      data_folder, display, [&](CameraBubble& bubble) -> std::expected<void, std::string> {
        const std::string old_shape = bubble.shape;
        // A blank shape leaves the shape as it is; an unknown one ends the change with the
        // parser's error.
        if (change.shape && !text::is_blank(*change.shape))
          bubble.shape = CORV_TRY(project::parse_bubble_shape(*change.shape));
        if (bubble.shape != old_shape) {
          // The old shape keeps its look for a later switch back.
          CORV_TRY(keep_look_of(data_folder, display, old_shape, bubble));
          auto new_look = read_display_shape_look(data_folder, display, bubble.shape, bubble.size, bubble.border);
          // After a switch, the new shape's stored size and border are used unless the change sets
          // them itself.
          if (!change.size) bubble.size = new_look.size;
          if (!change.border) bubble.border = new_look.border;
        }

        // x and y are each clamped to 0..1, so 1.4 becomes 1.0; NaN and infinities are refused.
        for (auto [given, place] : {std::pair{change.x, &bubble.x}, std::pair{change.y, &bubble.y}}) {
          if (!given) continue;
          if (!std::isfinite(*given)) return std::unexpected(std::string("camera position must be a finite number"));
          *place = std::clamp(*given, 0.0, 1.0);
        }
        if (change.size) {
          if (!std::isfinite(*change.size)) return std::unexpected(std::string("camera size must be a finite number"));
          // Size is clamped to 0.12..0.6, so 0.05 becomes 0.12.
          bubble.size = std::clamp(*change.size, 0.12, 0.6);
        }
        if (change.border) bubble.border = *change.border;
        if (change.mirror) bubble.mirror = *change.mirror;
        if (change.hidden) bubble.hidden = *change.hidden;

        // The current shape's look is stored on every change and kept for the live handoff below.
        look = CORV_TRY(keep_look_of(data_folder, display, bubble.shape, bubble));
        return {};
      });
  const CameraBubble bubble = CORV_TRY(std::move(changed));

  // Position, shape, mirror and hidden go to the live bubble only as the change gave them, while
  // size and border always go as stored.
  LiveBubbleChange live = look_change(look);
  live.x = change.x;
  live.y = change.y;
  live.size = bubble.size;
  live.shape = change.shape;
  live.border = bubble.border;
  live.mirror = change.mirror;
  live.hidden = change.hidden;
  // The live bubble is told only after the locked change has succeeded.
  hand_bubble_change_to_live_bubble(display, live);
  return bubble;
}

std::expected<ShapeLook, std::string> apply_shape_field_change(const std::filesystem::path& data_folder,
                                                               std::uint32_t display, std::string_view shape,
                                                               std::string_view field, double value,
                                                               std::optional<bool> flag) {
  // Maps each numeric field name to its member in ShapeLook, so a single lookup can set any of the
  // nine.
  static constexpr std::array<std::pair<std::string_view, double ShapeLook::*>, 9> kValues{{
      {"crop", &ShapeLook::crop},
      {"scale", &ShapeLook::scale},
      {"pan_x", &ShapeLook::pan_x},
      {"pan_y", &ShapeLook::pan_y},
      {"radius", &ShapeLook::radius},
      {"feather", &ShapeLook::feather},
      {"feather_opacity", &ShapeLook::feather_opacity},
      {"edge", &ShapeLook::edge},
      {"threshold", &ShapeLook::threshold},
  }};
  auto canonical = CORV_TRY(project::parse_bubble_shape(shape));
  if (display == 0) display = 1;
  const CameraBubble bubble = load_camera_bubble(data_folder, display);
  ShapeLook look = read_display_shape_look(data_folder, display, canonical, bubble.size, bubble.border);

  auto value_field = std::ranges::find(kValues, field, &std::pair<std::string_view, double ShapeLook::*>::first);
  // A numeric field takes the value as given; clamping comes later, for every field.
  if (value_field != kValues.end()) look.*(value_field->second) = value;
  else if (field == "border") look.border = flag.value_or(value >= 0.5);
  else if (field == "shadow") look.shadow = flag.value_or(value >= 0.5);
  else return std::unexpected("unknown shape setting " + text::quoted_input(field));

  look = project::clamp_shape_look(look);
  CORV_TRY(write_shape_settings(data_folder, display, canonical, look, bubble.size, bubble.border));

  LiveBubbleChange live = look_change(look);
  live.border = look.border;
  // The live bubble is told whether the edited shape is the one the bubble shows now.
  hand_look_change_to_live_bubble(display, canonical, bubble.shape == canonical, live);
  return look;
}

std::expected<CameraBubble, std::string> toggle_bubble_hidden(const std::filesystem::path& data_folder) {
  // The live bubble flips first, and its reported display and state decide what gets stored.
  auto live = toggle_live_bubble_hidden();
  const std::uint32_t display = live.display == 0 ? 1 : live.display;
  const CameraBubble stored = load_camera_bubble(data_folder, display);
  // When the live state already matches the file, nothing is written and the stored bubble is
  // returned.
  if (live.hidden && *live.hidden == stored.hidden) return stored;
  CameraBubbleChange change;
  change.display_id = display;
  // If the live bubble reports no state, the stored flag is flipped instead; update_camera_bubble
  // then stores it and passes it on to the live bubble.
  change.hidden = live.hidden.value_or(!stored.hidden);
  return update_camera_bubble(data_folder, change);
}

}  // namespace corv::desktop
