#pragma once
// From the studio picture to the capture request of a take, a stream or the
// live preview, and the shared rules that complete it: the layout choice,
// the display choice and the open project's audio mix and cameras.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/capture/request.hpp"
#include "corv/settings/studio_picture.hpp"

namespace corv::desktop {

// A display or window id that names one: given and not 0.
inline bool id_counts(std::optional<std::uint32_t> id) { return id.has_value() && *id != 0; }

struct LayoutChoice {
  capture::LayoutText layout;                  // the layout the request reads
  std::optional<capture::SceneKind> scene;     // the scene a chosen layout implies
  bool default_used = true;                    // no layout was given for this capture
};

// A given layout that is not blank must be known ("unknown layout: " and the
// trimmed text) and wins over the default with its implied scene.
[[nodiscard]] std::expected<LayoutChoice, std::string> request_layout_choice(
    const capture::LayoutText& default_layout, std::optional<std::string_view> layout);

// The request for `output` from the picture; a layout given here replaces the
// picture's layout and scene, and then the picture's regions are not taken.
[[nodiscard]] std::expected<capture::RecordingRequest, std::string> recording_request_from_picture(
    const std::filesystem::path& output, const StudioState& picture, std::optional<std::string_view> layout);

// With a gate: the preferred id or none. Else the preferred id, the fallback,
// or the first unique id of the list (ids of 0 never count).
std::optional<std::uint32_t> choose_display_id(std::optional<std::uint32_t> preferred,
                                               std::optional<std::uint32_t> gate,
                                               std::optional<std::uint32_t> fallback,
                                               const std::vector<std::uint32_t>& devices);

// Fills an empty display list from the devices and puts the request's
// display first in it.
void merge_display_ids(capture::RecordingRequest& request, const std::vector<std::uint32_t>& devices);

// The current id while the gate counts or the list is empty or holds it; else
// the list's first id.
std::optional<std::uint32_t> keep_or_first_device_id(std::optional<std::uint32_t> current,
                                                     std::optional<std::uint32_t> gate,
                                                     const std::vector<std::uint32_t>& devices);

// The catalog's current project's levels, mutes and cameras, and with
// `use_displays` the set-up's displays; a catalog that cannot be read changes
// nothing.
void apply_project_setup(capture::RecordingRequest& request, const std::filesystem::path& library_folder,
                         bool use_displays);

}  // namespace corv::desktop
