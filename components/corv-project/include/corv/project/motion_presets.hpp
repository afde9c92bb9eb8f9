#pragma once
// The eight motion presets, the names users give presets and output formats,
// and the synchronisation that keeps a motion document in step with the
// take's click events: click zooms are mirrored as "click-zoom" instances,
// other instances follow their marker's time, beats and cues are rebuilt.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corv/project/clicks.hpp"
#include "corv/project/motion_spec.hpp"

namespace corv::project {

struct MotionPreset {
  std::string key;
  std::string class_name;  // "camera", "panel" or "headline"
  std::string label;
  MotionParams params;     // what a new instance starts with
};

// click-zoom, pan, bubble-move, lower-third, callout, headline, speed-ramp,
// transition, in this order.
[[nodiscard]] std::vector<MotionPreset> motion_presets();

// A preset by key or alias ("zoom", "speed", "bubble", "lowerthird"...),
// read after trimming, lower-casing ASCII letters and turning "_" into "-".
[[nodiscard]] std::expected<MotionPreset, std::string> parse_motion_preset(std::string_view name);

// "16:9" (also empty, "landscape", "16x9"), "9:16" ("portrait") or "1:1" ("square").
[[nodiscard]] std::expected<std::string, std::string> parse_motion_format(std::string_view format);

// Brings the document in step with the clicks; running it twice changes nothing more.
void sync_motion_with_clicks(MotionSpec& spec, std::span<const ClickEvent> clicks);

// The default document in step with the clicks; writes nothing.
[[nodiscard]] MotionSpec motion_spec_from_clicks(std::span<const ClickEvent> clicks);

// The document at the path (or a fresh one when it cannot be read), in step
// with the clicks and saved back there.
[[nodiscard]] std::expected<MotionSpec, std::string> load_or_build_motion_spec(const std::filesystem::path& path,
                                                                               std::span<const ClickEvent> clicks);

// Applies a preset at the click whose id is the marker: a click zoom goes on
// the click itself, any other preset adds or re-enables an instance. Nothing
// is saved; on failure clicks and spec stay as they were.
[[nodiscard]] std::expected<void, std::string> apply_motion_preset(std::vector<ClickEvent>& clicks, MotionSpec& spec,
                                                                   std::string_view preset, std::string_view marker);

// The preset a beat at that marker shows: a click zoom first, else the
// shortest key among the enabled instances anchored there; "none" without one.
[[nodiscard]] std::string leading_preset_at_marker(const MotionSpec& spec, std::string_view marker);

}  // namespace corv::project
