#pragma once
// The edit of one take: its tracks, graphics, transcript, kept clips, layout
// changes, click events and camera-bubble segments, and its file
// "timeline.json". Reading and writing never check values; the clip rules and
// the editing subsystems do.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/bubbles.hpp"
#include "corv/project/clicks.hpp"
#include "corv/project/project_error.hpp"
#include "corv/project/transcript.hpp"

namespace corv::project {

inline constexpr std::string_view kTimelineFile = "timeline.json";

// The layout a stored document takes when it names none.
[[nodiscard]] inline std::string default_layout_name() { return "pip"; }

struct TimelineTrack {
  std::string id;
  std::string label;
  std::string kind;  // "video", "camera", "display", "microphone", "audio", "input" ... compared exactly
  std::string path;  // may be empty

  friend bool operator==(const TimelineTrack&, const TimelineTrack&) = default;
};

constexpr auto describe(std::type_identity<TimelineTrack>) {
  using namespace corv::json;
  return record<TimelineTrack>("TimelineTrack", required("id", &TimelineTrack::id),
                               required("label", &TimelineTrack::label), required("kind", &TimelineTrack::kind),
                               required("path", &TimelineTrack::path));
}

struct TimelineClip {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;

  friend bool operator==(const TimelineClip&, const TimelineClip&) = default;
};

constexpr auto describe(std::type_identity<TimelineClip>) {
  using namespace corv::json;
  return record<TimelineClip>("TimelineClip", required("id", &TimelineClip::id),
                              required("start_ms", &TimelineClip::start_ms), required("end_ms", &TimelineClip::end_ms));
}

struct TimelineGraphic {
  std::string id;
  std::string kind;  // "opener", "lower_third", "end_card"
  std::uint64_t start_ms = 0;
  std::uint64_t duration_ms = 0;
  // Kept in ascending byte order of the keys; a key read twice keeps its later value.
  std::map<std::string, std::string> bindings;

  friend bool operator==(const TimelineGraphic&, const TimelineGraphic&) = default;
};

constexpr auto describe(std::type_identity<TimelineGraphic>) {
  using namespace corv::json;
  return record<TimelineGraphic>("TimelineGraphic", required("id", &TimelineGraphic::id),
                                 required("kind", &TimelineGraphic::kind),
                                 required("start_ms", &TimelineGraphic::start_ms),
                                 required("duration_ms", &TimelineGraphic::duration_ms),
                                 required("bindings", &TimelineGraphic::bindings));
}

struct LayoutChange {
  std::uint64_t at_ms = 0;  // for a project session: since the project's started_unix_ms
  std::string layout;       // as the caller named it; not checked

  friend bool operator==(const LayoutChange&, const LayoutChange&) = default;
};

constexpr auto describe(std::type_identity<LayoutChange>) {
  using namespace corv::json;
  return record<LayoutChange>("LayoutChange", required("at_ms", &LayoutChange::at_ms),
                              required("layout", &LayoutChange::layout));
}

struct Timeline {
  std::vector<TimelineTrack> tracks;
  std::vector<TimelineGraphic> graphics;
  std::uint64_t duration_ms = 0;
  TranscriptStatus transcript = no_local_transcriber();
  std::uint64_t trim_start_ms = 0;
  std::uint64_t trim_end_ms = 0;     // 0 stands for the end of the take
  std::vector<TimelineClip> clips;   // empty stands for the trimmed range as one clip
  std::string layout = default_layout_name();
  std::vector<LayoutChange> layout_changes;
  std::vector<ClickEvent> events;
  std::vector<BubbleSegment> bubbles;

  friend bool operator==(const Timeline&, const Timeline&) = default;
};

constexpr auto describe(std::type_identity<Timeline>) {
  using namespace corv::json;
  return record<Timeline>("Timeline", required("tracks", &Timeline::tracks), required("graphics", &Timeline::graphics),
                          required("duration_ms", &Timeline::duration_ms), field("transcript", &Timeline::transcript),
                          field("trim_start_ms", &Timeline::trim_start_ms),
                          field("trim_end_ms", &Timeline::trim_end_ms), field("clips", &Timeline::clips),
                          field("layout", &Timeline::layout), field("layout_changes", &Timeline::layout_changes),
                          field("events", &Timeline::events), field("bubbles", &Timeline::bubbles));
}

// "timeline.json" of a take folder; a missing file is an `Io` error, never a
// default timeline.
[[nodiscard]] std::expected<Timeline, ProjectError> load_timeline(const std::filesystem::path& folder);
[[nodiscard]] std::expected<void, ProjectError> save_timeline(const std::filesystem::path& folder,
                                                              const Timeline& timeline);

}  // namespace corv::project

// Compiled once, in timeline.cpp.
CORV_JSON_EXTERN(corv::project::TimelineTrack);
CORV_JSON_EXTERN(corv::project::TimelineClip);
CORV_JSON_EXTERN(corv::project::TimelineGraphic);
CORV_JSON_EXTERN(corv::project::LayoutChange);
CORV_JSON_EXTERN(corv::project::Timeline);
