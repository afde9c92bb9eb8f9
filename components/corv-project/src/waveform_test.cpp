/*
 * Checks PeakSummary and the waveform file helpers. Frames are built as little-endian 16-bit
 * stereo pairs. A plain reference algorithm that knows the frame count up front gives the expected
 * peaks, and the streaming summary must match them exactly across many lengths, sounds and chunk
 * sizes. The file tests cover the cache and sidecar names beside a take, acceptance of a cache
 * file only for a matching size and time, and peaks read from a raw sound file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <random>

#include "corv/base/fs.hpp"
#include "corv/project/editor.hpp"
#include "corv/project/waveform.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

namespace fs = std::filesystem;

std::string frames_of(const std::vector<std::pair<std::int16_t, std::int16_t>>& frames) {
  std::string out;
  for (auto [l, r] : frames)
    for (auto s : {l, r}) {
      // Each sample is written low byte first, left then right, 4 bytes per frame.
      auto u = static_cast<std::uint16_t>(s);
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    }
  return out;
}

// The peaks the plain way: the frame count known first, each frame put in its
// bucket, the largest kept, rounded at the end.
std::vector<float> reference_peaks(std::string_view bytes) {
  // The division drops a trailing partial frame.
  std::uint64_t count = bytes.size() / 4;
  std::uint64_t n = std::min<std::uint64_t>(count, 480);
  std::vector<float> peaks(n, 0.0f);
  for (std::uint64_t i = 0; i < count; ++i) {
    auto sample = [&](std::size_t at) {
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                                                  (static_cast<unsigned char>(bytes[at + 1]) << 8)));
    };
    int a = std::max(std::abs(int{sample(i * 4)}), std::abs(int{sample(i * 4 + 2)}));
    float v = std::min(static_cast<float>(a) / 32767.0f, 1.0f);
    // i * n / count puts frame i in the same bucket as the summary's ceil-based bucket starts. The
    // min only guards the top.
    std::uint64_t b = std::min(i * n / count, n - 1);
    if (v > peaks[b]) peaks[b] = v;
  }
  // Rounding after taking the maximum gives the same values as the summary's per-level rounding,
  // because rounding keeps order.
  for (auto& p : peaks) p = std::round(p * 1000.0f) / 1000.0f;
  return peaks;
}

std::vector<float> summary_peaks(std::string_view bytes, std::size_t chunk) {
  PeakSummary s;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) s.add(bytes.substr(at, chunk));
  // peaks is asked for exactly the frames added, so no bucket is padded with silence.
  return s.peaks(s.frames());
}

TEST(Peaks, SmallCasesFromTheFrames) {
  // -32768 gives 32768, which is clamped to 1.0, and 16384 / 32767 rounds to 0.5. Empty input, or
  // fewer than 4 bytes, gives no frames and no buckets.
  EXPECT_EQ(summary_peaks(frames_of({{-32768, 0}}), 4), std::vector<float>{1.0f});
  EXPECT_EQ(summary_peaks(frames_of({{16384, -16384}}), 4), std::vector<float>{0.5f});
  EXPECT_EQ(summary_peaks("", 4), std::vector<float>{});
  EXPECT_EQ(summary_peaks("abc", 4), std::vector<float>{});

  std::vector<std::pair<std::int16_t, std::int16_t>> hundred;
  // 100 frames give 100 buckets, so bucket 10 holds only frame 10, whose magnitude is 3000.
  for (int i = 0; i < 100; ++i) hundred.emplace_back(static_cast<std::int16_t>(i * 300), 0);
  auto peaks = summary_peaks(frames_of(hundred), 4);
  ASSERT_EQ(peaks.size(), 100u);  // one frame per bucket
  EXPECT_EQ(peaks[10], std::round(3000.0f / 32767.0f * 1000.0f) / 1000.0f);

  std::vector<std::pair<std::int16_t, std::int16_t>> pairs;
  // 960 frames in 480 buckets put one 100 and one 32767 in each bucket, so every bucket is 1.0.
  for (int i = 0; i < 960; ++i) pairs.emplace_back(static_cast<std::int16_t>(i % 2 == 0 ? 100 : 32767), 0);
  auto two_each = summary_peaks(frames_of(pairs), 4);
  ASSERT_EQ(two_each.size(), 480u);
  EXPECT_EQ(two_each[7], 1.0f);
}

// One pass with the count learned at the end gives exactly the peaks of the
// plain algorithm, whatever the length, the sound and the chunking.
TEST(Peaks, OnePassMatchesThePlainAlgorithm) {
  // A fixed seed keeps the noise the same on every run.
  std::mt19937 random(7);
  struct Sound {
    const char* name;
    std::function<std::int16_t(std::size_t, std::size_t)> sample;
  } sounds[] = {
      {"noise", [&](std::size_t, std::size_t) { return static_cast<std::int16_t>(random() & 0xFFFF); }},
      {"swell", [](std::size_t i, std::size_t) { return static_cast<std::int16_t>(i * 7919 % 32768); }},
      {"rising", [](std::size_t i, std::size_t n) { return static_cast<std::int16_t>(i * 32767 / n); }},
      {"falling", [](std::size_t i, std::size_t n) { return static_cast<std::int16_t>((n - i) * 32767 / n); }},
      {"tone", [](std::size_t i, std::size_t) { return static_cast<std::int16_t>(20000 * std::sin(static_cast<double>(i) * 0.0576)); }},
      {"silence", [](std::size_t, std::size_t) { return std::int16_t{0}; }},
  };
  // Lengths sit just below, at and above 480 and 2048, and the large ones force repeated merging.
  for (std::size_t frames : {1u, 3u, 479u, 480u, 481u, 2047u, 2048u, 2049u, 4097u, 100'003u, 3'000'017u}) {
    for (const auto& sound : sounds) {
      // Long inputs use only two sounds to keep the test quick.
      if (frames > 200'000 && std::string_view(sound.name) != "noise" && std::string_view(sound.name) != "rising")
        continue;
      std::string bytes;
      bytes.reserve(frames * 4);
      for (std::size_t i = 0; i < frames; ++i) {
        auto s = sound.sample(i, frames);
        // The right sample is -s/2, so its magnitude never exceeds the left one.
        bytes += frames_of({{s, static_cast<std::int16_t>(-s / 2)}});
      }
      auto expected = reference_peaks(bytes);
      EXPECT_EQ(summary_peaks(bytes, 65536), expected) << sound.name << " " << frames;
      if (frames < 5000) {
        // Three-byte chunks split most frames, and the extra byte is a partial frame that must be
        // ignored.
        EXPECT_EQ(summary_peaks(bytes + "x", 3), expected) << sound.name << " " << frames;
      }
    }
  }
  // A read ending inside a frame gives the same peaks as the unsplit input.
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes += frames_of({{static_cast<std::int16_t>(i), 0}});
  EXPECT_EQ(summary_peaks(bytes, 65535), summary_peaks(bytes, 65536));
}

TEST(Peaks, FramesPastThoseAddedAreSilence) {
  PeakSummary s;
  s.add(frames_of({{32767, 0}, {32767, 0}}));
  // level_of caps the range at the two frames added, so buckets 2 and 3 are 0.
  EXPECT_EQ(s.peaks(4), (std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f}));
}

class WaveformFiles : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // These tests write straight into the folder, so it is created first.
    fs::create_directories(dir_);
  }
};

TEST_F(WaveformFiles, CacheFileNamesAndSidecars) {
  EXPECT_EQ(waveform_cache_path(dir_ / "demo.mp4"),
            (std::vector<fs::path>{dir_ / "demo.mp4.wave.json", dir_ / "demo.wave.json"}));
  EXPECT_EQ(waveform_cache_path(dir_ / "demo"), (std::vector<fs::path>{dir_ / "demo.wave.json"}));
  // A name that is not valid text falls back to "take" for both name and stem, leaving a single
  // candidate.
  EXPECT_EQ(waveform_cache_path(dir_ / "bad\xFF.mp4"),
            (std::vector<fs::path>{dir_ / "take.wave.json"}));
  auto sidecars = pcm_sidecar_candidates(dir_ / "demo.mp4");
  // There are four tracks, each by name and by stem.
  ASSERT_EQ(sidecars.size(), 8u);
  EXPECT_EQ(sidecars[0], dir_ / "demo.mp4.mix.pcm");
  EXPECT_EQ(sidecars[1], dir_ / "demo.mix.pcm");
  EXPECT_EQ(sidecars[7], dir_ / "demo.camera.pcm");
  // Without an extension, name and stem are the same, so each track appears once.
  EXPECT_EQ(pcm_sidecar_candidates(dir_ / "demo").size(), 4u);
}

TEST_F(WaveformFiles, TheCacheFileIsTrustedOnlyForTheSameTake) {
  auto take = dir_ / "demo.mp4";
  std::ofstream(take) << "media bytes";
  // The take holds 11 bytes, the size the cache file must carry.
  auto stamp = *file_stamp(take);
  EXPECT_EQ(stamp.bytes, 11u);
  ASSERT_TRUE(write_waveform_cache(take, {0.5f, 0.25f}));
  // The keys are written in this order, compactly.
  EXPECT_EQ(read_file(dir_ / "demo.mp4.wave.json"),
            fmt::format(R"({{"bytes":11,"modifiedMs":{},"peaks":[0.5,0.25]}})", stamp.modified_ms));
  // Writing also fills the in-memory cache under the wave key.
  EXPECT_EQ(cached_peaks(wave_peaks_key(take, stamp)), (std::vector<float>{0.5f, 0.25f}));
  EXPECT_EQ(read_waveform_cache(dir_ / "demo.mp4.wave.json", stamp), (std::vector<float>{0.5f, 0.25f}));

  FileStamp other = stamp;
  other.bytes = 12;
  EXPECT_EQ(read_waveform_cache(dir_ / "demo.mp4.wave.json", other), std::nullopt);
  other = stamp;
  other.modified_ms += 1;
  EXPECT_EQ(read_waveform_cache(dir_ / "demo.mp4.wave.json", other), std::nullopt);
  // Non-number peaks are skipped. A list of only invalid peaks, a fractional byte count and a
  // top-level array are each rejected.
  const std::pair<std::string, std::optional<std::vector<float>>> cases[] = {
      {fmt::format(R"({{"bytes":11,"modifiedMs":{},"peaks":["a",1,null,0.5]}})", stamp.modified_ms),
       std::vector<float>{1.0f, 0.5f}},
      {fmt::format(R"({{"bytes":11,"modifiedMs":{},"peaks":["a"]}})", stamp.modified_ms), std::nullopt},
      {fmt::format(R"({{"bytes":11.0,"modifiedMs":{},"peaks":[1]}})", stamp.modified_ms), std::nullopt},
      {"[1,2]", std::nullopt},
  };
  for (const auto& [bytes, peaks] : cases) {
    std::ofstream(dir_ / "demo.wave.json") << bytes;
    EXPECT_EQ(read_waveform_cache(dir_ / "demo.wave.json", stamp), peaks) << bytes;
  }
  ASSERT_TRUE(write_waveform_cache(take, {}));  // nothing to write
}

TEST_F(WaveformFiles, SoundFilePeaks) {
  std::ofstream(dir_ / "a.pcm", std::ios::binary) << frames_of({{16384, 0}, {0, -32768}});
  // Each frame gets its own bucket: 0.5 from the left channel, then 1.0 from -32768 on the right.
  EXPECT_EQ(pcm_file_peaks(dir_ / "a.pcm", 2), (std::vector<float>{0.5f, 1.0f}));
  // A frame count of 1 reads only the first frame and ignores the rest of the file.
  EXPECT_EQ(pcm_file_peaks(dir_ / "a.pcm", 1), (std::vector<float>{0.5f}));
  // A missing file gives an error, not an empty result.
  EXPECT_FALSE(pcm_file_peaks(dir_ / "missing.pcm", 1));
}

}  // namespace
}  // namespace corv::project
