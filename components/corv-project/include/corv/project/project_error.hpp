#pragma once
// The error of the model's file operations and the shared load and save of a
// model document.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/try.hpp"

namespace corv::project {

struct ProjectError {
  enum class Kind { Create, Io, Json };
  Kind kind = Kind::Io;
  std::string folder;  // Create only: the folder that could not be made
  std::string cause;   // the operating system's or the JSON reader's text
};

// "could not create {folder}: {cause}", "io: {cause}" or "json: {cause}".
std::string format_project_error(const ProjectError& err);

// Creates the folder that will hold `file`, and every missing folder above it.
[[nodiscard]] std::expected<void, ProjectError> ensure_parent_folder(const std::filesystem::path& file);

// Writes bytes to a model file after preparing its folder.
[[nodiscard]] std::expected<void, ProjectError> save_model_text(const std::filesystem::path& file,
                                                                std::string_view bytes);

// Reads a model file's bytes.
[[nodiscard]] std::expected<std::string, ProjectError> load_model_text(const std::filesystem::path& file);

// Saves a record as the pretty document `folder/file_name`.
template <class T>
[[nodiscard]] std::expected<void, ProjectError> save_model_file(const std::filesystem::path& folder,
                                                                std::string_view file_name, const T& record) {
  return save_model_text(folder / file_name, json::to_pretty(record));
}

// Loads the record of `folder/file_name`; nothing is changed on failure.
template <class T>
[[nodiscard]] std::expected<T, ProjectError> load_model_file(const std::filesystem::path& folder,
                                                             std::string_view file_name) {
  auto bytes = CORV_TRY(load_model_text(folder / file_name));
  auto record = json::from_text<T>(bytes);
  if (!record) return std::unexpected(ProjectError{ProjectError::Kind::Json, {}, record.error().text()});
  return std::move(*record);
}

}  // namespace corv::project
