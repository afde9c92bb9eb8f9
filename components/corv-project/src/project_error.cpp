/*
 * Turns project errors into messages, and wraps folder creation and whole-file reads and writes so
 * they report a ProjectError. Create errors name the folder and the system reason, while Io and
 * Json errors put a prefix before their cause.
 */
#include "corv/project/project_error.hpp"

#include <fmt/format.h>

namespace corv::project {

std::string format_project_error(const ProjectError& err) {
  switch (err.kind) {
    case ProjectError::Kind::Create: return fmt::format("could not create {}: {}", err.folder, err.cause);
    case ProjectError::Kind::Io: return "io: " + err.cause;
    case ProjectError::Kind::Json: return "json: " + err.cause;
  }
  // Reached only for a kind outside the three cases, and the cause is then shown bare.
  return err.cause;
}

std::expected<void, ProjectError> ensure_parent_folder(const std::filesystem::path& file) {
  auto parent = file.parent_path();
  // A bare file name needs no folder.
  if (parent.empty()) return {};
  // The folder is named by the error's own sentence, so the cause is the
  // system's reason alone.
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return std::unexpected(ProjectError{ProjectError::Kind::Create, parent.string(), os_error_text(ec.value())});
  return {};
}

std::expected<void, ProjectError> save_model_text(const std::filesystem::path& file, std::string_view bytes) {
  CORV_TRY(ensure_parent_folder(file));
  auto written = write_file_atomic(file, bytes);
  // Io errors carry no folder, since the cause already holds the write's own text.
  if (!written) return std::unexpected(ProjectError{ProjectError::Kind::Io, {}, written.error()});
  return {};
}

std::expected<std::string, ProjectError> load_model_text(const std::filesystem::path& file) {
  auto bytes = read_file(file);
  if (!bytes) return std::unexpected(ProjectError{ProjectError::Kind::Io, {}, bytes.error()});
  return std::move(*bytes);
}

}  // namespace corv::project
