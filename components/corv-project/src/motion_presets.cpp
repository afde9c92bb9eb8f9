/*
 * Holds the eight motion presets and the parsers for preset names and output formats, and keeps a
 * motion spec in step with a take's clicks. sync_motion_with_clicks fills a missing version, seed
 * and formats, then rebuilds every click-zoom instance from the clicks that carry a zoom. It also
 * moves other instances to their marker's time and rebuilds beats and cues in click order.
 * apply_motion_preset and load_or_build_motion_spec change their inputs and then call it, so each
 * successful change ends with a synced spec.
 */
#include "corv/project/motion_presets.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "corv/base/text.hpp"
#include "corv/base/try.hpp"

namespace corv::project {

using text::ascii_lowercase;
using text::trim;
namespace {

constexpr std::string_view kClickZoom = "click-zoom";

// Builds enabled params in MotionParams field order; dy is 0 for every preset.
MotionParams params(std::string easing, std::uint64_t duration, std::uint64_t hold, float magnitude, float dx,
                    std::string shape, std::string text, float rate) {
  return MotionParams{magnitude, duration, hold, std::move(easing), true, dx, 0.0f, std::move(shape),
                      std::move(text), rate};
}

// A click's zoom magnitude may be an infinity read from a file; the document
// holds it at the float's limit so that it stays a JSON number.
float held(float v) {
  // NaN is mapped to 0 first, because clamp would return it unchanged.
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max());
}

// Requires click.zoom to be set. The id and marker both derive from the click id, while hold,
// offsets, shape and text stay at their defaults.
MotionInstance click_zoom_instance(const ClickEvent& click) {
  MotionInstance m;
  m.id = "click-zoom-" + click.id;
  m.preset = kClickZoom;
  m.class_name = "camera";
  m.at_ms = click.time_ms;
  m.marker_id = click.id;
  m.params.magnitude = held(click.zoom->magnitude);
  m.params.duration_ms = click.zoom->duration_ms;
  m.params.easing = click.zoom->easing;
  m.params.enabled = true;
  m.params.rate = 1.0f;
  return m;
}

}  // namespace

// Returns a fresh table on each call, in a fixed order that the tests index by position.
// speed-ramp is the only preset with a rate other than 1, and headline the only one with text.
std::vector<MotionPreset> motion_presets() {
  return {
      {"click-zoom", "camera", "Click zoom", params("ease-in-out", 800, 0, 1.0f, 0.0f, "", "", 1.0f)},
      {"pan", "camera", "Pan", params("ease-in-out", 1200, 0, 0.0f, 0.08f, "", "", 1.0f)},
      {"bubble-move", "camera", "Bubble move", params("ease-in-out", 900, 0, 0.0f, 0.0f, "round", "", 1.0f)},
      {"lower-third", "panel", "Lower third", params("ease-out", 600, 2000, 1.0f, 0.0f, "", "", 1.0f)},
      {"callout", "panel", "Callout", params("ease-out", 500, 1200, 1.0f, 0.0f, "", "", 1.0f)},
      {"headline", "headline", "Headline", params("ease-out", 400, 1200, 1.0f, 0.0f, "", "Headline", 1.0f)},
      {"speed-ramp", "camera", "Speed ramp", params("ease-in-out", 1000, 0, 0.0f, 0.0f, "", "", 0.5f)},
      {"transition", "panel", "Transition", params("ease-out", 240, 0, 1.0f, 0.0f, "", "", 1.0f)},
  };
}

std::expected<MotionPreset, std::string> parse_motion_preset(std::string_view name) {
  // Trimming, lowercasing and turning underscores into dashes let "  Lower_Third " find
  // lower-third; spaces inside a name are not mapped, so "lower third" fails.
  std::string key = ascii_lowercase(trim(name));
  std::ranges::replace(key, '_', '-');
  // Aliases are checked after normalizing; for example, "zoom" and "clickzoom" both become
  // click-zoom.
  if (key == "zoom" || key == "clickzoom") key = "click-zoom";
  else if (key == "speed" || key == "speedramp") key = "speed-ramp";
  else if (key == "bubble" || key == "camera-bubble") key = "bubble-move";
  else if (key == "lowerthird") key = "lower-third";
  // The table is a temporary, so the match can be moved out of it.
  for (auto& preset : motion_presets())
    if (preset.key == key) return std::move(preset);
  return std::unexpected(
      std::string("preset is click-zoom, pan, bubble-move, lower-third, callout, headline, speed-ramp, or transition"));
}

std::expected<std::string, std::string> parse_motion_format(std::string_view format) {
  // Every x becomes a colon after lowercasing, so "1x1" and "9X16" read as ratios; blank input
  // trims to empty and means 16:9.
  std::string f = ascii_lowercase(trim(format));
  std::ranges::replace(f, 'x', ':');
  // Returns the canonical ratio string, which motion_review compares directly.
  if (f.empty() || f == "16:9" || f == "landscape") return "16:9";
  if (f == "9:16" || f == "portrait") return "9:16";
  if (f == "1:1" || f == "square") return "1:1";
  return std::unexpected(std::string("format is 16:9, 9:16, or 1:1"));
}

