/*
 * Burns a take's captions into a new video with ffmpeg. The subtitle file is copied into the
 * pending output under a fixed name, and the caption filter names that copy; the render's result
 * is checked and the output is only replaced on commit. A run that cannot be started is reported
 * as NotStarted, and every other failure, from reading the subtitles to the commit, as Failed.
 */
#include "corv/export/caption_burn.hpp"

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/export/ffmpeg_runner.hpp"
#include "corv/base/process.hpp"
#include "corv/media/media_probe.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;
using project::BurnFailure;

// The same name is used when adding the copy and in the filter, so the filter text never holds the
// subtitle file's own path.
constexpr std::string_view kSubtitleFile = "captions.srt";

}  // namespace

std::expected<void, BurnFailure> burn_captions(const fs::path& take, const fs::path& srt,
                                               const project::CaptionStyle& style, const fs::path& output,
                                               const std::string& ffmpeg) {
  // Wraps a detail as a Failed burn, for every failure after the process has started or before it.
  auto failed = [](std::string detail) { return std::unexpected(BurnFailure{BurnFailure::Kind::Failed, std::move(detail)}); };
  auto captions = read_file(srt);
  if (!captions) return failed(captions.error());
  auto pending = PendingOutput::create(output);
  if (!pending) return failed(pending.error());
  if (auto copied = pending->add_file(kSubtitleFile, *captions); !copied) return failed(copied.error());

  // Quiet, as every render: the banner would print the take's metadata
  // among the lines that are read for write errors.
  auto command = pending->command(ffmpeg, {"-y", "-hide_banner", "-loglevel", "error", "-nostats", "-i",
                                           ffmpeg_input_arg(take), "-vf",
                                           project::caption_burn_filter(style, kSubtitleFile), "-c:a", "copy"});
  auto ran = process::run(command);
  // Only a process that could not be started is NotStarted; the cause is phrased with the
  // program's name.
  if (!ran) return std::unexpected(BurnFailure{BurnFailure::Kind::NotStarted, process::start_cause(ran.error(), command.program)});
  // A run that started but did not write a whole output fails here; per the tests, a run ended by
  // a signal names the signal, and the earlier output stays as it was.
  if (auto whole = pending->check(*ran, ffmpeg); !whole) return failed(std::move(whole).error());
  if (auto moved = pending->commit(); !moved) return failed(std::move(moved).error());
  return {};
}

}  // namespace corv::desktop
