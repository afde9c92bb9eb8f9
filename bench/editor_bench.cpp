// The editor's two hot paths, each against a named peer:
//   - waveform peaks of a 10-minute AAC take (one ffmpeg decode summarised
//     on the fly) against one plain `ffmpeg -i take -vn -ac 2 -ar 48000
//     -f s16le -` decode of the same take drained to nowhere;
//   - `editor_take` scrub and get, repeated, on an MP4 and on an MKV take in
//     use (300 clicks, 20 undo steps), with the waveform and the length
//     answered from cache after the first call: p50 and p99 of one call.
// The peaks and the plain decode run in turns, at least five rounds; each is
// the median of its rounds.
//
// Target: peaks at most 1.2x the plain decode.

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "corv/base/process.hpp"
#include "corv/editor/editor_take.hpp"
#include "corv/settings/app_tools.hpp"
#include "corv/media/media_probe.hpp"
#include "corv/editor/take_waveform.hpp"
#include "corv/project/take_sidecars.hpp"
#include "interleaved.hpp"

namespace {

using namespace corv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPlain = "plain ffmpeg decode of 10 min AAC";
constexpr const char* kPeaks = "waveform peaks of 10 min AAC";
constexpr int kEditorCalls = 400;

// The bench resolves its tools once, as the studio does at start-up.
const desktop::AppTools& tools() {
  static const desktop::AppTools found = desktop::AppTools::from_environment();
  return found;
}
const std::string& ffmpeg() { return tools().ffmpeg; }

struct Takes {
  fs::path folder;
  fs::path long_take;  // 10 minutes, AAC sound
  fs::path mp4;
  fs::path mkv;
};

bool make(const fs::path& out, std::vector<std::string> args) {
  std::vector<std::string> all{"-y", "-hide_banner", "-loglevel", "error"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back("file:" + out.string());
  auto r = process::run({.program = "ffmpeg", .args = all, .timeout = std::chrono::minutes(10)});
  return r && r->success();
}

Takes& takes() {
  static Takes t = [] {
    Takes made;
    made.folder = fs::temp_directory_path() / fmt::format("corv-editor-bench-{}", ::getpid());
    fs::remove_all(made.folder);
    fs::create_directories(made.folder);
    made.long_take = made.folder / "long.mp4";
    made.mp4 = made.folder / "take.mp4";
    made.mkv = made.folder / "take.mkv";
    auto take_of = [](std::string_view seconds, std::string_view picture) -> std::vector<std::string> {
      return {"-f", "lavfi", "-i", fmt::format("testsrc=size={}:rate=5:duration={}", picture, seconds),
              "-f", "lavfi", "-i", fmt::format("sine=frequency=220:beep_factor=4:sample_rate=48000:duration={}", seconds),
              "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-ac", "2", "-shortest"};
    };
    if (!make(made.long_take, take_of("600", "160x90")) || !make(made.mp4, take_of("60", "320x180")) ||
        !make(made.mkv, take_of("60", "320x180"))) {
      fmt::print(stderr, "could not make the takes with ffmpeg\n");
      std::exit(1);
    }
    return made;
  }();
  return t;
}

bool plain_decode() {
  std::uint64_t bytes = 0;
  auto r = process::run({.program = ffmpeg(),
                         .args = {"-i", desktop::ffmpeg_input_arg(takes().long_take), "-vn", "-ac", "2", "-ar",
                                  "48000", "-f", "s16le", "-"},
                         .on_out = [&](std::string_view chunk) { bytes += chunk.size(); }});
  return r && r->success() && bytes > 0;
}

bool waveform_peaks() {
  auto peaks = desktop::decode_take_peaks(takes().long_take, ffmpeg());
  return peaks && peaks->size() == 480;
}

struct Latency {
  double p50 = 0;
  double p99 = 0;
};

// `editor_take` as its pool thread runs it: scrub and get in turn, on a take
// in use: 300 recorded clicks and a full undo stack of 20 steps.
Latency editor_calls(const fs::path& take) {
  const auto library = takes().folder / "library";
  fs::create_directories(library);
  std::vector<project::ClickEvent> clicks;
  for (std::uint64_t i = 0; i < 300; ++i)
    clicks.push_back({fmt::format("c{}", i), i * 190, 100, 80, 1, 1, "single", std::nullopt, project::ZoomEdit{}});
  if (!project::save_take_click_events(take, clicks)) std::exit(1);
  auto first = desktop::run_editor_take(library, take.string(), "open", json::Value(json::Value::Object{}), tools());
  if (!first || (*first)["waveform"].as_array()->size() != 480) {
    fmt::print(stderr, "the first call failed\n");
    std::exit(1);
  }
  for (int i = 0; i < 20; ++i) {
    json::Value hide(json::Value::Object{{"track", i % 2 == 0 ? "audio" : "input"}});
    if (!desktop::run_editor_take(library, take.string(), "hide", hide, tools())) std::exit(1);
  }
  std::vector<double> ms;
  ms.reserve(kEditorCalls);
  for (int i = 0; i < kEditorCalls; ++i) {
    bool scrub = i % 2 == 0;
    json::Value payload(json::Value::Object{{"atMs", json::Value::from_u64(static_cast<std::uint64_t>(i) * 97)}});
    auto start = Clock::now();
    auto view = desktop::run_editor_take(library, take.string(), scrub ? "scrub" : "get", payload, tools());
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!view) {
      fmt::print(stderr, "editor_take failed: {}\n", view.error());
      std::exit(1);
    }
  }
  std::ranges::sort(ms);
  return {ms[ms.size() / 2], ms[ms.size() * 99 / 100]};
}

}  // namespace

int main(int argc, char** argv) {
  const double min_seconds = bench::min_time_seconds(argc, argv, 0.0);
  (void)takes();  // made before the clock starts
  auto timings = bench::run_interleaved({{kPlain, plain_decode}, {kPeaks, waveform_peaks}}, min_seconds, 5);
  if (!timings) {
    fs::remove_all(takes().folder);
    return 1;
  }
  bench::print_timings(*timings);
  double plain = (*timings)[0].median_ms, peaks = (*timings)[1].median_ms;
  fmt::print("\nwaveform peaks of a 10-minute AAC take: {:.0f} ms, plain ffmpeg decode {:.0f} ms, ratio {:.2f} "
             "(target 1.2, {})\n",
             peaks, plain, peaks / plain, peaks <= 1.2 * plain ? "met" : "missed");
  for (const auto& [name, take] : {std::pair{"MP4", takes().mp4}, std::pair{"MKV", takes().mkv}}) {
    auto l = editor_calls(take);
    fmt::print("editor_take scrub and get on a 60 s {} take, {} calls: p50 {:.2f} ms, p99 {:.2f} ms\n", name,
               kEditorCalls, l.p50, l.p99);
  }
  fs::remove_all(takes().folder);
  return 0;
}