void sync_motion_with_clicks(MotionSpec& spec, std::span<const ClickEvent> clicks) {
  // A zero version or seed becomes 1, while nonzero values and nonempty formats are kept as given.
  if (spec.version == 0) spec.version = 1;
  if (spec.seed == 0) spec.seed = 1;
  if (spec.formats.empty()) spec.formats = default_motion_spec().formats;

  // Click-zoom instances are derived data: all are dropped, then rebuilt one per click with a zoom
  // and appended after the other instances in click order. Kind is not checked here, so a key
  // click that carries a zoom still gets one.
  std::erase_if(spec.instances, [](const MotionInstance& m) { return m.preset == kClickZoom; });
  for (const auto& click : clicks)
    if (click.zoom) spec.instances.push_back(click_zoom_instance(click));

  // Other instances follow their marker's current time; an instance whose marker is gone keeps its
  // at_ms.
  if (!clicks.empty()) {
    for (auto& m : spec.instances) {
      if (m.preset == kClickZoom) continue;
      auto it = std::ranges::find(clicks, m.marker_id, &ClickEvent::id);
      if (it != clicks.end()) m.at_ms = it->time_ms;
    }
  }

  // Beats and cues are rebuilt from scratch, so a second sync with the same clicks leaves the spec
  // unchanged.
  spec.beats.clear();
  spec.cues.clear();
  for (const auto& click : clicks) {
    auto lead = leading_preset_at_marker(spec, click.id);
    // The beat's preset and its last field both take the marker's lead preset. The cue copies the
    // beat's time and purpose, and purpose holds the click kind.
    spec.beats.push_back(MotionBeat{"beat-" + click.id, click.time_ms, click.kind, lead, "hold", lead});
  }
  for (const auto& beat : spec.beats) spec.cues.push_back(MotionCue{"cue-" + beat.id, beat.time_ms, beat.purpose});
}

MotionSpec motion_spec_from_clicks(std::span<const ClickEvent> clicks) {
  auto spec = default_motion_spec();
  sync_motion_with_clicks(spec, clicks);
  return spec;
}

std::expected<MotionSpec, std::string> load_or_build_motion_spec(const std::filesystem::path& path,
                                                                 std::span<const ClickEvent> clicks) {
  // Any load failure, such as a file that is not JSON, falls back to the default spec, so a
  // damaged document is replaced rather than reported; only the save can fail.
  auto spec = load_motion_spec(path).value_or(default_motion_spec());
  sync_motion_with_clicks(spec, clicks);
  CORV_TRY(save_motion_spec(path, spec));
  return spec;
}

std::expected<void, std::string> apply_motion_preset(std::vector<ClickEvent>& clicks, MotionSpec& spec,
                                                     std::string_view preset, std::string_view marker) {
  // All checks run before any change, so a bad preset, a blank or unknown marker, or a zoom on a
  // key marker leaves clicks and spec untouched.
  auto chosen = CORV_TRY(parse_motion_preset(preset));
  auto m = trim(marker);
  if (m.empty()) return std::unexpected(std::string("name one marker"));
  auto click = std::ranges::find(clicks, m, &ClickEvent::id);
  if (click == clicks.end()) return std::unexpected("no marker " + std::string(m));

  // A click zoom is stored on the click itself; sync then turns it into an instance.
  if (chosen.key == kClickZoom) {
    if (click->kind == "key") return std::unexpected(std::string("a key marker cannot zoom"));
    // An existing zoom is kept. Otherwise one is made from the preset's params, with a magnitude
    // of at least 1, 800 ms when the duration is zero, and ease-in-out when no easing is set.
    if (!click->zoom) {
      const auto& p = chosen.params;
      click->zoom = ZoomEdit{p.magnitude > 1.0f ? p.magnitude : 1.0f, p.duration_ms != 0 ? p.duration_ms : 800,
                             p.easing.empty() ? "ease-in-out" : p.easing};
    }
    sync_motion_with_clicks(spec, clicks);
    return {};
  }

  // Reapplying a preset at the same marker reuses its instance, so edited params survive; only
  // enabled, time and class are reset.
  auto existing = std::ranges::find_if(spec.instances, [&](const MotionInstance& i) {
    return i.preset == chosen.key && i.marker_id == m;
  });
  if (existing != spec.instances.end()) {
    existing->params.enabled = true;
    existing->at_ms = click->time_ms;
    existing->class_name = chosen.class_name;
  } else {
    // A new instance gets the id key-marker, for example callout-m, with a copy of the preset's
    // params.
    spec.instances.push_back(MotionInstance{chosen.key + "-" + std::string(m), chosen.key, chosen.class_name,
                                            click->time_ms, std::string(m), chosen.params});
  }
  sync_motion_with_clicks(spec, clicks);
  return {};
}

// Among enabled instances at the marker, a click zoom wins at once. Otherwise the shortest preset
// name wins and the first listed keeps a tie: pan beats callout, and lower-third beats
// bubble-move, since both have 11 letters. Returns "none" when nothing enabled sits there.
std::string leading_preset_at_marker(const MotionSpec& spec, std::string_view marker) {
  const MotionInstance* shortest = nullptr;
  for (const auto& m : spec.instances) {
    if (m.marker_id != marker || !m.params.enabled) continue;
    if (m.preset == kClickZoom) return m.preset;
    if (!shortest || m.preset.size() < shortest->preset.size()) shortest = &m;
  }
  return shortest ? shortest->preset : "none";
}

}  // namespace corv::project
