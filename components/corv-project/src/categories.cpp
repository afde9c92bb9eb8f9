/*
 * Reads and writes the category list, kept as JSON in a folder. read_categories reports every
 * failure. load_categories turns any failure into an empty list. save_categories writes pretty
 * JSON, and first keeps a copy of the current file when that file does not parse.
 */
#include "corv/project/categories.hpp"

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/state_file.hpp"

namespace corv::project {

std::expected<std::vector<Category>, std::string> read_categories(const std::filesystem::path& folder) {
  auto unread = [](std::string_view cause) { return std::unexpected(fmt::format("could not read the categories: {}", cause)); };
  auto bytes = read_file_if_present(folder / kCategoriesFile);
  if (!bytes) return unread(bytes.error());
  // An absent file is an empty list, not an error.
  if (!*bytes) return std::vector<Category>{};
  auto list = json::from_text<std::vector<Category>>(**bytes);
  if (!list) return unread(list.error().text());
  return std::move(*list);
}

std::vector<Category> load_categories(const std::filesystem::path& folder) {
  // A damaged or unreadable file looks exactly like an empty one here.
  return read_categories(folder).value_or(std::vector<Category>{});
}

std::expected<void, ProjectError> save_categories(const std::filesystem::path& folder,
                                                  const std::vector<Category>& categories) {
  const auto file = folder / kCategoriesFile;
  CORV_TRY(ensure_parent_folder(file));
  // A damaged list read as empty; keep its bytes so that replacing it does
  // not lose the user's categories without a trace.
  if (auto old = load_model_text(file); old && !json::from_text<std::vector<Category>>(*old)) {
    auto kept = keep_damaged_copy(file, *old);
    // If the copy cannot be written, the save stops before the damaged file is replaced.
    if (!kept) return std::unexpected(ProjectError{ProjectError::Kind::Io, {}, std::move(kept).error()});
  }
  // An empty list is written as "[]".
  return save_model_text(file, json::to_pretty(categories));
}

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::Category);
