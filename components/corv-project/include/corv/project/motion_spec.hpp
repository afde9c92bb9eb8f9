#pragma once
// The motion document of a recording: the motion presets applied at its click
// markers (instances), the beats and cues derived from those markers, its
// output formats, a version and a seed. A take keeps one beside it
// ("{stem}.motion.json"); the open project keeps one as "motion.json".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"

namespace corv::project {

struct MotionParams {
  float magnitude = 0;
  std::uint64_t duration_ms = 0;  // the ramps: half before at_ms, half after the hold
  std::uint64_t hold_ms = 0;      // the full-strength plateau from at_ms
  std::string easing;
  bool enabled = false;
  float dx = 0;       // pan, as a fraction of the frame width
  float dy = 0;       // pan, as a fraction of the frame height
  std::string shape;  // of a bubble move; empty reads as "round"
  std::string text;   // of a headline; empty reads as "Headline"
  float rate = 0;     // of a speed ramp; a document without it reads 0, not 1

  friend bool operator==(const MotionParams&, const MotionParams&) = default;
};

constexpr auto describe(std::type_identity<MotionParams>) {
  using namespace corv::json;
  using P = MotionParams;
  return record<P>("MotionParams", required("magnitude", &P::magnitude), required("duration_ms", &P::duration_ms),
                   required("hold_ms", &P::hold_ms), required("easing", &P::easing),
                   required("enabled", &P::enabled), field("dx", &P::dx), field("dy", &P::dy),
                   field("shape", &P::shape), field("text", &P::text), field("rate", &P::rate));
}

struct MotionBeat {
  std::string id;
  std::uint64_t time_ms = 0;
  std::string purpose;
  std::string enter;
  std::string exit;
  std::string preset;

  friend bool operator==(const MotionBeat&, const MotionBeat&) = default;
};

constexpr auto describe(std::type_identity<MotionBeat>) {
  using namespace corv::json;
  using B = MotionBeat;
  return record<B>("MotionBeat", required("id", &B::id), required("time_ms", &B::time_ms),
                   required("purpose", &B::purpose), required("enter", &B::enter), required("exit", &B::exit),
                   required("preset", &B::preset));
}

struct MotionInstance {
  std::string id;
  std::string preset;
  std::string class_name;  // "camera", "panel" or "headline"; the key is "class"
  std::uint64_t at_ms = 0;
  std::string marker_id;
  MotionParams params;

  friend bool operator==(const MotionInstance&, const MotionInstance&) = default;
};

constexpr auto describe(std::type_identity<MotionInstance>) {
  using namespace corv::json;
  using I = MotionInstance;
  return record<I>("MotionInstance", required("id", &I::id), required("preset", &I::preset),
                   required("class", &I::class_name), required("at_ms", &I::at_ms),
                   required("marker_id", &I::marker_id), required("params", &I::params));
}

struct MotionCue {
  std::string id;
  std::uint64_t time_ms = 0;
  std::string kind;

  friend bool operator==(const MotionCue&, const MotionCue&) = default;
};

constexpr auto describe(std::type_identity<MotionCue>) {
  using namespace corv::json;
  return record<MotionCue>("MotionCue", required("id", &MotionCue::id), required("time_ms", &MotionCue::time_ms),
                           required("kind", &MotionCue::kind));
}

struct MotionSpec {
  std::uint32_t version = 0;
  std::uint64_t seed = 0;  // kept and written; nothing reads it
  std::vector<MotionBeat> beats;
  std::vector<MotionInstance> instances;
  std::vector<MotionCue> cues;
  std::vector<std::string> formats;

  friend bool operator==(const MotionSpec&, const MotionSpec&) = default;
};

constexpr auto describe(std::type_identity<MotionSpec>) {
  using namespace corv::json;
  using S = MotionSpec;
  return record<S>("MotionSpec", required("version", &S::version), required("seed", &S::seed),
                   required("beats", &S::beats), required("instances", &S::instances), required("cues", &S::cues),
                   required("formats", &S::formats));
}

// Version 1, seed 1, nothing anchored, the formats "16:9", "9:16", "1:1".
[[nodiscard]] MotionSpec default_motion_spec();

// The document stored at the path, or none when it is missing, cannot be read
// or is not a whole motion document. Nothing is written.
[[nodiscard]] std::optional<MotionSpec> load_motion_spec(const std::filesystem::path& path);

// Writes the document pretty, creating its folder first. A float that has no
// JSON number (an infinity, NaN) is held at the float's limit or 0 on the way
// out, so that what is saved always reads back. A file there that is no
// motion document is first kept as "NAME.damaged" (see `keep_if_damaged`).
// The error is the operating system's text.
[[nodiscard]] std::expected<void, std::string> save_motion_spec(const std::filesystem::path& path,
                                                                const MotionSpec& spec);

// All of `save_motion_spec` but the write: the folder made, a damaged
// document at the path kept, and the bytes to write there. For a document
// that goes into place by a rename of its own, with the render it
// describes.
[[nodiscard]] std::expected<std::string, std::string> prepare_motion_spec_save(const std::filesystem::path& path,
                                                                               const MotionSpec& spec);

// "{stem}.motion.json" beside the take ("take" as the stem when the path has
// no usable name). Touches no file.
[[nodiscard]] std::filesystem::path motion_file_path(const std::filesystem::path& take);

// Writes the default document as the take's motion document.
[[nodiscard]] std::expected<void, std::string> reset_motion_spec_file(const std::filesystem::path& take);

}  // namespace corv::project
