#pragma once
// Where a project's camera bubble was last placed: "camera-region.json" in the
// project folder. A bubble looked up together with the project folder takes
// its place, size and shape from here, so the next take of the project starts
// with the bubble where the last one left it.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "corv/base/json.hpp"
#include "corv/project/bubbles.hpp"

namespace corv::project {

inline constexpr std::string_view kCameraRegionFileName = "camera-region.json";

// Every region handed out or written holds finite values, x and y within
// 0..1, a size within 0.12..0.6 and a canonical shape name.
struct ProjectCameraRegion {
  double x = 0;
  double y = 0;
  double size = 0;
  std::string shape;

  friend bool operator==(const ProjectCameraRegion&, const ProjectCameraRegion&) = default;
};

constexpr auto describe(std::type_identity<ProjectCameraRegion>) {
  using namespace corv::json;
  using R = ProjectCameraRegion;
  return record<R>("ProjectCameraRegion", required("x", &R::x), required("y", &R::y), required("size", &R::size),
                   required("shape", &R::shape));
}

// The project's region; none when the file is missing, unreadable or damaged,
// names an unknown shape or holds a number that is not finite.
[[nodiscard]] std::optional<ProjectCameraRegion> load_camera_region(const std::filesystem::path& project_folder);

// Writes the region (held in range, shape made canonical), pretty-printed.
[[nodiscard]] std::expected<void, std::string> save_camera_region(const std::filesystem::path& project_folder,
                                                                  const ProjectCameraRegion& region);

// The place, size and shape of the last segment in list order (not the latest
// in time); none without segments, or for an unknown shape or a value that is
// not finite.
[[nodiscard]] std::optional<ProjectCameraRegion> camera_region_from_last_segment(
    std::span<const BubbleSegment> segments);

}  // namespace corv::project

// Compiled once, in camera_region.cpp.
CORV_JSON_EXTERN(corv::project::ProjectCameraRegion);
