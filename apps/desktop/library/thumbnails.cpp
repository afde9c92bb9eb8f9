/*
 * Makes a JPEG thumbnail beside each take that lacks one, by running ffmpeg on the take and saving
 * what it prints. make_missing_thumbnails walks the library listing and skips entries that already
 * name a thumbnail. make_take_thumbnail reuses a non-empty file already at the thumbnail path. A
 * failed or empty run writes nothing, so that take is tried again on the next pass.
 */
#include "corv/library/thumbnails.hpp"

#include <system_error>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "corv/base/try.hpp"
#include "corv/library/library_listing.hpp"
#include "corv/project/take_sidecars.hpp"

namespace corv::desktop {
namespace {

// A zero-byte or unreadable file counts as no thumbnail, so it is made again.
bool is_non_empty_file(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return !ec && size > 0;
}

}  // namespace

std::filesystem::path thumbnail_path_for_take(const std::filesystem::path& take) {
  auto name = project::take_file_name(take);
  // A take with no file name gets "take.jpg" in its folder; for example, "/lib/clips/.." gives
  // "/lib/clips/../take.jpg".
  return project::take_folder(take) / (name.value_or("take") + ".jpg");
}

std::vector<std::string> thumbnail_ffmpeg_args(const std::filesystem::path& take) {
  std::error_code ec;
  // If the path cannot be made absolute, it is used as given.
  auto absolute = std::filesystem::absolute(take, ec);
  if (ec) absolute = take;
  // The output goes to a pipe rather than a file name: the image muxer reads
  // "%d" in a file name as a frame number.
  return {"-y",           "-ss", "0.5",        "-i",   "file:" + absolute.string(), "-frames:v", "1", "-vf",
          "scale=320:-1", "-f",  "image2pipe", "-c:v", "mjpeg",                     "pipe:1"};
}

std::optional<std::filesystem::path> make_take_thumbnail(const std::filesystem::path& take, const std::string& ffmpeg) {
  if (!project::take_on_disk(take)) return std::nullopt;
  auto thumbnail = thumbnail_path_for_take(take);
  if (is_non_empty_file(thumbnail)) return thumbnail;

  auto run = process::run({.program = ffmpeg,
                           .args = thumbnail_ffmpeg_args(take),
                           .timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kThumbnailTimeLimit)});
  // A take shorter than the half-second seek gives no picture and so no thumbnail.
  if (!run || !run->success() || run->out.empty()) return std::nullopt;
  // Written atomically, so neither a partial JPEG nor a temporary file is left behind.
  if (!write_file_atomic(thumbnail, run->out)) return std::nullopt;
  return thumbnail;
}

std::expected<std::vector<std::string>, std::string> make_missing_thumbnails(const std::filesystem::path& library,
                                                                            const std::string& ffmpeg) {
  std::vector<std::string> made;
  // Takes are handled in listing order, and a listing failure is returned as the error.
  for (const auto& entry : CORV_TRY(list_library_takes(library))) {
    if (!entry.thumbnail.empty()) continue;
    if (auto thumbnail = make_take_thumbnail(entry.path, ffmpeg)) made.push_back(thumbnail->string());
  }
  return made;
}

}  // namespace corv::desktop
