#pragma once
// Two small picture conversions of the capture side: window pixels to a JPEG
// data URL the page shows directly, and the face picture of a project
// session's first person to the 64 x 64 pixels a capture request carries.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corv::desktop {

inline constexpr std::uint32_t kFaceSide = 64;
inline constexpr std::size_t kFacePixelBytes = kFaceSide * kFaceSide * 4;

// A JPEG of quality 75 from red, green, blue, alpha pixels (alpha dropped).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(std::span<const std::uint8_t> rgba,
                                                                                std::uint32_t width,
                                                                                std::uint32_t height);

// "data:image/jpeg;base64," and the picture; "Thumbnail pixels do not match
// the size." when there are fewer than width x height x 4 bytes (more are
// ignored).
[[nodiscard]] std::expected<std::string, std::string> encode_thumbnail_data(std::span<const std::uint8_t> rgba,
                                                                            std::uint32_t width,
                                                                            std::uint32_t height);

// The face of the first person of the session folder's project who has one,
// as 64 x 64 blue, green, red, alpha pixels decoded by the `ffmpeg` program;
// none in every case where that does not work out.
std::optional<std::vector<std::uint8_t>> session_face_pixels(const std::filesystem::path& session_folder,
                                                             const std::string& ffmpeg);

}  // namespace corv::desktop
