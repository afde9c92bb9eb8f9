#pragma once
// What the stream and studio-preset commands need of the live studio beyond
// the studio's own operations: the live camera bubble, and the saved display
// names a preset carries.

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

// Ends the running live camera bubble, if any.
void finish_live_bubble();
// Moves the running live camera bubble to a display, if one runs.
void move_live_bubble_to_display(std::uint32_t display_id);


// The user's names of displays, "display:{id}" to the name.
[[nodiscard]] std::map<std::string, std::string> load_display_names(const desktop::AppPaths& paths);
[[nodiscard]] std::expected<void, std::string> apply_preset_display_names(
    const desktop::AppPaths& paths, const std::map<std::string, std::string>& names);

}  // namespace corv::shell
