/*
 * Adds, renames and deletes the category list kept in a library folder. Each change is made under
 * the studio catalog's lock, so its load, change and save are not interleaved with another
 * writer's. Both public functions load the list, change it in memory, and pass it to store. store
 * writes the list back and answers with that list or with the formatted save error.
 */
#include "corv/library/library_categories.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fmt/format.h>

#include "corv/base/clock.hpp"
#include "corv/base/text.hpp"
#include "corv/project/catalog_store.hpp"

namespace corv::desktop {
namespace {

using project::Category;

// "cat-" and the time in milliseconds; two categories made in the same
// millisecond take the next free number, so neither replaces the other.
std::string new_category_id(const std::vector<Category>& categories) {
  // Starts at the current time and counts up past taken ids. For example, if cat-500 already
  // exists at time 500, the next try is cat-501.
  for (std::uint64_t n = unix_time_ms();; ++n) {
    std::string id = fmt::format("cat-{}", n);
    if (std::ranges::find(categories, id, &Category::id) == categories.end()) return id;
  }
}

// On success this returns the same list it was given, so callers answer with what was written
// rather than reading the file again.
[[nodiscard]] std::expected<std::vector<Category>, std::string> store(const std::filesystem::path& library,
                                                                      std::vector<Category> categories) {
  if (auto saved = project::save_categories(library, categories); !saved)
    return std::unexpected(project::format_project_error(saved.error()));
  return categories;
}

}  // namespace

std::expected<std::vector<Category>, std::string> save_library_category(const std::filesystem::path& library,
                                                                       std::string_view id, std::string_view name) {
  auto trimmed_name = text::trim(name);
  // A blank name is refused before the lock is taken, so the file is never touched.
  if (trimmed_name.empty()) return std::unexpected(std::string("a category needs a name"));
  auto trimmed_id = text::trim(id);
  // The catalog's lock keeps each read-change-write whole, so changes made at
  // once (by this process or another) are all kept.
  auto held = project::lock_studio_catalog(library);
  if (!held) return std::unexpected(held.error());
  auto categories = project::load_categories(library);
  // A blank id makes a new category. A given id renames its entry in place, keeping its position,
  // or is appended as a new entry under that id.
  std::string chosen_id = trimmed_id.empty() ? new_category_id(categories) : std::string(trimmed_id);
  auto it = std::ranges::find(categories, chosen_id, &Category::id);
  if (it != categories.end()) it->name = trimmed_name;
  else categories.push_back({std::move(chosen_id), std::string(trimmed_name)});
  return store(library, std::move(categories));
}

std::expected<std::vector<Category>, std::string> delete_library_category(const std::filesystem::path& library,
                                                                         std::string_view id) {
  auto held = project::lock_studio_catalog(library);
  if (!held) return std::unexpected(held.error());
  auto categories = project::load_categories(library);
  // The id is compared exactly, without trimming, so a padded id matches nothing and the call
  // fails without writing.
  if (std::erase_if(categories, [&](const Category& c) { return c.id == id; }) == 0)
    return std::unexpected(std::string("that category is not in the projects tab"));
  return store(library, std::move(categories));
}

}  // namespace corv::desktop
