#pragma once
// Project sessions: one project recorded with every chosen source on a track
// of its own, in a session folder "session-{unix ms}" of the library folder.
// The start checks the request, prepares the folder and the camera bubble,
// asks the back end to capture and writes the project document; the stop
// gives the folder its first cut (timeline, transcript status, camera
// region, the host's face still). The folder stays the open project after
// the stop, and the people, layout and face commands work on it.
//
// A start and a stop exclude each other through the session gate, which is
// taken before the live-stream slot; a failed start lets go of the slot
// before its clean-up restarts the preview, and keeps other starts out with
// the gate until the clean-up is done.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/capture/layout.hpp"
#include "corv/project/project.hpp"
#include "corv/project/regions.hpp"
#include "corv/project/timeline.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/arg_records.hpp"
#include "corv/studio/result_records.hpp"

namespace corv::shell {

// Reads a face picture's bytes; none when it may not or cannot be read.
using FaceReader = std::function<std::optional<std::string>(const std::string& face_path)>;

// One row per person, in order, the face picture that `read_face` gives in
// base64; a picture it does not give leaves `face_jpeg` empty for that
// person alone.
[[nodiscard]] std::vector<PersonRow> session_people_rows(std::span<const project::Person> people,
                                                         const FaceReader& read_face);

// One source of a project session being started.
struct SessionSource {
  std::string id;  // the kind, "-" and the camera index, else the display id, else 0
  std::string kind;
  std::string label;
  std::optional<std::uint32_t> camera_index;
  std::optional<std::uint32_t> display_id;

  friend bool operator==(const SessionSource&, const SessionSource&) = default;
};

[[nodiscard]] SessionSource session_source_row(std::string kind, std::string label,
                                               std::optional<std::uint32_t> display_id,
                                               std::optional<std::uint32_t> camera_index);

// The session's sources, one per chosen source, in order. A chosen source has
// `kind`, `label`, `display_id` and `camera_index`.
template <std::ranges::input_range Chosen>
[[nodiscard]] std::vector<SessionSource> chosen_source_rows(const Chosen& chosen) {
  std::vector<SessionSource> out;
  for (const auto& c : chosen) out.push_back(session_source_row(c.kind, c.label, c.display_id, c.camera_index));
  return out;
}

// A recorded session track {source_id, label, kind, path} becomes the take's
// timeline track {id = source_id, label, kind, path}; nothing is dropped.
template <std::ranges::input_range SessionTracks>
[[nodiscard]] std::vector<project::TimelineTrack> timeline_tracks_from_session(const SessionTracks& tracks) {
  std::vector<project::TimelineTrack> out;
  for (const auto& t : tracks) out.push_back(project::TimelineTrack{t.source_id, t.label, t.kind, t.path});
  return out;
}

struct SessionStartRequest {
  std::string purpose;
  std::string host;
  std::string role;
  std::vector<ChosenSource> sources;
  std::optional<std::string> category_id;
  std::optional<std::string> layout;
  std::optional<std::vector<project::PlacedRegion>> regions;
  std::optional<std::uint32_t> camera_b_index;
};

// The refusals, in the order they are checked: "choose a category before
// recording a project", "choose at least one source", "Stop the live stream
// before recording a project.", "Stop Quick capture before recording a
// project.", "A project recording is already running.", the recording
// folder's, "unknown layout: {text}"; then the back end's error (after the
// clean-up) and the project file's.
[[nodiscard]] std::expected<void, std::string> start_iso_session(AppSession& session,
                                                                 const SessionStartRequest& request);

// "no session is recording" without one; else the session's timeline.
[[nodiscard]] std::expected<project::Timeline, std::string> stop_iso_session(AppSession& session);

// The open project's people with their face pictures; empty without one.
[[nodiscard]] std::expected<std::vector<PersonRow>, std::string> session_people(AppSession& session);

// Records a change to a known layout at the current moment of the open
// project ("no project session is open" without one).
[[nodiscard]] std::expected<void, std::string> set_session_layout(AppSession& session,
                                                                  const capture::LayoutText& layout);

// Takes the host's face still again and answers the people.
[[nodiscard]] std::expected<std::vector<PersonRow>, std::string> refresh_session_face(AppSession& session);

// The project's name: the purpose's first line trimmed; "Session" for an
// empty purpose.
[[nodiscard]] std::string session_project_name(std::string_view purpose);

}  // namespace corv::shell
