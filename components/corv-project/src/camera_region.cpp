/*
 * Loads, saves and derives the camera region of a project: the normalised x and y position, the
 * size and the bubble shape. Loading reads kCameraRegionFileName in the project folder and yields
 * none if the file is missing, is not valid UTF-8 or does not parse. Saving refuses a folder that
 * is not on disk, an unknown shape or a non-finite number before it writes pretty JSON with
 * write_file_atomic. All three paths end in held_region.
 */
#include "corv/project/camera_region.hpp"

#include <algorithm>
#include <cmath>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"

namespace corv::project {
namespace {

// The region held in range with its canonical shape, or none.
std::optional<ProjectCameraRegion> held_region(double x, double y, double size, std::string_view shape) {
  // held_region canonicalises the shape through parse_bubble_shape, refuses non-finite numbers and
  // clamps x and y to [0, 1] and size to [0.12, 0.6]. For example, size 0.9 is stored as 0.6.
  auto canonical = parse_bubble_shape(shape);
  if (!canonical) return std::nullopt;
  // std::clamp would pass NaN straight through, so non-finite values are refused before clamping.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(size)) return std::nullopt;
  return ProjectCameraRegion{std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0), std::clamp(size, 0.12, 0.6),
                             std::move(*canonical)};
}

}  // namespace

std::optional<ProjectCameraRegion> load_camera_region(const std::filesystem::path& project_folder) {
  auto path = project_folder / kCameraRegionFileName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  auto bytes = read_file(path);
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  auto region = json::from_text<ProjectCameraRegion>(*bytes);
  if (!region) return std::nullopt;
  return held_region(region->x, region->y, region->size, region->shape);
}

std::expected<void, std::string> save_camera_region(const std::filesystem::path& project_folder,
                                                    const ProjectCameraRegion& region) {
  std::error_code ec;
  if (!std::filesystem::is_directory(project_folder, ec)) return std::unexpected(std::string("that project is not on disk"));
  // The shape is checked before the numbers, so a region with both faults reports the unknown
  // shape.
  auto canonical = CORV_TRY(parse_bubble_shape(region.shape));
  if (!std::isfinite(region.x) || !std::isfinite(region.y) || !std::isfinite(region.size))
    return std::unexpected(std::string("camera position must be a finite number"));
  auto held = held_region(region.x, region.y, region.size, canonical);
  return write_file_atomic(project_folder / kCameraRegionFileName, json::to_pretty(*held));
}

// Uses the last segment in list order, not the one with the latest start time.
std::optional<ProjectCameraRegion> camera_region_from_last_segment(std::span<const BubbleSegment> segments) {
  if (segments.empty()) return std::nullopt;
  const auto& last = segments.back();
  return held_region(last.x, last.y, last.size, last.shape);
}

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::ProjectCameraRegion);
