#pragma once
// What the stream and studio-preset commands need of the live studio, the
// camera bubble files, the saved display names and the preview: the output
// settings, the preview flags, the capture request built from the studio
// state, the live camera bubble, and the bubble, shape looks and names a
// preset carries. Kept in one place so those commands call the studio's own
// operations as they land; until then the bubble, look and name files are
// read as their defaults and not written.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/capture/request.hpp"
#include "corv/desktop/app_paths.hpp"
#include "corv/desktop/studio_picture.hpp"
#include "corv/project/studio_preset.hpp"
#include "corv/shell/app_session.hpp"
#include "corv/shell/preview_restart.hpp"
#include "corv/shell/studio_state.hpp"
#include "corv/shell/shell_text.hpp"

namespace corv::shell {

// Long edges 1280, 1920, 2560 and 3840 stay, others become 1920; a rate
// below 45 becomes 30, any other 60.
void apply_output_settings(AppSession& session, std::optional<std::uint32_t> long_edge,
                           std::optional<std::uint32_t> fps, std::optional<bool> high_quality);


// What the stream captures, from the live studio set-up, with the output
// name "live.mp4".
[[nodiscard]] std::expected<capture::RecordingRequest, std::string> build_stream_request(AppSession& session);

// Ends the running live camera bubble, if any.
void finish_live_bubble();
// Moves the running live camera bubble to a display, if one runs.
void move_live_bubble_to_display(std::uint32_t display_id);


// A display's camera bubble (its display id set).
[[nodiscard]] project::PresetBubble load_camera_bubble(const desktop::AppPaths& paths, std::uint32_t display_id);
// Refuses a position that is not finite.
[[nodiscard]] std::expected<void, std::string> store_camera_bubble(const desktop::AppPaths& paths,
                                                                   const project::PresetBubble& bubble);
// The shape looks of a display, in the order of the shape settings.
[[nodiscard]] std::vector<NamedShapeLook> load_shape_settings(const desktop::AppPaths& paths, std::uint32_t display_id);
// Refuses a shape it does not know; the look is held within its ranges.
[[nodiscard]] std::expected<void, std::string> apply_preset_shape_look(const desktop::AppPaths& paths,
                                                                       std::uint32_t display_id,
                                                                       std::string_view shape,
                                                                       const project::ShapeLook& look);
// The user's names of displays, "display:{id}" to the name.
[[nodiscard]] std::map<std::string, std::string> load_display_names(const desktop::AppPaths& paths);
[[nodiscard]] std::expected<void, std::string> apply_preset_display_names(
    const desktop::AppPaths& paths, const std::map<std::string, std::string>& names);

}  // namespace corv::shell
