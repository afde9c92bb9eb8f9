#pragma once
// What a live stream needs of the live studio: the output settings, the
// preview flags, the capture request built from the studio state, and the
// live camera bubble. Kept in one place so the stream code calls the
// studio's own operations as they grow.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "corv/desktop/studio_picture.hpp"
#include "corv/shell/app_session.hpp"

namespace corv::shell {

// Long edges 1280, 1920, 2560 and 3840 stay, others become 1920; a rate
// below 45 becomes 30, any other 60.
void apply_output_settings(AppSession& session, std::optional<std::uint32_t> long_edge,
                           std::optional<std::uint32_t> fps, std::optional<bool> high_quality);

// Takes the settings' default layout when its revision is new.
void sync_default_layout(AppSession& session);

void mark_preview_stopped(AppSession& session);
void restart_preview_now(AppSession& session);

// What the stream captures: the live studio set-up, checked.
[[nodiscard]] std::expected<desktop::StudioState, std::string> build_stream_request(AppSession& session);

// Ends the running live camera bubble, if any.
void finish_live_bubble();

}  // namespace corv::shell
