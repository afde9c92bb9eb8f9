#pragma once
// The JSON answers the studio's panels are drawn from. Answers are built as
// values, so every object lists its keys in ascending byte order.

#include <string_view>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/catalog.hpp"

namespace corv::project {

// Everything the library, project, Trash, recovery, brand, preset and
// shortcut panels show (trashed rows left out).
[[nodiscard]] json::Value catalog_snapshot(const Catalog& catalog);

// The settings screen: its tabs, update switches, recording choices,
// permission words, flat shortcut bindings and brand kits.
[[nodiscard]] json::Value settings_view(const Catalog& catalog, bool auto_check, bool auto_download,
                                        bool auto_install, std::string_view screen, std::string_view camera);

[[nodiscard]] std::vector<ProjectSummary> project_summaries(const Catalog& catalog);

// One camera track per camera index, the primary first, each index once.
[[nodiscard]] std::vector<TimelineTrack> camera_role_tracks(const CameraRoles& roles);

// The answer of the preset actions that store, load or rename `preset`.
[[nodiscard]] json::Value studio_preset_answer(const StudioPreset& preset, const Catalog& catalog);

}  // namespace corv::project
