/*
 * Loads and saves the project document in a folder through the shared model-file helpers, and
 * builds the path of a person's face picture. The picture name is a slug of the person id: each
 * character stays if it is an ASCII letter, digit, "_" or "-", and becomes "-" otherwise.
 */
#include "corv/project/project.hpp"

#include "corv/base/text.hpp"

namespace corv::project {

std::expected<Project, ProjectError> load_project(const std::filesystem::path& folder) {
  return load_model_file<Project>(folder, kProjectFile);
}

std::expected<void, ProjectError> save_project(const std::filesystem::path& folder, const Project& project) {
  return save_model_file(folder, kProjectFile, project);
}

std::filesystem::path face_image_path(const std::filesystem::path& folder, std::string_view person_id) {
  std::string slug;
  slug.reserve(person_id.size());
  // One slug character per character of the id, so "é" gives one "-".
  for (std::string_view rest = person_id; !rest.empty();) {
    // Takes one whole character, which may span several bytes; a multi-byte character fails the
    // size check and becomes a single "-".
    std::string_view ch = text::take_chars(rest, 1);
    rest.remove_prefix(ch.size());
    char c = ch[0];
    bool keep = ch.size() == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                   c == '_' || c == '-');
    slug += keep ? c : '-';
  }
  // An empty id would give ".jpg", so a fixed name is used instead.
  if (slug.empty()) slug = "person";
  return folder / "faces" / (slug + ".jpg");
}

void set_face_path(Person& person, const std::filesystem::path& path) { person.face_path = path.string(); }

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::Person);
CORV_JSON_INSTANTIATE(corv::project::Project);
