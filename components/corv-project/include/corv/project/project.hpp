#pragma once
// The project document "project.json" of a take folder and its people.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/brand_kit.hpp"
#include "corv/project/project_error.hpp"
#include "corv/project/regions.hpp"
#include "corv/project/timeline.hpp"

namespace corv::project {

inline constexpr std::string_view kProjectFile = "project.json";

struct Person {
  std::string id;  // also the base of the face picture's file name
  std::string name;
  std::string role;
  std::string face_path;  // empty: no face picture

  friend bool operator==(const Person&, const Person&) = default;
};

constexpr auto describe(std::type_identity<Person>) {
  using namespace corv::json;
  return record<Person>("Person", required("id", &Person::id), required("name", &Person::name),
                        required("role", &Person::role), field("face_path", &Person::face_path));
}

struct Project {
  std::string id;
  std::string name;
  std::string purpose;  // its first line is the opener's title
  BrandKit brand_kit;
  std::vector<Person> people;  // the first is shown in the lower third
  std::string category_id;     // empty: no category
  std::string layout = default_layout_name();
  std::vector<LayoutChange> layout_changes;
  std::uint64_t started_unix_ms = 0;  // 0: not set
  std::vector<PlacedRegion> regions;

  friend bool operator==(const Project&, const Project&) = default;
};

constexpr auto describe(std::type_identity<Project>) {
  using namespace corv::json;
  return record<Project>("Project", required("id", &Project::id), required("name", &Project::name),
                         required("purpose", &Project::purpose), required("brand_kit", &Project::brand_kit),
                         required("people", &Project::people), field("category_id", &Project::category_id),
                         field("layout", &Project::layout), field("layout_changes", &Project::layout_changes),
                         field("started_unix_ms", &Project::started_unix_ms), field("regions", &Project::regions));
}

[[nodiscard]] std::expected<Project, ProjectError> load_project(const std::filesystem::path& folder);
[[nodiscard]] std::expected<void, ProjectError> save_project(const std::filesystem::path& folder,
                                                             const Project& project);

// folder/faces/<slug>.jpg, where the slug keeps ASCII letters, digits, "_"
// and "-" and writes "-" for every other character ("person" for an empty
// id). Only builds the path.
[[nodiscard]] std::filesystem::path face_image_path(const std::filesystem::path& folder, std::string_view person_id);

void set_face_path(Person& person, const std::filesystem::path& path);

}  // namespace corv::project

// Compiled once, in project.cpp.
CORV_JSON_EXTERN(corv::project::Person);
CORV_JSON_EXTERN(corv::project::Project);
