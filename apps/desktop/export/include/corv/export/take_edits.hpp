#pragma once
// Work on one take's timeline sidecar that the page asks for directly: its
// transcription, and reading and replacing its click events.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/clicks.hpp"
#include "corv/project/transcript.hpp"
#include "corv/project/transcription.hpp"

namespace corv::desktop {

// Transcribes the take locally with the transcribers of `setup` and stores the
// status in its timeline sidecar. Every problem of the transcription is an
// "unavailable" status; only a take not on disk or a sidecar that cannot be
// written is an error.
[[nodiscard]] std::expected<project::TranscriptStatus, std::string> transcribe_take(
    const std::string& path, const project::TranscriberSetup& setup, const std::string& ffmpeg);

// The take's recorded click events; none without a readable sidecar.
[[nodiscard]] std::expected<std::vector<project::ClickEvent>, std::string> take_click_events(const std::string& path);

// Replaces the take's click events with the page's list, read before the take
// is looked at, and brings an existing motion document in step; answers the
// events as stored.
[[nodiscard]] std::expected<std::vector<project::ClickEvent>, std::string> save_take_events(const std::string& path,
                                                                                           const json::Value& events);

}  // namespace corv::desktop
