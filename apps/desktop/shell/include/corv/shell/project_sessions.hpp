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
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/regions.hpp"
#include "corv/project/timeline.hpp"
#include "corv/shell/app_session.hpp"
#include "corv/shell/arg_records.hpp"
#include "corv/shell/result_records.hpp"

namespace corv::shell {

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
[[nodiscard]] std::expected<void, std::string> set_session_layout(AppSession& session, const std::string& layout);

// Takes the host's face still again and answers the people.
[[nodiscard]] std::expected<std::vector<PersonRow>, std::string> refresh_session_face(AppSession& session);

// The project's name: the purpose's first line trimmed; "Session" for an
// empty purpose.
[[nodiscard]] std::string session_project_name(std::string_view purpose);

}  // namespace corv::shell
