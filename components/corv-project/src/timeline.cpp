/*
 * Reads and writes a project folder's timeline through the shared model-file loader and saver
 * under the timeline file name, and compiles the JSON codecs of the five timeline records once for
 * the program.
 */
#include "corv/project/timeline.hpp"

namespace corv::project {

std::expected<Timeline, ProjectError> load_timeline(const std::filesystem::path& folder) {
  return load_model_file<Timeline>(folder, kTimelineFile);
}

std::expected<void, ProjectError> save_timeline(const std::filesystem::path& folder, const Timeline& timeline) {
  return save_model_file(folder, kTimelineFile, timeline);
}

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::TimelineTrack);
CORV_JSON_INSTANTIATE(corv::project::TimelineClip);
CORV_JSON_INSTANTIATE(corv::project::TimelineGraphic);
CORV_JSON_INSTANTIATE(corv::project::LayoutChange);
CORV_JSON_INSTANTIATE(corv::project::Timeline);
