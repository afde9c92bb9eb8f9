#pragma once
// Recording a take: one video file of the studio picture in the library
// folder, made on a thread of its own and registered in the library when it
// stops. The answers of the take commands are success texts: "recording",
// "already recording", "stopped" (also for a start that a stop overtook) and
// "idle" (nothing was recording).
//
// A start blocks its caller until the back end reports that the take runs,
// for at most 20 seconds; a stop blocks until the take is registered.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "corv/session/app_session.hpp"

namespace corv::shell {

// "hevc" in any case, exactly: the take is then a ".mov", else an ".mp4".
[[nodiscard]] bool is_hevc(std::string_view codec);

// The page's command: applies the output settings to the live studio, then
// starts a take (with a layout for this take only, when one is given).
[[nodiscard]] std::expected<std::string, std::string> start_recording(AppSession& session,
                                                                     const std::optional<std::string>& layout,
                                                                     std::optional<std::uint32_t> long_edge,
                                                                     std::optional<std::uint32_t> fps,
                                                                     std::optional<bool> high_quality);

// Checks the recording folder and refuses while a stream runs, marks the
// studio recording, builds the request of "take-{unix ms}.mp4" (".mov" for
// hevc) and starts the thread. A start that fails after marking the studio
// ends the live bubble, clears the mark and restarts the preview; it leaves
// no thread and no take file of its own behind.
[[nodiscard]] std::expected<std::string, std::string> start_take_recording(AppSession& session,
                                                                          std::optional<std::string_view> layout);

// Stops, joins and registers the running take, then restarts the preview.
[[nodiscard]] std::expected<std::string, std::string> stop_recording(AppSession& session);

// The record shortcut: stops a take that records, else starts one; refused
// while a project session runs.
[[nodiscard]] std::expected<std::string, std::string> toggle_quick_capture(AppSession& session);

}  // namespace corv::shell
