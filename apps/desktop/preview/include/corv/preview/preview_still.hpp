#pragma once
// The preview still: the picture the preview panel saves into the data folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corv/base/clock.hpp"
#include "corv/base/json.hpp"
#include "corv/settings/app_paths.hpp"

namespace corv::desktop {

// "preview-snapshot.jpg" in the data folder of the home root.
std::filesystem::path preview_snapshot_path(const std::filesystem::path& home);

// The canonical path of the still, which must be the preview snapshot.
// Errors: "that still is not on disk" (empty, missing, not a file, or no
// snapshot to compare with), "that still is not the preview snapshot".
[[nodiscard]] std::expected<std::filesystem::path, std::string> resolve_preview_still(const std::filesystem::path& home,
                                                                                      std::string_view still);

inline constexpr std::string_view kNoPictureYet = "No picture yet";

// "preview-snapshot.json": what the last save of a still brought.
struct PreviewSnapshot {
  std::uint64_t stamp = 0;  // when it was saved, or the stamp of the controller's request
  bool ok = false;          // a picture was written by this save
  std::string note;         // why there is no picture; empty when ok
  bool operator==(const PreviewSnapshot&) const = default;
};

constexpr auto describe(std::type_identity<PreviewSnapshot>) {
  using namespace corv::json;
  using S = PreviewSnapshot;
  return record<S>("PreviewSnapshot", required("stamp", &S::stamp), required("ok", &S::ok), required("note", &S::note));
}

using corv::unix_time_ms;

// Saves a still: a non-empty picture replaces "preview-snapshot.jpg" and is
// recorded as ok; otherwise the old picture stays and the record says why
// (the note, or "No picture yet" when it is empty). Both files go through a
// temporary file named after the process and the stamp, so two processes
// saving at once never share one. The error is the system's text.
[[nodiscard]] std::expected<void, std::string> save_preview_snapshot(const AppPaths& paths, std::uint64_t stamp,
                                                                    std::optional<std::string_view> picture,
                                                                    std::string_view note);

// The still command given what the preview answered: a note (saved, then
// the command's error) or a picture that may be absent. Answers the path of
// the saved picture, or "No picture yet".
[[nodiscard]] std::expected<std::string, std::string> save_preview_still(const AppPaths& paths, std::uint64_t stamp,
                                                                        const std::optional<std::string>& note,
                                                                        const std::optional<std::string>& picture);

}  // namespace corv::desktop

// Compiled once, in preview_still.cpp.
CORV_JSON_EXTERN(corv::desktop::PreviewSnapshot);
