#pragma once
// Media for the render tests, made by Debian's ffmpeg from lavfi sources, and
// what the tests read back: stream facts from ffprobe and single pixels of a
// frame decoded by ffmpeg.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "corv/base/process.hpp"
#include "corv/base/text.hpp"
#include "corv/test_support/scoped_env.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::testing {

namespace fs = std::filesystem;

inline bool run_ok(std::vector<std::string> args, std::string* out = nullptr, std::string_view program = "ffmpeg") {
  auto r = process::run({.program = std::string(program), .args = std::move(args), .timeout = std::chrono::seconds(120)});
  if (out && r) *out = r->out;
  EXPECT_TRUE(r && r->success()) << (r ? r->err : r.error());
  return r && r->success();
}

// A picture of four coloured quarters (red, green / blue, white) with a tone,
// or without sound.
inline void make_quarters(const fs::path& out, double seconds, int width = 320, int height = 240, bool sound = true,
                          int rate = 30) {
  fs::create_directories(out.parent_path());
  int w = width / 2, h = height / 2;
  std::string graph = fmt::format(
      "color=c=red:s={0}x{1}:r={3}:d={2}[a];color=c=lime:s={0}x{1}:r={3}:d={2}[b];color=c=blue:s={0}x{1}:r={3}:d={2}[c];"
      "color=c=white:s={0}x{1}:r={3}:d={2}[d];[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack[v]",
      w, h, seconds, rate);
  std::vector<std::string> args{"-y", "-hide_banner", "-loglevel", "error", "-filter_complex", graph};
  if (sound) args.insert(args.end(), {"-f", "lavfi", "-i", fmt::format("sine=frequency=440:duration={}", seconds)});
  args.insert(args.end(), {"-map", "[v]"});
  if (sound) args.insert(args.end(), {"-map", "0:a", "-c:a", "aac"});
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "file:" + out.string()});
  run_ok(args);
}

// A plain picture of one colour.
inline void make_colour(const fs::path& out, std::string_view colour, double seconds, int width, int height) {
  fs::create_directories(out.parent_path());
  run_ok({"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
          fmt::format("color=c={}:s={}x{}:r=30:d={}", colour, width, height, seconds), "-c:v", "libx264", "-preset",
          "ultrafast", "-pix_fmt", "yuv420p", "file:" + out.string()});
}

// A tone alone.
inline void make_tone(const fs::path& out, double seconds, int frequency = 660) {
  fs::create_directories(out.parent_path());
  run_ok({"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
          fmt::format("sine=frequency={}:duration={}", frequency, seconds), "-c:a", "aac", "file:" + out.string()});
}

// One entry of ffprobe about a stream ("v:0" or "a:0"): duration, width...
inline std::string stream_entry(const fs::path& file, std::string_view stream, std::string_view entry) {
  std::string out;
  run_ok({"-v", "error", "-select_streams", std::string(stream), "-show_entries", fmt::format("stream={}", entry),
          "-of", "csv=p=0", "file:" + file.string()},
         &out, "ffprobe");
  return std::string(text::trim(out));
}

inline double stream_seconds(const fs::path& file, std::string_view stream) {
  auto text = stream_entry(file, stream, "duration");
  try {
    return std::stod(text);
  } catch (...) {
    return -1;
  }
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The pixel at (x, y) of the frame shown at `seconds`.
inline Rgb pixel_at(const fs::path& file, double seconds, int x, int y) {
  std::string out;
  run_ok({"-hide_banner", "-loglevel", "error", "-ss", fmt::format("{:.3f}", seconds), "-i", "file:" + file.string(),
          "-frames:v", "1", "-vf", fmt::format("format=rgb24,crop=1:1:{}:{}", x, y), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
         &out);
  if (out.size() < 3) return {-1, -1, -1};
  return {static_cast<unsigned char>(out[0]), static_cast<unsigned char>(out[1]), static_cast<unsigned char>(out[2])};
}

// Which of the test colours a pixel is closest to.
inline std::string colour_name(Rgb p) {
  struct Named {
    const char* name;
    Rgb rgb;
  };
  static constexpr Named kColours[] = {{"red", {255, 0, 0}},   {"lime", {0, 255, 0}},     {"blue", {0, 0, 255}},
                                       {"white", {255, 255, 255}}, {"black", {0, 0, 0}},  {"yellow", {255, 255, 0}}};
  const Named* best = nullptr;
  int best_d = 0;
  for (const auto& c : kColours) {
    int d = (p.r - c.rgb.r) * (p.r - c.rgb.r) + (p.g - c.rgb.g) * (p.g - c.rgb.g) + (p.b - c.rgb.b) * (p.b - c.rgb.b);
    if (!best || d < best_d) {
      best = &c;
      best_d = d;
    }
  }
  return best_d > 60 * 60 * 3 ? fmt::format("({},{},{})", p.r, p.g, p.b) : best->name;
}

// The system's temporary folder (TMPDIR) moved to a folder of the test's own
// while this lives, so that what the code under test leaves there is told
// apart from what other tests make at the same time.
class OwnTemporaryFolder {
 public:
  [[nodiscard]] const fs::path& path() const { return folder_.path(); }
  // The names of what is in it.
  [[nodiscard]] std::vector<std::string> entries() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder_.path())) found.push_back(e.path().filename().string());
    return found;
  }

 private:
  test_support::TempFolder folder_{"corv-tmp"};
  test_support::ScopedEnv env_{"TMPDIR", folder_.path().string()};
};

}  // namespace corv::testing
