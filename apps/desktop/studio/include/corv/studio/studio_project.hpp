#pragma once
// The studio's editing of the open project: its timeline ("timeline.json" in
// the project folder), the zooms of its clicks, its camera-bubble segments, a
// poster still of one segment, the size of its screen picture, its motion
// document ("motion.json") with review frames, and the camera-bubble mix.
//
// The open-project slot of the session is locked only while its folder is
// copied; files are read and written after that without a lock, so two
// changes of one project at once leave the later write. A command that fails
// writes nothing before its save step.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/motion_review.hpp"
#include "corv/project/motion_spec.hpp"
#include "corv/project/regions.hpp"
#include "corv/project/timeline.hpp"

namespace corv::shell {

class AppSession;

struct OpenProject {
  std::filesystem::path folder;
  project::Timeline timeline;
};

// The open project's folder and timeline; "no project is open" without one.
[[nodiscard]] std::expected<OpenProject, std::string> open_project_access(AppSession& session);

// The screen track (kind "screen" or "display") and the camera track of a
// timeline that keeps them apart, or the sentence that a bubble needs them.
[[nodiscard]] std::expected<std::pair<project::TimelineTrack, project::TimelineTrack>, std::string> bubble_edit_error(
    std::span<const project::TimelineTrack> tracks);

// Saves the timeline and answers its bubble segments.
[[nodiscard]] std::expected<json::Value, std::string> save_project_timeline(const std::filesystem::path& folder,
                                                                            const project::Timeline& timeline);

// Gives a timeline without segments its first one, from the bubble stored in
// the data folder for the screen track's display (with the project's camera
// region over it). Reports nothing: a timeline that cannot carry a bubble, or
// a bubble that cannot become a segment, stays as it is.
void seed_timeline_bubble(const std::filesystem::path& data_folder, const std::filesystem::path& folder,
                          project::Timeline& timeline);

// Saves the timeline, brings "motion.json" in step with its clicks and
// answers the clicks as the page shows them.
[[nodiscard]] std::expected<json::Value, std::string> refresh_project_motion(const std::filesystem::path& folder,
                                                                             const project::Timeline& timeline);

// ---------------------------------------------------------------- zooms

// The open project's timeline; none when no project is open or its file
// cannot be read.
[[nodiscard]] std::optional<project::Timeline> studio_timeline(AppSession& session);
[[nodiscard]] std::expected<json::Value, std::string> studio_set_zoom(AppSession& session,
                                                                      const std::vector<std::string>& ids,
                                                                      bool enabled);
[[nodiscard]] std::expected<json::Value, std::string> studio_zoom_kind(AppSession& session, const std::string& kind);
[[nodiscard]] std::expected<json::Value, std::string> studio_suggest_zooms(AppSession& session,
                                                                           const std::string& preset);
[[nodiscard]] std::expected<json::Value, std::string> studio_set_zoom_length(AppSession& session,
                                                                             const std::string& id,
                                                                             std::uint64_t duration_ms,
                                                                             const std::string& easing);
[[nodiscard]] std::expected<json::Value, std::string> studio_set_selection_zoom_length(
    AppSession& session, const std::vector<std::string>& ids, std::uint64_t duration_ms, const std::string& easing);

// ---------------------------------------------------------------- bubbles and layout

[[nodiscard]] std::expected<json::Value, std::string> studio_set_bubble(AppSession& session, const std::string& id,
                                                                        double x, double y, double size,
                                                                        const std::string& shape);
[[nodiscard]] std::expected<json::Value, std::string> studio_seed_bubble(AppSession& session);
[[nodiscard]] std::expected<json::Value, std::string> studio_apply_bubble(AppSession& session, const std::string& id);
[[nodiscard]] std::expected<json::Value, std::string> studio_reset_bubble(AppSession& session, const std::string& id);
// {"bubbles": the segments, "created": the new segment's id}
[[nodiscard]] std::expected<json::Value, std::string> studio_split_bubble(AppSession& session, const std::string& id);
// The JPEG still of the screen at the segment's start, in base64; the file
// stays as "posters/{slug}-{start_ms}.jpg" in the project folder.
[[nodiscard]] std::expected<std::string, std::string> studio_span_poster(AppSession& session, const std::string& id);
// {"height", "width"} of the screen track's picture.
[[nodiscard]] std::expected<json::Value, std::string> studio_screen_frame(AppSession& session);

// The open project's layout and regions from its "project.json"; none when no
// project is open.
struct ProjectLayoutAnswer {
  std::string layout;
  std::vector<project::PlacedRegion> regions;
};
constexpr auto describe(std::type_identity<ProjectLayoutAnswer>) {
  using namespace corv::json;
  using L = ProjectLayoutAnswer;
  return record<L>("ProjectLayout", required("layout", &L::layout), required("regions", &L::regions));
}
[[nodiscard]] std::expected<std::optional<ProjectLayoutAnswer>, std::string> open_project_layout(AppSession& session);

// ---------------------------------------------------------------- motion and mix

[[nodiscard]] std::expected<project::MotionSpec, std::string> studio_motion_spec(AppSession& session);
[[nodiscard]] std::expected<json::Value, std::string> studio_motion_apply(AppSession& session,
                                                                          const std::string& preset,
                                                                          const std::string& id);
[[nodiscard]] std::expected<std::vector<project::MotionFrame>, std::string> studio_motion_contact(
    AppSession& session, const std::string& format, std::uint32_t width, std::uint32_t height);
// Renders "bubble-mix.mp4" in the project folder and answers its path.
[[nodiscard]] std::expected<std::string, std::string> studio_export_mix(AppSession& session);

// ---------------------------------------------------------------- names and tracks

// Appends `text` with every character that is not an ASCII letter or digit
// replaced by one "-": as many characters come out as went in, and nothing is
// trimmed or merged, so the name stays recognisable and safe as a file name.
void slugify(std::string_view text, std::string& out);

// The paths of the tracks whose kind is exactly "microphone". The views point
// into `tracks`.
[[nodiscard]] std::vector<std::string_view> microphone_track_paths(std::span<const project::TimelineTrack> tracks);

}  // namespace corv::shell
