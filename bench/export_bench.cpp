// Clip exports against the plain one-line ffmpeg command that cuts and
// encodes the same 10 s span of a 720p take with sound, with the same
// encoder settings, in one run:
//   - an export without motion;
//   - an export with one click zoom;
//   - an export with one motion preset (a pan, drawn by zoompan).
// The runs take turns over eight rounds, each run first twice, so that a change
// in the machine's load falls on all of them alike; each row is the median of
// its rounds.
//
// Target: the export without motion at most 1.05x the plain command. The
// other two rows print their ratios.

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "corv/base/process.hpp"
#include "corv/export/clip_export.hpp"
#include "corv/settings/app_tools.hpp"
#include "corv/export/ffmpeg_runner.hpp"
#include "corv/media/media_probe.hpp"
#include "corv/project/motion_presets.hpp"

namespace {

using namespace corv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 8;
constexpr std::uint64_t kStartMs = 4000;
constexpr std::uint64_t kEndMs = 14000;

void fail(std::string_view what) {
  fmt::print(stderr, "export_bench: {}\n", what);
  std::exit(1);
}

void make_take(const fs::path& out) {
  auto r = process::run({.program = "ffmpeg",
                         .args = {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "testsrc2=size=1280x720:rate=30:duration=20", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "libx264", "-preset",
                                  "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "file:" + out.string()},
                         .timeout = std::chrono::minutes(10)});
  if (!r || !r->success()) fail("could not make the take with ffmpeg");
}

double timed_ms(const std::function<void()>& run) {
  auto start = Clock::now();
  run();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v[v.size() / 2];
}

}  // namespace

int main() {
  auto folder = fs::temp_directory_path() / fmt::format("corv-export-bench-{}", ::getpid());
  fs::remove_all(folder);
  fs::create_directories(folder / "plain");
  fs::create_directories(folder / "zoom");
  fs::create_directories(folder / "pan");
  auto take = folder / "take.mp4";
  make_take(take);
  // Each export reads its own copy, so that each finds the motion it is meant to draw.
  fs::copy_file(take, folder / "zoom" / "take.mp4");
  fs::copy_file(take, folder / "pan" / "take.mp4");

  const std::vector<project::TimelineClip> clips{{"c", kStartMs, kEndMs}};
  std::vector<project::ClickEvent> zoom_clicks{{"a", 9000, 320, 200, 0, 0, "single", std::nullopt, project::ZoomEdit{}}};
  std::vector<project::ClickEvent> marker{{"m", 9000, 320, 200, 0, 0, "single", std::nullopt, std::nullopt}};
  auto pan = project::motion_spec_from_clicks(marker);
  if (!project::apply_motion_preset(marker, pan, "pan", "m")) fail("no pan");
  if (!project::save_motion_spec(project::motion_file_path(folder / "pan" / "take.mp4"), pan)) fail("no motion file");

  const std::string ffmpeg = desktop::AppTools::from_environment().ffmpeg;
  auto plain = [&] {
    auto r = process::run({.program = ffmpeg,
                           .args = {"-y", "-hide_banner", "-loglevel", "error", "-ss", "4.000", "-to", "14.000", "-i",
                                    desktop::ffmpeg_input_arg(take), "-map", "0:v:0", "-map", "0:a:0?", "-c:v",
                                    "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                    "-movflags", "+faststart", desktop::ffmpeg_input_arg(folder / "plain" / "out.mp4")}});
    if (!r || !r->success()) fail("the plain command failed");
  };
  auto export_of = [&](const fs::path& source, std::span<const project::ClickEvent> clicks) {
    return [&, source, clicks] {
      auto done = desktop::render_edit(source, clips, clicks, source.parent_path() / "take-export.mp4", ffmpeg);
      if (!done) fail("an export failed: " + done.error());
    };
  };
  auto without_motion = export_of(take, {});
  auto with_zoom = export_of(folder / "zoom" / "take.mp4", zoom_clicks);
  auto with_pan = export_of(folder / "pan" / "take.mp4", marker);

  std::vector<double> t_plain, t_none, t_zoom, t_pan;
  const std::pair<std::function<void()>, std::vector<double>*> runs[] = {
      {plain, &t_plain}, {without_motion, &t_none}, {with_zoom, &t_zoom}, {with_pan, &t_pan}};
  // The filter-option probe and the page cache, before the clock.
  (void)desktop::filter_file_option(ffmpeg);
  plain();
  // Each round starts with another run, so that none always follows the same one.
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < std::size(runs); ++i) {
      const auto& [run, times] = runs[(i + static_cast<std::size_t>(round)) % std::size(runs)];
      times->push_back(timed_ms(run));
    }
  }
  double p = median(t_plain);
  fmt::print("\nclip export of a 10 s span of a 720p take with sound, median of {} rounds\n", kRounds);
  fmt::print("  plain ffmpeg cut and encode            {:8.0f} ms\n", p);
  fmt::print("  export without motion                  {:8.0f} ms   ratio {:.3f} (target 1.05, {})\n",
             median(t_none), median(t_none) / p, median(t_none) <= 1.05 * p ? "met" : "missed");
  fmt::print("  export with one click zoom             {:8.0f} ms   ratio {:.3f}\n", median(t_zoom),
             median(t_zoom) / p);
  fmt::print("  export with a motion preset (pan)      {:8.0f} ms   ratio {:.3f}\n", median(t_pan), median(t_pan) / p);
  fs::remove_all(folder);
  return 0;
}
