#pragma once
// Starting and stopping a live stream. A stream runs on a publisher thread
// and, once live, a watcher thread that tidies up after the publisher ends
// and tells the page through "stream-state"; the watchers are joined when the
// shell ends. On this platform the publisher
// never goes live: a start runs every check and then answers the publisher's
// unsupported error.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "corv/ipc/app_handle.hpp"
#include "corv/session/app_session.hpp"

namespace corv::shell {

// "started", or the first refusal or the publisher's (masked) error.
[[nodiscard]] std::expected<std::string, std::string> start_stream(AppHandle& app, AppSession& session,
                                                                   const std::string& url,
                                                                   std::optional<std::uint32_t> long_edge,
                                                                   std::optional<std::uint32_t> fps,
                                                                   std::optional<bool> high_quality);

// Empties the slot and stops its stream, if any; "stopped" in every case.
[[nodiscard]] std::expected<std::string, std::string> stop_stream(AppSession& session);

// Sets the stream's stop flag and, when the slot still holds this stream,
// ends the live bubble and empties the slot.
void end_stream_if_current(AppSession& session, const std::shared_ptr<StreamHandle>& stream);

// Stops the session's stream and waits for every stream watcher to end; the
// shell does it before the session and the application handle go.
void join_stream_watchers(AppSession& session);

}  // namespace corv::shell
