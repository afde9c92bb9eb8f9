/*
 * Saves the preview's latest frame as a JPEG beside a small JSON record of its stamp, success and
 * note, and checks that a path handed back by the page is that snapshot. save_preview_still sits
 * on top of save_preview_snapshot and turns a note or a missing picture into an error, while the
 * record is still written. resolve_preview_still compares canonical paths, so only the saved
 * snapshot itself passes.
 */
#include "corv/preview/preview_still.hpp"
#include "corv/base/clock.hpp"

#include <unistd.h>

#include <chrono>
#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/try.hpp"
#include "corv/settings/home.hpp"

namespace corv::desktop {

std::filesystem::path preview_snapshot_path(const std::filesystem::path& home) {
  return data_folder(home) / "preview-snapshot.jpg";
}

// Both paths are made canonical before comparing, which resolves links and relative parts. Any
// failure to resolve, or a still that is not a regular file, reads as "not on disk".
std::expected<std::filesystem::path, std::string> resolve_preview_still(const std::filesystem::path& home,
                                                                        std::string_view still) {
  const std::string not_on_disk = "that still is not on disk";
  if (still.empty()) return std::unexpected(not_on_disk);
  std::error_code ec;
  auto canonical = std::filesystem::canonical(std::filesystem::path(still), ec);
  if (ec || !std::filesystem::is_regular_file(canonical, ec)) return std::unexpected(not_on_disk);
  auto snapshot = std::filesystem::canonical(preview_snapshot_path(home), ec);
  // Without a snapshot on disk nothing can match, so that case also reads as "not on disk".
  if (ec) return std::unexpected(not_on_disk);
  if (canonical != snapshot) return std::unexpected(std::string("that still is not the preview snapshot"));
  return canonical;
}

// The data folder is made first. Without a non-empty picture only the record is rewritten, with
// the note, or kNoPictureYet when the note is empty, and the older JPEG stays. With a picture, the
// JPEG is written before the record. If the record write then fails, the new picture stays in
// place.
std::expected<void, std::string> save_preview_snapshot(const AppPaths& paths, std::uint64_t stamp,
                                                       std::optional<std::string_view> picture, std::string_view note) {
  CORV_TRY(create_data_folder(paths.home));
  PreviewSnapshot record{stamp, false, std::string(note.empty() ? kNoPictureYet : note)};
  if (picture && !picture->empty()) {
    CORV_TRY(write_file_atomic(paths.data_folder / "preview-snapshot.jpg", *picture));
    record = {stamp, true, ""};
  }
  return write_file_atomic(paths.data_folder / "preview-snapshot.json", json::to_compact(record));
}

std::expected<std::string, std::string> save_preview_still(const AppPaths& paths, std::uint64_t stamp,
                                                           const std::optional<std::string>& note,
                                                           const std::optional<std::string>& picture) {
  // A note wins over any picture: it is recorded and returned as the error text.
  if (note) {
    CORV_TRY(save_preview_snapshot(paths, stamp, std::nullopt, *note));
    return std::unexpected(*note);
  }
  CORV_TRY(save_preview_snapshot(paths, stamp, picture, kNoPictureYet));
  // The record is already written by now, so the caller gets kNoPictureYet as the error with the
  // record saying the same.
  if (!picture || picture->empty()) return std::unexpected(std::string(kNoPictureYet));
  return preview_snapshot_path(paths.home).string();
}

}  // namespace corv::desktop

// JSON support for the record, written as stamp, ok and note.
CORV_JSON_INSTANTIATE(corv::desktop::PreviewSnapshot);
