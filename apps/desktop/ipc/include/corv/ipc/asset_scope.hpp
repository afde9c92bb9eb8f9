#pragma once
// The local files the page may read through the window's asset addresses:
// folders allowed with everything below them, single files allowed, and
// files denied even inside an allowed folder. A path is judged by its
// canonical form, so a symbolic link or ".." cannot lead out of the scope or
// around a denied file. Safe to use from several threads.

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corv::shell {

// The scope as the configuration writes it: absolute paths or paths starting
// with "$DATA" (the data folder); an entry ending in "/**" is a folder with
// everything below it, any other entry one file.
struct AssetScopeConfig {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

class AssetScope {
 public:
  // The configured scope with "$DATA" standing for `data_folder`.
  [[nodiscard]] static std::expected<AssetScope, std::string> from_config(const AssetScopeConfig& config,
                                                                          const std::filesystem::path& data_folder);

  AssetScope() = default;
  AssetScope(const AssetScope& other);
  AssetScope& operator=(const AssetScope& other);

  void allow_directory(const std::filesystem::path& folder);
  // A folder, with everything below it, that may move: `folder` is asked at
  // each check, so the scope takes the new folder and lets the old one go.
  // It must answer quickly and may be called from any thread.
  void follow_directory(std::function<std::filesystem::path()> folder);
  void allow_file(const std::filesystem::path& file);
  void deny_file(const std::filesystem::path& file);

  // Whether the page may read `file` (an absolute path of an existing file).
  [[nodiscard]] bool allows(const std::filesystem::path& file) const;

 private:
  struct Entry {
    std::filesystem::path path;
    bool recursive = false;
    std::function<std::filesystem::path()> follow;  // set: a folder asked for at each check
  };
  mutable std::mutex mutex_;
  std::vector<Entry> allowed_;
  std::vector<std::filesystem::path> denied_;
};

}  // namespace corv::shell
