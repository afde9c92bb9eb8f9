#pragma once
// Library categories and their file "categories.json" in the library folder.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/project_error.hpp"

namespace corv::project {

inline constexpr std::string_view kCategoriesFile = "categories.json";
// Where the bytes of a categories file that cannot be read as a list are kept
// before a save replaces it; a later one goes to "categories.json.damaged.2",
// and so on.
inline constexpr std::string_view kDamagedCategoriesFile = "categories.json.damaged";

struct Category {
  std::string id;
  std::string name;

  friend bool operator==(const Category&, const Category&) = default;
};

constexpr auto describe(std::type_identity<Category>) {
  using namespace corv::json;
  return record<Category>("Category", required("id", &Category::id), required("name", &Category::name));
}

// The folder's categories in file order; a missing file gives an empty list.
// A file that is there but cannot be read as a list is the answer ("could not
// read the categories: …"): an empty list would hide the categories it holds.
[[nodiscard]] std::expected<std::vector<Category>, std::string> read_categories(const std::filesystem::path& folder);

// The same where a file that cannot be read counts as an empty list: for a
// change, whose save keeps such a file's bytes first.
[[nodiscard]] std::vector<Category> load_categories(const std::filesystem::path& folder);

// Replaces the folder's categories with `categories`. A file that is there
// but cannot be read as a list is first copied to "categories.json.damaged"
// (or the next free "categories.json.damaged.N"); when that copy fails the
// file is left as it is and the error is returned.
[[nodiscard]] std::expected<void, ProjectError> save_categories(const std::filesystem::path& folder,
                                                                const std::vector<Category>& categories);

}  // namespace corv::project

// Compiled once, in categories.cpp.
CORV_JSON_EXTERN(corv::project::Category);
