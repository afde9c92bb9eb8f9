#pragma once
// Library thumbnails: a small JPEG of each take, "{take file name}.jpg"
// beside the take, made by ffmpeg from the frame at half a second.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corv::desktop {

// How long one take's ffmpeg may run before it is stopped.
inline constexpr std::chrono::seconds kThumbnailTimeLimit{30};

// The take's path with ".jpg" added to its file name (take-01.mp4 gives
// take-01.mp4.jpg); "take.jpg" inside the path when it ends in no name.
[[nodiscard]] std::filesystem::path thumbnail_path_for_take(const std::filesystem::path& take);

// What ffmpeg is given to make one thumbnail: the take as an absolute "file:"
// address, so that no take name is ever read as an option or a protocol, and
// the picture on standard output.
[[nodiscard]] std::vector<std::string> thumbnail_ffmpeg_args(const std::filesystem::path& take);

// The take's thumbnail: an existing non-empty one as it is, else one made
// now by the `ffmpeg` program given. ffmpeg reads nothing on standard input and runs at most
// kThumbnailTimeLimit; its picture is stored through a temporary file and a
// rename, so a half-written thumbnail is never seen. None when the take is
// missing or no frame came out (a take shorter than half a second, a file
// ffmpeg cannot read, no ffmpeg at all); nothing is reported.
[[nodiscard]] std::optional<std::filesystem::path> make_take_thumbnail(const std::filesystem::path& take,
                                                                         const std::string& ffmpeg);

// Makes the thumbnail of each listed take that has none, one take after the
// other, and gives the paths made, in listing order, or why the library
// cannot be listed. Neither the catalog nor the sidecars are changed: later
// listings find the files themselves.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> make_missing_thumbnails(const std::filesystem::path& library,
                                                                 const std::string& ffmpeg);

}  // namespace corv::desktop
