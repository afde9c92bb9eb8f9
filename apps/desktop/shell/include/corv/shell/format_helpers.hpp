#pragma once
// Small encoders and row builders of the shell: hexadecimal tokens, poster
// file names, and the rows that the project-session and preview commands
// make of other subsystems' lists.

#include <cstdint>
#include <functional>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/project/project.hpp"
#include "corv/project/timeline.hpp"
#include "corv/shell/result_records.hpp"
#include "corv/shell/shell_text.hpp"

namespace corv::shell {

// Appends two lower-case hexadecimal digits per byte ("0a" for 10).
void hex_encode(std::span<const std::uint8_t> bytes, std::string& out);

// Appends `text` with every character that is not an ASCII letter or digit
// replaced by one "-": as many characters come out as went in, and nothing is
// trimmed or merged, so the name stays recognisable and safe as a file name.
void slugify(std::string_view text, std::string& out);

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

// One candidate for a typed source reference.
struct SourceReference {
  std::string kind;  // "display" or "window"
  std::string label;
  std::uint32_t id = 0;

  friend bool operator==(const SourceReference&, const SourceReference&) = default;
};

// The label is the user's saved name trimmed, unless that is absent or blank;
// then the listed label unchanged.
[[nodiscard]] SourceReference source_reference_row(const ListedSource& source,
                                                   const std::optional<std::string>& saved_name);

// One candidate per listed source, in order. `saved_name(kind_text, id)` is
// the user's saved name of that source, if any.
template <std::ranges::input_range Sources, class Projection, class SavedName>
  requires SourceProjection<Projection, std::ranges::range_value_t<Sources>> &&
           std::is_invocable_r_v<std::optional<std::string>, SavedName&, std::string_view, std::uint32_t>
[[nodiscard]] std::vector<SourceReference> source_reference_rows(const Sources& sources, Projection as_listed,
                                                                  SavedName saved_name) {
  std::vector<SourceReference> out;
  for (const auto& s : sources) {
    ListedSource listed = as_listed(s);
    std::string kind = source_kind_text(listed);
    std::optional<std::string> saved = saved_name(std::string_view(kind), listed.id);
    out.push_back(source_reference_row(listed, saved));
  }
  return out;
}

}  // namespace corv::shell
