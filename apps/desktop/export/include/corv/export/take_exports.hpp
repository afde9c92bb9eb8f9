#pragma once
// Exports of one take and the edits of its clips, zooms and motion that the
// page asks for directly. A take is named by the path of its media file; its
// edit lives beside it in "{stem}.timeline.json", its motion in
// "{stem}.motion.json", and its export is "{stem}-export.mp4".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corv/project/clicks.hpp"
#include "corv/project/motion_spec.hpp"
#include "corv/project/timeline.hpp"

namespace corv::desktop {

// "{stem}-export.mp4" beside the take.
[[nodiscard]] std::filesystem::path take_export_path(const std::filesystem::path& take);

// Renders the clips with the take's own click events (none without a
// readable sidecar), with `ffmpeg`. Publishing renders through this too.
[[nodiscard]] std::expected<void, std::string> render_take_edit(const std::filesystem::path& take,
                                                                std::span<const project::TimelineClip> clips,
                                                                const std::filesystem::path& output,
                                                                const std::string& ffmpeg);

// Renders the clips into the take's export and then keeps them as the take's
// edit (a failure of that last step is not reported); answers the export's path.
// `ffmpeg` (here and below) renders, and measures a take its own boxes and
// ffprobe cannot.
[[nodiscard]] std::expected<std::string, std::string> export_take(const std::string& path,
                                                                  const std::vector<project::TimelineClip>& clips,
                                                                  const std::string& ffmpeg);

// Renders the clip cuts of the take's editor document into its export; the
// editor's library folder names the open project for the editor's view.
[[nodiscard]] std::expected<std::string, std::string> export_editor(const std::filesystem::path& library_folder,
                                                                    const std::string& path,
                                                                    const std::string& ffmpeg);

// Keeps the clips as the take's edit and closes the take's edit recovery
// offer in the catalog (whose outcome is not reported).
[[nodiscard]] std::expected<void, std::string> save_take_clips(const std::filesystem::path& library_folder,
                                                               const std::string& path,
                                                               const std::vector<project::TimelineClip>& clips,
                                                               const std::string& ffmpeg);

// Gives one recorded click a zoom ("apply") or takes it off ("remove"), then
// brings an existing motion document in step; answers the take's events.
[[nodiscard]] std::expected<std::vector<project::ClickEvent>, std::string> edit_take_zoom(
    const std::string& path, std::string_view operation, const std::optional<std::string>& id,
    std::optional<std::uint64_t> time_ms, std::optional<float> magnitude, std::optional<std::uint64_t> duration_ms,
    const std::optional<std::string>& easing);

[[nodiscard]] std::expected<std::vector<project::ClickEvent>, std::string> apply_take_zoom(
    const std::string& path, const std::optional<std::string>& id, std::optional<std::uint64_t> time_ms,
    std::optional<float> magnitude, std::optional<std::uint64_t> duration_ms, const std::optional<std::string>& easing);

[[nodiscard]] std::expected<std::vector<project::ClickEvent>, std::string> remove_take_zoom(
    const std::string& path, const std::optional<std::string>& id, std::optional<std::uint64_t> time_ms);

// Brings the take's motion document in step with the events when it exists;
// a take without one still has none afterwards.
[[nodiscard]] std::expected<void, std::string> refresh_take_motion_file(const std::filesystem::path& take,
                                                                        std::span<const project::ClickEvent> events);

// The take's motion document in step with the events (and saved) when it has
// one; otherwise the motion an export would draw, saved nowhere.
[[nodiscard]] std::expected<project::MotionSpec, std::string> take_motion_spec_for(
    const std::filesystem::path& take, std::span<const project::ClickEvent> events);

// The take's motion for the page; a take needs a timeline sidecar.
[[nodiscard]] std::expected<project::MotionSpec, std::string> take_motion_spec(const std::string& path);

}  // namespace corv::desktop
