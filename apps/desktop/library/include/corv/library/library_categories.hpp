#pragma once
// The category list of the projects tab, "categories.json" in the library
// folder, changed one category at a time. Each change holds the catalog's
// lock while it reads the file, edits the list and writes it whole, so no
// change made at the same time is lost; the answer is the whole list after it.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corv/project/categories.hpp"

namespace corv::desktop {

// Renames the category with the trimmed id, or appends a new one; a blank id
// gets "cat-" and the current Unix time in milliseconds (the next free number
// when that id is taken). Errors: "a category needs a name" (blank name;
// nothing is read or written), the catalog lock's and the file's texts.
[[nodiscard]] std::expected<std::vector<project::Category>, std::string> save_library_category(
    const std::filesystem::path& library, std::string_view id, std::string_view name);

// Removes every category whose id is exactly `id` (not trimmed). Errors:
// "that category is not in the projects tab" (nothing written) and the file's
// `ProjectError` text.
[[nodiscard]] std::expected<std::vector<project::Category>, std::string> delete_library_category(
    const std::filesystem::path& library, std::string_view id);

}  // namespace corv::desktop
