/*
 * Saves and deletes the library's categories: each call loads the whole list, changes it, saves it
 * through project::save_categories, and returns the new list or the formatted save error.
 */
#include "corv/desktop/library_categories.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fmt/format.h>

#include "corv/base/text.hpp"

namespace corv::desktop {
namespace {

using project::Category;

// "cat-" and the wall-clock milliseconds since the epoch; a clock before the epoch gives "cat-0".
std::string new_category_id() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return fmt::format("cat-{}", ms < 0 ? 0 : ms);
}

[[nodiscard]] std::expected<std::vector<Category>, std::string> store(const std::filesystem::path& library,
                                                                      std::vector<Category> categories) {
  if (auto saved = project::save_categories(library, categories); !saved)
    return std::unexpected(project::format_project_error(saved.error()));
  return categories;
}

}  // namespace

// The name is trimmed and must not be blank. A blank id makes a new id. An id already in the list
// renames that entry in place, and an unknown id is appended under that id.
std::expected<std::vector<Category>, std::string> save_library_category(const std::filesystem::path& library,
                                                                       std::string_view id, std::string_view name) {
  auto trimmed_name = text::trim(name);
  if (trimmed_name.empty()) return std::unexpected(std::string("a category needs a name"));
  auto trimmed_id = text::trim(id);
  std::string chosen_id = trimmed_id.empty() ? new_category_id() : std::string(trimmed_id);

  auto categories = project::load_categories(library);
  auto it = std::ranges::find(categories, chosen_id, &Category::id);
  if (it != categories.end()) it->name = trimmed_name;
  else categories.push_back({std::move(chosen_id), std::string(trimmed_name)});
  return store(library, std::move(categories));
}

// The id is compared exactly, untrimmed; when nothing matches, nothing is saved.
std::expected<std::vector<Category>, std::string> delete_library_category(const std::filesystem::path& library,
                                                                         std::string_view id) {
  auto categories = project::load_categories(library);
  if (std::erase_if(categories, [&](const Category& c) { return c.id == id; }) == 0)
    return std::unexpected(std::string("that category is not in the projects tab"));
  return store(library, std::move(categories));
}

}  // namespace corv::desktop
