#pragma once
// A picture asked for at a width: "asset://localhost/%2F...%2Ftake.mp4.jpg?width=144".
// The web process keeps every picture it shows decoded at the picture's own
// size, so a page that shows a large picture small asks for it at the width
// it shows it at and gets a smaller copy made here, on each request.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corv::platform {

// The widest copy a request may ask for; a wider one is no saving.
inline constexpr int kMaxAskedWidth = 4096;

// The "width" parameter of the address's query, in pixels; none when the
// address asks for none or for a width that is not a whole number from 1 to
// kMaxAskedWidth.
[[nodiscard]] std::optional<int> asked_picture_width(std::string_view uri);

// The JPEG picture in `file` scaled down to `width` pixels wide, its aspect
// kept, as a JPEG; none when the file is not a JPEG picture, cannot be read,
// or is no wider than `width` (then the file itself serves).
[[nodiscard]] std::optional<std::string> jpeg_at_width(const std::filesystem::path& file, int width);

}  // namespace corv::platform
