#pragma once
// The capture request of a take (or a stream): gathered from the live studio
// state, the studio catalog, the storage settings, the source listing, the
// camera bubble and the open project, with the take's live camera bubble
// started on the way and the studio picture stored as it was captured.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corv/capture/request.hpp"
#include "corv/shell/app_session.hpp"

namespace corv::shell {

// A layout given here (not blank) applies to this capture only. Fails with
// "unknown layout: ", "unknown scene: " or the live bubble's error; a live
// bubble it started keeps running for the caller to end.
[[nodiscard]] std::expected<capture::RecordingRequest, std::string> build_capture_request(
    AppSession& session, const std::filesystem::path& output, std::optional<std::string_view> layout);

}  // namespace corv::shell
