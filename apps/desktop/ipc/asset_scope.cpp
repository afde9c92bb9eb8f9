/*
 * Decides which files may be read through the asset scheme. It keeps an allow list of single files
 * or folder trees, fixed or followed through a callback, and a deny list of single files. Every
 * member that reads or changes the lists takes the mutex. from_config expands "$DATA" entries
 * against the data folder. allows resolves the requested file to its real path, checks the deny
 * list before the allow list, and re-resolves every entry on each check.
 */
#include "corv/ipc/asset_scope.hpp"
#include "corv/base/paths.hpp"
#include "corv/base/try.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace corv::shell {
namespace {

namespace fs = std::filesystem;

// The path with its symbolic links resolved as far as it exists; a scope
// entry may name a folder that does not exist yet.
fs::path settle(const fs::path& p) {
  std::error_code ec;
  // weakly_canonical resolves the part of the path that exists; if even that fails, a lexically
  // normal path is used instead.
  fs::path out = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : out;
}

[[nodiscard]] std::expected<std::pair<fs::path, bool>, std::string> expand(std::string_view entry,
                                                                           const fs::path& data_folder) {
  std::string text(entry);
  bool recursive = false;
  if (text.ends_with("/**")) {
    recursive = true;
    text.resize(text.size() - 3);
  }
  if (text.starts_with("$DATA")) text = data_folder.string() + text.substr(5);
  fs::path path(text);
  if (!path.is_absolute()) return std::unexpected(fmt::format("the asset scope entry {} is not absolute", entry));
  return std::pair{path, recursive};
}

}  // namespace

std::expected<AssetScope, std::string> AssetScope::from_config(const AssetScopeConfig& config,
                                                               const fs::path& data_folder) {
  AssetScope scope;
  for (const auto& entry : config.allow) {
    auto e = CORV_TRY(expand(entry, data_folder));
    if (e.second)
      scope.allow_directory(e.first);
    else
      scope.allow_file(e.first);
  }
  for (const auto& entry : config.deny) {
    auto e = CORV_TRY(expand(entry, data_folder));
    scope.deny_file(e.first);
  }
  return scope;
}

// The mutex is not copied; only the lists are, under the source's lock. Followed entries keep
// their callback, so a copy follows the same owner.
AssetScope::AssetScope(const AssetScope& other) {
  std::lock_guard lock(other.mutex_);
  allowed_ = other.allowed_;
  denied_ = other.denied_;
}

AssetScope& AssetScope::operator=(const AssetScope& other) {
  if (this == &other) return *this;
  // scoped_lock takes both mutexes without deadlock; the self-check above is needed because it
  // must not lock the same mutex twice.
  std::scoped_lock lock(mutex_, other.mutex_);
  allowed_ = other.allowed_;
  denied_ = other.denied_;
  return *this;
}

void AssetScope::allow_directory(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  allowed_.push_back(Entry{folder, true, {}});
}

// The folder is asked for on every check, so the scope widens and narrows as the callback's answer
// changes.
void AssetScope::follow_directory(std::function<fs::path()> folder) {
  std::lock_guard lock(mutex_);
  allowed_.push_back(Entry{{}, true, std::move(folder)});
}

void AssetScope::allow_file(const fs::path& file) {
  std::lock_guard lock(mutex_);
  allowed_.push_back(Entry{file, false, {}});
}

void AssetScope::deny_file(const fs::path& file) {
  std::lock_guard lock(mutex_);
  denied_.push_back(file);
}

bool AssetScope::allows(const fs::path& file) const {
  if (!file.is_absolute()) return false;
  std::error_code ec;
  // canonical fails on a missing file and resolves links, so a link is judged by its target.
  // Folders and other non-regular files are refused.
  fs::path real = fs::canonical(file, ec);
  if (ec || !fs::is_regular_file(real, ec)) return false;
  std::lock_guard lock(mutex_);
  // Entries are settled at each check: a folder may be created, or become a
  // link, after it entered the scope.
  for (const auto& denied : denied_)
    if (settle(denied) == real) return false;
  return std::any_of(allowed_.begin(), allowed_.end(), [&](const Entry& e) {
    // The callback runs under the scope's lock.
    fs::path root = settle(e.follow ? e.follow() : e.path);
    return e.recursive ? path_is_inside(real, root) : real == root;
  });
}

}  // namespace corv::shell
