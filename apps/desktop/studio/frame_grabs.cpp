/*
 * Turns raw frames into pictures for the studio. RGBA pixels become a JPEG through libturbojpeg,
 * which is opened at run time. A thumbnail wraps that JPEG as a base64 data URL. A session's first
 * face image becomes 64 by 64 BGRA pixels by running ffmpeg. The library is loaded once, on first
 * use, and the outcome of that load, including a failure, is kept for the rest of the process, so
 * every later encode reports the same error.
 */
#include "corv/studio/frame_grabs.hpp"

#include <turbojpeg.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "corv/base/base64.hpp"
#include "corv/base/process.hpp"
#include "corv/base/system_library.hpp"
#include "corv/project/project.hpp"

namespace corv::desktop {
namespace {

// The functions of libturbojpeg used here.
struct TurboJpeg {
  // Each member has the exact type of the matching libturbojpeg function, so calls through it are
  // checked against the header's declarations.
  decltype(&::tjInitCompress) init_compress;
  decltype(&::tjCompress2) compress;
  decltype(&::tjGetErrorStr2) error_text;
  decltype(&::tjFree) free;
  decltype(&::tjDestroy) destroy;
};

std::expected<TurboJpeg, std::string> load_turbojpeg() {
  // When the library cannot be opened, the error is returned and no functions are looked up.
  auto lib = CORV_TRY(SystemLibrary::open(CORV_LIBTURBOJPEG_SONAME));
  TurboJpeg api{};
  api.init_compress = CORV_LIBRARY_FUNCTION(lib, tjInitCompress);
  api.compress = CORV_LIBRARY_FUNCTION(lib, tjCompress2);
  api.error_text = CORV_LIBRARY_FUNCTION(lib, tjGetErrorStr2);
  api.free = CORV_LIBRARY_FUNCTION(lib, tjFree);
  api.destroy = CORV_LIBRARY_FUNCTION(lib, tjDestroy);
  return api;
}

// libturbojpeg, opened the first time a picture is encoded (see
// corv/base/system_library.hpp).
const std::expected<TurboJpeg, std::string>& turbojpeg() {
  // A function-local static is initialised exactly once, even under concurrent first calls, so the
  // library is opened at most once per process.
  static const auto api = load_turbojpeg();
  return api;
}

struct CompressorDeleter {
  // Destroys a compressor. One only exists after turbojpeg() succeeded, so dereferencing the
  // loaded API here is valid.
  void operator()(void* handle) const { turbojpeg()->destroy(handle); }
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(std::span<const std::uint8_t> rgba,
                                                                  std::uint32_t width, std::uint32_t height) {
  // tjCompress2 takes int sizes and a row pitch of width times 4, so the width is capped at a
  // quarter of INT_MAX. For example, a width of 536870912 would give a pitch of 2^31, which no int
  // can hold.
  if (width > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) / 4 ||
      height > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
    return std::unexpected(std::string("the picture is too large to encode"));
  if (!turbojpeg()) return std::unexpected(turbojpeg().error());
  const TurboJpeg& api = *turbojpeg();
  std::unique_ptr<void, CompressorDeleter> compressor(api.init_compress());
  // Called with no handle, tjGetErrorStr2 gives the library's last global error, since no
  // compressor exists to ask.
  if (!compressor) return std::unexpected(std::string(api.error_text(nullptr)));
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // Rows are width times 4 bytes, with 4:2:0 chroma subsampling and quality 75. The library
  // allocates the output and sets jpeg and size. Callers must pass at least width times height
  // times 4 bytes, which encode_thumbnail_data checks.
  int done = api.compress(compressor.get(), rgba.data(), static_cast<int>(width), static_cast<int>(width) * 4,
                         static_cast<int>(height), TJPF_RGBA, &jpeg, &size, TJSAMP_420, 75, 0);
  // The output buffer is handed to tjFree on every return path, including the failure below.
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, api.free);
  if (done != 0) return std::unexpected(std::string(api.error_text(compressor.get())));
  // The bytes are copied into the vector before owned frees the library's buffer.
  return std::vector<std::uint8_t>(jpeg, jpeg + size);
}

std::expected<std::string, std::string> encode_thumbnail_data(std::span<const std::uint8_t> rgba,
                                                              std::uint32_t width, std::uint32_t height) {
  const std::uint64_t needed = std::uint64_t{width} * height * 4;  // cannot overflow 64 bits
  // A 2 by 2 picture needs 16 bytes. A longer buffer passes, and only its first 16 bytes are
  // encoded.
  if (rgba.size() < needed) return std::unexpected(std::string("Thumbnail pixels do not match the size."));
  auto jpeg = CORV_TRY(encode_jpeg(rgba.first(static_cast<std::size_t>(needed)), width, height));
  return "data:image/jpeg;base64," +
         encode_base64(std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
}

// Every failure gives an empty result with no reason: no project, no face, an unusable path, or
// ffmpeg failing or giving the wrong number of bytes.
std::optional<std::vector<std::uint8_t>> session_face_pixels(const std::filesystem::path& session_folder,
                                                             const std::string& ffmpeg) {
  auto project = project::load_project(session_folder);
  if (!project) return std::nullopt;
  // Only the first person with a face path is tried. If that file is broken, later people are not
  // tried.
  auto person = std::find_if(project->people.begin(), project->people.end(),
                             [](const project::Person& p) { return !p.face_path.empty(); });
  if (person == project->people.end()) return std::nullopt;
  std::error_code ec;
  // A relative face path is resolved against the process's current directory.
  auto face = std::filesystem::absolute(person->face_path, ec);
  if (ec) return std::nullopt;
  // The "file:" prefix makes ffmpeg read the name as a plain file path. The filter scales to 64 by
  // 64 and one BGRA frame goes to stdout, with a 30 second limit.
  auto run = process::run({.program = ffmpeg,
                           .args = {"-v", "error", "-i", "file:" + face.string(), "-vf", "scale=64:64",
                                    "-f", "rawvideo", "-pix_fmt", "bgra", "-frames:v", "1", "pipe:1"},
                           .timeout = std::chrono::seconds(30)});
  // The output must be exactly kFacePixelBytes, which the tests check as 64 by 64 BGRA.
  if (!run || !run->success() || run->out.size() != kFacePixelBytes) return std::nullopt;
  return std::vector<std::uint8_t>(run->out.begin(), run->out.end());
}

}  // namespace corv::desktop
