#pragma once
// A take's motion turned into ffmpeg filter text for one span [start, end) of
// the source: camera zoom and pan (zoompan), panels, titles and the moving
// bubble (geq), transitions (fade or a geq dip), and speed ramps (setpts for
// the picture, an atrim/atempo/concat graph for the sound). All animation is
// written in ffmpeg's expression language; times are seconds from the span
// start. Nothing here fails: what does not apply is left out, and an empty
// result is none.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corv/project/clicks.hpp"
#include "corv/project/motion_spec.hpp"

namespace corv::project {

// Whether the enabled instance's window (with its hold) touches [start, end).
[[nodiscard]] bool motion_instance_overlaps(const MotionInstance& instance, std::uint64_t start_ms,
                                            std::uint64_t end_ms);

// Camera zoom and pan, then panels and the moving bubble, joined by ",".
[[nodiscard]] std::optional<std::string> motion_picture_chain(std::uint32_t width, std::uint32_t height,
                                                              std::span<const ClickEvent> clicks,
                                                              const MotionSpec& spec, std::uint64_t start_ms,
                                                              std::uint64_t end_ms, double fps);

// The transitions that touch the span, joined by ",".
[[nodiscard]] std::optional<std::string> motion_transition_chain(const MotionSpec& spec, std::uint64_t start_ms,
                                                                 std::uint64_t end_ms);

// One re-timed stretch of the span, in seconds from its start.
struct SpeedPiece {
  double start = 0;
  double end = 0;
  double rate = 1;  // 0.25..4; below 1 slows down

  friend bool operator==(const SpeedPiece&, const SpeedPiece&) = default;
};

// The stretches the speed ramps touching the span re-time, sorted.
[[nodiscard]] std::vector<SpeedPiece> speed_ramp_pieces(const MotionSpec& spec, std::uint64_t start_ms,
                                                        std::uint64_t end_ms);

// One "setpts" filter for the pieces, or none without pieces.
[[nodiscard]] std::optional<std::string> speed_ramp_setpts_for(std::span<const SpeedPiece> pieces);
[[nodiscard]] std::optional<std::string> speed_ramp_setpts(const MotionSpec& spec, std::uint64_t start_ms,
                                                           std::uint64_t end_ms);

// A whole audio graph reading `input` and ending in "[aout]", or none.
[[nodiscard]] std::optional<std::string> speed_ramp_audio_graph_for(std::span<const SpeedPiece> pieces,
                                                                    std::string_view input);
[[nodiscard]] std::optional<std::string> speed_ramp_audio_graph(const MotionSpec& spec, std::uint64_t start_ms,
                                                                std::uint64_t end_ms, std::string_view input);

// The audio graph of a clip, reading "[0:a]".
[[nodiscard]] std::optional<std::string> motion_audio_graph(const MotionSpec& spec, std::uint64_t start_ms,
                                                            std::uint64_t end_ms);

// The whole video chain of a clip: picture and transitions (for a frame of at
// least 2 by 2), then the speed ramp's setpts.
[[nodiscard]] std::optional<std::string> motion_video_filter(std::uint32_t width, std::uint32_t height,
                                                             std::span<const ClickEvent> clicks,
                                                             const MotionSpec& spec, std::uint64_t start_ms,
                                                             std::uint64_t end_ms, double fps);

}  // namespace corv::project
