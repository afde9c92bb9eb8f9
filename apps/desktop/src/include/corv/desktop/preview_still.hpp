#pragma once
// The preview still: the picture the preview panel saves into the data folder.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corv::desktop {

// "preview-snapshot.jpg" in the data folder of the home root.
std::filesystem::path preview_snapshot_path(const std::filesystem::path& home);

// The canonical path of the still, which must be the preview snapshot.
// Errors: "that still is not on disk" (empty, missing, not a file, or no
// snapshot to compare with), "that still is not the preview snapshot".
[[nodiscard]] std::expected<std::filesystem::path, std::string> resolve_preview_still(const std::filesystem::path& home,
                                                                                      std::string_view still);

}  // namespace corv::desktop
