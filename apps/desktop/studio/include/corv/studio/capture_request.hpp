#pragma once
// The capture request of a take or a live stream, completed from everything
// the studio knows at the moment it starts: the live picture, the catalog's
// displays and current project, the source listing, the display's camera
// bubble and the open project session. The camera bubble is placed into a
// pip picture without regions and the capture's live bubble started. The
// picture as captured is stored in "studio-live.json".

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corv/capture/request.hpp"
#include "corv/session/app_session.hpp"

namespace corv::shell {

// `layout`, when given and not blank, applies to this capture only (the
// studio keeps its own). Fails with the request builder's sentence ("unknown
// layout: ", "unknown scene: ") or the live bubble's error; a damaged catalog
// or a failed listing only leaves the display to the fallbacks. A live bubble
// it started keeps running for the caller to end.
[[nodiscard]] std::expected<capture::RecordingRequest, std::string> build_capture_request(
    AppSession& session, const std::filesystem::path& output, std::optional<std::string_view> layout);

}  // namespace corv::shell
