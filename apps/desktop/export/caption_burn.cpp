#include "corv/export/caption_burn.hpp"

#include <stdlib.h>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "corv/media/media_probe.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;
using project::BurnFailure;

constexpr std::string_view kSubtitleFile = "captions.srt";

class ScratchFolder {
 public:
  static std::expected<ScratchFolder, std::string> make() {
    std::error_code ec;
    auto temp = fs::temp_directory_path(ec);
    if (ec) return std::unexpected(ec.message());
    std::string pattern = fs::absolute(temp / "corv-filter-XXXXXX", ec).string();
    if (ec || ::mkdtemp(pattern.data()) == nullptr) return std::unexpected(os_error_text(errno));
    return ScratchFolder(pattern);
  }
  ScratchFolder(ScratchFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ScratchFolder& operator=(ScratchFolder&&) = delete;
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit ScratchFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

}  // namespace

std::expected<void, BurnFailure> burn_captions(const fs::path& take, const fs::path& srt,
                                               const project::CaptionStyle& style, const fs::path& output,
                                               const std::string& ffmpeg) {
  auto failed = [](std::string detail) { return std::unexpected(BurnFailure{BurnFailure::Kind::Failed, std::move(detail)}); };
  auto scratch = ScratchFolder::make();
  if (!scratch) return failed(scratch.error());
  auto captions = read_file(srt);
  if (!captions) return failed(captions.error());
  if (auto copied = write_file_atomic(scratch->path() / kSubtitleFile, *captions); !copied)
    return failed(copied.error());

  process::Command command{.program = ffmpeg,
                           .args = {"-y", "-i", ffmpeg_input_arg(take), "-vf",
                                    project::caption_burn_filter(style, kSubtitleFile), "-c:a", "copy",
                                    ffmpeg_input_arg(output)},
                           .cwd = scratch->path()};
  auto ran = process::run(command);
  if (!ran) return std::unexpected(BurnFailure{BurnFailure::Kind::NotStarted, process::start_cause(ran.error(), command.program)});
  if (!ran->success()) return failed(ffmpeg_error_text(ran->err));
  return {};
}

}  // namespace corv::desktop
