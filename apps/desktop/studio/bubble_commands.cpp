// Camera bubble, shape look and remembered bubble position commands, and the
// default layout.
#include "corv/capture/live_bubble.hpp"
#include "corv/studio/bubble_changes.hpp"
#include "corv/studio/bubble_layouts.hpp"
#include "corv/studio/shape_settings.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/arg_records.hpp"
#include "corv/studio/result_records.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {
namespace {

// Copies the bubble's fields into the record sent to the caller; cutout_quality is not among them.
CameraBubbleDto bubble_dto(const project::CameraBubble& b) {
  return CameraBubbleDto{b.shape, b.x, b.y, b.size, b.display_id, b.mirror, b.border, b.hidden};
}

// The display choice for none or 0 is left to current_camera_bubble.
CameraBubbleDto camera_bubble(std::optional<std::uint32_t> display, AppSession& session) {
  return bubble_dto(desktop::current_camera_bubble(session.paths.data_folder, display));
}

// Every field of the record goes into the change. The answer is the bubble as it was stored, which
// can differ from what was sent, such as a trimmed, lower-cased shape or another shape's saved
// size.
std::expected<CameraBubbleDto, std::string> set_camera_bubble(const CameraBubbleDto& bubble, AppSession& session) {
  desktop::CameraBubbleChange change{.x = bubble.x,
                                     .y = bubble.y,
                                     .size = bubble.size,
                                     .shape = bubble.shape,
                                     .display_id = bubble.display_id,
                                     .border = bubble.border,
                                     .mirror = bubble.mirror,
                                     .hidden = bubble.hidden};
  // On failure the error text goes back to the caller and nothing is converted.
  auto stored = CORV_TRY(desktop::update_camera_bubble(session.paths.data_folder, change));
  return bubble_dto(stored);
}

// The shape is answered exactly as it was sent.
std::expected<ShapeLookEntry, std::string> set_shape_look(const ShapeFieldDto& change, AppSession& session) {
  // The shape look is stored for the display, shape, field, value and flag exactly as received.
  auto look = CORV_TRY(desktop::apply_shape_field_change(session.paths.data_folder, change.display_id, change.shape,
                                                         change.field, change.value, change.flag));
  return ShapeLookEntry{change.shape, look};
}

std::vector<ShapeLookEntry> shape_settings(std::optional<std::uint32_t> display, AppSession& session) {
  // A missing display reads display 1; an explicit 0 is passed on as 0.
  return shape_look_rows(desktop::load_shape_settings(session.paths.data_folder, display.value_or(1)));
}

// Shorthand for the data folder, used by the layout commands below.
const std::filesystem::path& data_of(AppSession& session) { return session.paths.data_folder; }

}  // namespace

// Binds each command name to its handler, the named arguments it decodes in parameter order and,
// where State{} is given, the session as the last parameter.
void register_bubble_commands(CommandTable& d) {
  d.sync("camera_bubble", camera_bubble, OptArg<std::uint32_t>{"displayId"}, State{});
  d.sync("set_camera_bubble", set_camera_bubble, Arg<CameraBubbleDto>{"bubble"}, State{});
  d.sync("set_shape_look", set_shape_look, Arg<ShapeFieldDto>{"change"}, State{});
  d.sync("shape_settings", shape_settings, OptArg<std::uint32_t>{"displayId"}, State{});
  // Takes no arguments and no session; it only refreshes the live bubble overlay.
  d.sync("sync_camera_overlay", [] { capture::refresh_live_bubble(); });

  d.sync(
      "layout_bubble_slots",
      [](std::optional<std::uint32_t> display, AppSession& s) {
        // Answers the positions remembered for the display, where none or 0 means display 1.
        return desktop::layout_bubble_positions(data_of(s), display);
      },
      OptArg<std::uint32_t>{"displayId"}, State{});
  d.sync(
      "store_layout_bubble",
      [](std::uint32_t display, const std::string& layout, double x, double y, AppSession& s) {
        // Stores only while remembering is on; otherwise it succeeds without writing anything.
        return desktop::store_layout_bubble(data_of(s), display, layout, x, y);
      },
      Arg<std::uint32_t>{"displayId"}, Arg<std::string>{"layout"}, Arg<double>{"x"}, Arg<double>{"y"}, State{});
  // The remember switch as stored, off when the book is missing or damaged.
  d.sync(
      "remember_bubble_layouts", [](AppSession& s) { return desktop::remember_bubble_layouts(data_of(s)); },
      State{});
  d.sync(
      "set_remember_bubble_layouts",
      [](bool on, std::uint32_t display, const std::string& layout, double x, double y, AppSession& s) {
        // Turning on also stores the given position in the same write; turning off leaves the
        // position arguments unchecked.
        return desktop::set_remember_bubble_layouts(data_of(s), on, display, layout, x, y);
      },
      Arg<bool>{"on"}, Arg<std::uint32_t>{"displayId"}, Arg<std::string>{"layout"}, Arg<double>{"x"},
      Arg<double>{"y"}, State{});

  // Read from the home folder, not the data folder, and "smart" when nothing is stored.
  d.sync(
      "default_layout",
      [](AppSession& s) { return desktop::read_default_layout(s.paths.home).value_or("smart"); }, State{});
  // Returns whatever store_default_layout returns, so a failed store reaches the caller.
  d.sync(
      "set_default_layout",
      [](const std::string& layout, AppSession& s) { return desktop::store_default_layout(s.paths.home, layout); },
      Arg<std::string>{"layout"}, State{});
}

}  // namespace corv::shell
