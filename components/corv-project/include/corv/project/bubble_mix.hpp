#pragma once
// The ffmpeg filter texts that draw a take's camera bubble into a mix of its
// separate recordings. Inputs of that ffmpeg run: 0 the screen recording, 1
// the camera recording, 2 and up the audio tracks. The video graph ends in
// "[vout]", the audio graph (when there is one) in "[aout]".
//
// Every value in these texts is a number computed here: no text of a take's
// segments (a shape name included) is ever copied into a graph. Only the
// optional screen chain, which the renderer builds itself, goes in as given.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corv/project/bubbles.hpp"
#include "corv/project/regions.hpp"

namespace corv::project {

// The rectangle a segment's bubble takes on a screen of that pixel size.
[[nodiscard]] PlacedRegion segment_bubble_rect(const BubbleSegment& segment, std::uint32_t width,
                                               std::uint32_t height);

// The chain that turns the camera picture into one segment's bubble: mirror,
// framing (zoom and pan), shape mask and border.
[[nodiscard]] std::string bubble_camera_chain(const BubbleSegment& segment, std::uint32_t width,
                                              std::uint32_t height);

// The video graph: each segment's bubble over the screen during its own time
// window (a hidden one never). Fails without segments ("there is no bubble
// segment on this timeline"), for a screen under 2 pixels ("could not read the
// screen size") and for segments that overlap in time ("bubble segments
// overlap"; touching is fine), in that order.
[[nodiscard]] std::expected<std::string, std::string> bubble_overlay_graph(std::span<const BubbleSegment> segments,
                                                                           std::uint32_t width,
                                                                           std::uint32_t height);

// The same, with an optional chain run on the screen picture first.
[[nodiscard]] std::expected<std::string, std::string> bubble_mix_filter_graph(
    std::span<const BubbleSegment> segments, std::uint32_t width, std::uint32_t height,
    std::optional<std::string_view> screen_chain);

struct MixAudio {
  std::string graph;  // empty when no mixing is needed
  std::string label;  // what to map as the audio output
};

// The audio of a mix with `inputs` audio tracks: none maps the screen's own
// audio when it has one, one maps that track, more are mixed with amix.
[[nodiscard]] MixAudio bubble_mix_audio_filter(std::uint32_t inputs);

// Refuses an output that would overwrite one of the recorded tracks ("the mix
// writes a new file. The recorded tracks stay."), also when it names the same
// file by another spelling, ".." or a link.
[[nodiscard]] std::expected<void, std::string> check_mix_output_path(std::span<const std::filesystem::path> tracks,
                                                                     const std::filesystem::path& output);

}  // namespace corv::project
