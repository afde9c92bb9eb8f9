/*
 * Chooses which ffmpeg program to run. It takes a configured path if it names a regular file, else
 * an ffmpeg beside the running executable, else the first of a few common install paths that
 * exists, and otherwise the bare name "ffmpeg".
 */
#include "corv/capture/ffmpeg_program.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "corv/base/text.hpp"

namespace corv::capture {
namespace {

// Uses the error_code overload so a missing or unreadable path yields false instead of throwing.
bool names_regular_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string find_ffmpeg(const std::optional<std::string>& ffmpeg_path) {
  if (ffmpeg_path && text::is_valid_utf8(*ffmpeg_path)) {
    std::string chosen(text::trim(*ffmpeg_path));
    if (!chosen.empty() && names_regular_file(chosen)) return chosen;
  }
  std::error_code ec;
  // Reads the running executable's path through /proc; if that fails, this step is skipped.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto beside = self.parent_path() / "ffmpeg";
    if (names_regular_file(beside)) return beside.string();
  }
  for (const char* known : {"/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg"})
    if (names_regular_file(known)) return known;
  return "ffmpeg";
}

}  // namespace corv::capture
