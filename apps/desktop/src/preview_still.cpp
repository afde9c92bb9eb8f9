#include "corv/desktop/preview_still.hpp"

#include "corv/desktop/home.hpp"

namespace corv::desktop {

std::filesystem::path preview_snapshot_path(const std::filesystem::path& home) {
  return data_folder(home) / "preview-snapshot.jpg";
}

// Both paths are canonicalised, so a relative path or a link to the snapshot is accepted, but only
// if it resolves to that same file.
std::expected<std::filesystem::path, std::string> resolve_preview_still(const std::filesystem::path& home,
                                                                        std::string_view still) {
  const std::string not_on_disk = "that still is not on disk";
  if (still.empty()) return std::unexpected(not_on_disk);
  std::error_code ec;
  auto canonical = std::filesystem::canonical(std::filesystem::path(still), ec);
  if (ec || !std::filesystem::is_regular_file(canonical, ec)) return std::unexpected(not_on_disk);
  // A missing snapshot reports the still as not on disk, rather than as a mismatch.
  auto snapshot = std::filesystem::canonical(preview_snapshot_path(home), ec);
  if (ec) return std::unexpected(not_on_disk);
  if (canonical != snapshot) return std::unexpected(std::string("that still is not the preview snapshot"));
  return canonical;
}

}  // namespace corv::desktop
