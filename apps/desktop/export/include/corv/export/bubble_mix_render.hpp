#pragma once
// The camera-bubble mix of a take recorded as separate tracks: the camera
// drawn over the screen as the bubble segments say, the take's motion drawn
// over the whole take, and the microphones mixed into the sound, rendered to
// one new file. The recorded tracks are never touched.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "corv/project/bubbles.hpp"
#include "corv/project/clicks.hpp"
#include "corv/project/motion_spec.hpp"

namespace corv::desktop {

// The graph and the two labels to map of one mix, before anything runs.
struct BubbleMixGraph {
  std::string graph;
  std::string video_label;
  std::string audio_label;
};

// Builds the mix graph for a screen of the given size; `screen_has_audio` is
// asked only when the motion re-times the sound and there are no microphones.
// A length of 0 spans the whole take, however long.
[[nodiscard]] std::expected<BubbleMixGraph, std::string> bubble_mix_graph(
    std::span<const project::BubbleSegment> segments, std::span<const project::ClickEvent> clicks,
    const project::MotionSpec& spec, std::uint64_t length_ms, std::uint32_t width, std::uint32_t height, double fps,
    std::uint32_t microphones, const std::function<bool()>& screen_has_audio);

// Renders the mix into the output with `ffmpeg`, the program resolved at
// start-up, and gives it its own, default, motion document (its motion is
// drawn in), which goes into place with it.
[[nodiscard]] std::expected<void, std::string> render_bubble_mix(
    const std::filesystem::path& screen, const std::filesystem::path& camera,
    std::span<const std::filesystem::path> microphones, std::span<const project::BubbleSegment> segments,
    std::span<const project::ClickEvent> clicks, const project::MotionSpec& spec, std::uint64_t length_ms,
    const std::filesystem::path& output, const std::string& ffmpeg);

}  // namespace corv::desktop
