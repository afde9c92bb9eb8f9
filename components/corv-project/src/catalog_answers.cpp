/*
 * Builds the JSON answers that report a Catalog: the full snapshot, the settings view and the
 * preset answer. It also builds the project summaries and camera tracks those answers and the
 * actions use. project_summaries counts each project's live rows in one pass, and catalog_snapshot
 * lists both the summaries and the full project records. Two small helpers give the fixed settings
 * tab list and the bubble display as a number or null. Every function reads the catalog without
 * changing it.
 */
#include "corv/project/catalog_answers.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <unordered_map>

namespace corv::project {
namespace {

// The snapshot and the settings view both use this one fixed tab order.
json::Value settings_tabs() {
  return json::Value(json::Value::Array{json::Value("updates"), json::Value("recording"), json::Value("permissions"),
                                        json::Value("shortcuts"), json::Value("brand")});
}

// A bubble display that is not set becomes JSON null rather than 0.
json::Value bubble_display_value(const StudioSettings& settings) {
  return settings.bubble_display ? json::Value::from_u64(*settings.bubble_display) : json::Value();
}

}  // namespace

std::vector<ProjectSummary> project_summaries(const Catalog& catalog) {
  // thumbnail points into catalog.rows, so a tally is valid only during this call.
  struct Tally {
    std::uint64_t recordings = 0;
    const std::string* thumbnail = nullptr;
  };
  // One pass over the rows, however many projects there are.
  std::unordered_map<std::string_view, Tally> tallies;
  // Keys are views of the project ids. Seeding them first means rows whose project_id matches no
  // project, including the empty one, are skipped.
  for (const auto& project : catalog.projects) tallies.try_emplace(project.id);
  for (const auto& row : catalog.rows) {
    if (row.trashed) continue;
    auto it = tallies.find(row.project_id);
    if (it == tallies.end()) continue;
    ++it->second.recordings;
    // The first non-empty thumbnail in row order wins: rows with "", a.jpg and b.jpg give a.jpg.
    if (!it->second.thumbnail && !row.thumbnail.empty()) it->second.thumbnail = &row.thumbnail;
  }
  std::vector<ProjectSummary> out;
  out.reserve(catalog.projects.size());
  for (const auto& project : catalog.projects) {
    // Every project id was seeded above, so this lookup finds its tally. Projects sharing an id
    // share one tally.
    const auto& tally = tallies[project.id];
    out.push_back(ProjectSummary{project.id, project.name, tally.recordings,
                                 tally.thumbnail ? *tally.thumbnail : project.thumbnail});
  }
  return out;
}

std::vector<TimelineTrack> camera_role_tracks(const CameraRoles& roles) {
  std::vector<std::uint32_t> indexes;
  // The primary comes first, then each secondary not yet listed: primary 2 and secondaries [0,7]
  // give 2, 0, 7. A secondary equal to the primary is not repeated.
  if (roles.primary) indexes.push_back(*roles.primary);
  for (auto index : roles.secondaries)
    if (std::ranges::find(indexes, index) == indexes.end()) indexes.push_back(index);
  std::vector<TimelineTrack> out;
  for (auto index : indexes) {
    // When there is no primary, the optional compares unequal, so every track is labelled
    // secondary.
    bool primary = roles.primary == index;
    out.push_back(TimelineTrack{fmt::format("cam-{}", index),
                                fmt::format("Camera {} {}", index, primary ? "primary" : "secondary"), "camera", ""});
  }
  return out;
}

json::Value catalog_snapshot(const Catalog& catalog) {
  json::Value::Array rows;
  rows.reserve(catalog.rows.size());
  // Trashed rows are left out of rows. Their copies still appear in the trash list.
  for (const auto& row : catalog.rows)
    if (!row.trashed) rows.push_back(json::to_value(row));
  json::Value::Object out;
  out.emplace("activePreset", json::Value(catalog.active_preset));
  out.emplace("captions", json::to_value(catalog.captions));
  out.emplace("categories", json::to_value(catalog.categories));
  out.emplace("currentProject", json::Value(catalog.current_project));
  out.emplace("folders", json::to_value(catalog.folders));
  out.emplace("kits", json::to_value(catalog.kits));
  out.emplace("presets", json::to_value(catalog.presets));
  // projectRecords carries the full project records, while projects carries the per-project counts
  // and thumbnails.
  out.emplace("projectRecords", json::to_value(catalog.projects));
  out.emplace("projects", json::to_value(project_summaries(catalog)));
  out.emplace("recovery", json::to_value(catalog.recovery));
  out.emplace("rows", json::Value(std::move(rows)));
  out.emplace("settings", json::to_value(catalog.settings));
  out.emplace("shortcuts", json::to_value(catalog.shortcuts));
  out.emplace("tabs", settings_tabs());
  out.emplace("trash", json::to_value(catalog.trash));
  return json::Value(std::move(out));
}

// The screen and camera permission texts and the three update flags come from the caller. requests
// is always false.
json::Value settings_view(const Catalog& catalog, bool auto_check, bool auto_download, bool auto_install,
                          std::string_view screen, std::string_view camera) {
  const auto& s = catalog.settings;
  json::Value::Object out;
  out.emplace("brand", json::to_value(catalog.kits));
  out.emplace("permissions", json::Value(json::Value::Object{{"camera", json::Value(camera)},
                                                             {"requests", json::Value(false)},
                                                             {"screen", json::Value(screen)}}));
  out.emplace("recording", json::Value(json::Value::Object{{"bubbleDisplay", bubble_display_value(s)},
                                                           {"cameraDefault", json::Value(s.camera_default)},
                                                           {"displays", json::to_value(s.displays)},
                                                           {"folder", json::Value(s.recording_folder)}}));
  out.emplace("shortcuts", json::to_value(catalog.shortcuts.bindings));
  out.emplace("tabs", settings_tabs());
  out.emplace("updates", json::Value(json::Value::Object{{"autoCheck", json::Value(auto_check)},
                                                         {"autoDownload", json::Value(auto_download)},
                                                         {"autoInstall", json::Value(auto_install)}}));
  return json::Value(std::move(out));
}

// The preset answer pairs the given preset with the whole preset list, the active preset, the
// current project and the display settings.
json::Value studio_preset_answer(const StudioPreset& preset, const Catalog& catalog) {
  json::Value::Object settings{{"bubbleDisplay", bubble_display_value(catalog.settings)},
                               {"displays", json::to_value(catalog.settings.displays)}};
  return json::Value(json::Value::Object{{"activePreset", json::Value(catalog.active_preset)},
                                         {"currentProject", json::Value(catalog.current_project)},
                                         {"preset", json::to_value(preset)},
                                         {"presets", json::to_value(catalog.presets)},
                                         {"settings", json::Value(std::move(settings))}});
}

}  // namespace corv::project
