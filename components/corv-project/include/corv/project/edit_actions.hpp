#pragma once
// Edit actions: one JSON object naming an edit of a take and its arguments
// ({"action": "trim", "startMs": 0, "endMs": 4000}...), applied to the
// working state of the editor. They come from the page, from the plain-text
// instructions and from the AI suggestion alike.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "corv/base/json.hpp"
#include "corv/project/editor.hpp"

namespace corv::project {

// A time in an edit, in milliseconds: any JSON number, a negative one read
// as 0, a fraction cut toward zero, one too large for 64 bits as the largest.
struct EditTime {
  std::uint64_t ms = 0;
};

// Applies the action in place. On an error the two values may be partly
// changed; the caller then drops them and saves nothing.
[[nodiscard]] std::expected<void, std::string> apply_edit_action(Timeline& timeline, EditorDoc& doc,
                                                                 const json::Value& action);

// The note an export of the editor's cuts carries when the editor holds
// camera-bubble or caption changes that the export does not render; none
// when the editor and the stored timeline agree. Reads only.
[[nodiscard]] std::optional<std::string> editor_export_cuts(const std::filesystem::path& take,
                                                            std::uint64_t duration_ms);

}  // namespace corv::project

namespace corv::json {

template <>
struct Codec<project::EditTime> {
  [[nodiscard]] static Status read(const Value& v, project::EditTime& out);
};

}  // namespace corv::json
