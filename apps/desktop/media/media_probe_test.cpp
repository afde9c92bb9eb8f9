/*
 * Tests the MP4 box readers on byte strings built here and the text parsers on literal ffprobe and
 * ffmpeg output. The probe chain is tested with shell scripts named ffprobe and ffmpeg, placed in
 * a folder named by PATH, which record their arguments. box, large_box, mvhd_v0, mvhd_v1 and hdlr
 * assemble big-endian boxes, and Mp4Walk writes them under the test home and opens them. Each
 * ProbeChain script writes its argument list to a file named after itself, so a test can tell
 * which stage ran. RealTakes runs ffmpeg from the search path to make real files and needs it
 * installed.
 */
#include "corv/media/media_probe.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "corv/base/process.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using testing::HomeTest;
using testing::ScopedEnv;

// The ceiling that the saturating code under test clamps to.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
using Bytes = std::string;

// Big-endian, matching the decoder: be32(500) gives 00 00 01 F4.
Bytes be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
Bytes be64(std::uint64_t v) { return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v)); }

// A box with a 32-bit size that counts its header.
Bytes box(std::string_view type, const Bytes& content) {
  // For example, box("free", "abc") is 11 bytes with a size field of 11.
  return be32(static_cast<std::uint32_t>(content.size() + 8)) + std::string(type) + content;
}
// A box whose size is 1, with the real size in the 64-bit field.
Bytes large_box(std::string_view type, const Bytes& content) {
  // The 16 counts the 4-byte size, the 4-byte type and the 8-byte large size.
  return be32(1) + std::string(type) + be64(content.size() + 16) + content;
}
// The content of a movie header of either version.
Bytes mvhd_v0(std::uint32_t timescale, std::uint32_t duration) {
  // Version byte 0, then 8 bytes of times, timescale, duration and 80 padding bytes: 100 bytes in
  // all, under the 256-byte limit.
  return Bytes("\0\0\0\0", 4) + Bytes(8, '\0') + be32(timescale) + be32(duration) + Bytes(80, '\0');
}
Bytes mvhd_v1(std::uint32_t timescale, std::uint64_t duration) {
  // Version byte 1, then 16 bytes of times, timescale, a 64-bit duration and padding: 112 bytes.
  return Bytes("\1\0\0\0", 4) + Bytes(16, '\0') + be32(timescale) + be64(duration) + Bytes(80, '\0');
}
// Eight zero bytes put `kind` at bytes 8 to 11 of the content, where audio_walk reads it.
Bytes hdlr(std::string_view kind) { return box("hdlr", Bytes(8, '\0') + std::string(kind) + Bytes(12, '\0')); }
// A 28-byte leading box that every walk must step over.
const Bytes kFtyp = box("ftyp", "isom" + be32(512) + "isomiso2mp41");

std::vector<std::uint8_t> as_vector(const Bytes& b) { return {b.begin(), b.end()}; }

TEST(MvhdDuration, ReadsBothVersionsAndRefusesWhatItCannotTrust) {
  struct Case {
    const char* what;
    Bytes content;
    std::optional<std::uint64_t> ms;
  };
  const Case cases[] = {
      {"version 0, timescale 1000", mvhd_v0(1000, 62500), 62500},
      {"version 1, timescale 90000", mvhd_v1(90000, 900000), 10000},
      {"rounded down", mvhd_v0(3, 1), 333},
      {"duration 0 is 0 (the probe moves on)", mvhd_v0(1000, 0), 0},
      {"a product past 64 bits is held at the largest value", mvhd_v1(1000, kMax / 10), kMax / 1000},
      {"timescale 0", mvhd_v0(0, 500), std::nullopt},
      {"unknown version", Bytes("\2", 1) + Bytes(40, '\0'), std::nullopt},
      {"version 0 shorter than 20 bytes", mvhd_v0(1000, 5).substr(0, 19), std::nullopt},
      {"version 1 shorter than 32 bytes", mvhd_v1(1000, 5).substr(0, 31), std::nullopt},
      {"no content", Bytes(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mvhd_duration_ms(as_vector(c.content)), c.ms) << c.what;
}

class Mp4Walk : public HomeTest {
 protected:
  // Each call rewrites take.mp4 unless another name is given.
  std::filesystem::path file(const Bytes& bytes, std::string_view name = "take.mp4") {
    auto path = home_ / name;
    write(path, bytes);
    return path;
  }
  std::optional<std::uint64_t> duration_of(const Bytes& bytes) {
    // Walks the whole file, from 0 to its size, as probe_media_duration does.
    auto f = MediaFile::open(file(bytes));
    EXPECT_TRUE(f) << (f ? "" : f.error());
    return mp4_duration_ms(*f, 0, f->size());
  }
  bool audio_of(const Bytes& bytes) { return media_has_audio_track(file(bytes)); }
};

TEST_F(Mp4Walk, FindsTheMovieHeaderOrStopsAtABoxItCannotTrust) {
  const Bytes moov = box("moov", box("mvhd", mvhd_v0(1000, 62500)));
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<std::uint64_t> ms;
  };
  const Case cases[] = {
      {"header inside moov", kFtyp + moov, 62500},
      {"header at the top level", kFtyp + box("mvhd", mvhd_v1(90000, 900000)), 10000},
      {"a box of size 1 is stepped over by its large size", kFtyp + large_box("free", Bytes(300, 'x')) + moov, 62500},
      {"moov of size 1", large_box("moov", box("mvhd", mvhd_v0(1000, 7000))), 7000},
      {"a moov of size 0 runs to the end", kFtyp + be32(0) + "moov" + box("mvhd", mvhd_v0(1000, 4000)), 4000},
      {"a free box of size 0 swallows the rest", kFtyp + be32(0) + "free" + moov, std::nullopt},
      {"moov without a header: the walk goes on after it", box("moov", box("trak", Bytes(20, 'x'))) + moov, 62500},
      {"a box claiming to run past the end", kFtyp + be32(100000) + "free" + moov, std::nullopt},
      {"a size below its header", be32(4) + "free" + moov, std::nullopt},
      {"a large size below its header", be32(1) + "free" + be64(8) + moov, std::nullopt},
      {"a header content above 256 bytes is not read", box("moov", box("mvhd", mvhd_v0(1000, 5) + Bytes(200, '\0'))),
       std::nullopt},
      {"timescale 0 ends the walk", box("mvhd", mvhd_v0(0, 5)) + moov, std::nullopt},
      {"a file shorter than one box header", Bytes("\0\0\0", 3), std::nullopt},
      {"the last box ends with no room for another", kFtyp + box("free", "abc"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(duration_of(c.bytes), c.ms) << c.what;
}

// Each header claims exactly the headers below it plus the 108-byte mvhd box, so every size is
// valid. Only the depth cap of 32 stops the walk.
TEST_F(Mp4Walk, BoxesNestedDeeperThanAnyRealFileEndWithoutADuration) {
  // A crafted file of 100,000 moov boxes each holding the next must not
  // exhaust the stack.
  constexpr std::uint32_t kDepth = 100'000;
  Bytes bytes;
  bytes.reserve(kDepth * 8 + 200);
  // Header i covers the 8-byte headers from i to the innermost one, plus the mvhd box.
  for (std::uint32_t i = 0; i < kDepth; ++i) bytes += be32((kDepth - i) * 8 + 108) + "moov";
  bytes += box("mvhd", mvhd_v0(1000, 5000));
  EXPECT_EQ(duration_of(bytes), std::nullopt);
  // Three levels lie well within the cap, so the duration is found.
  Bytes shallow = box("moov", box("moov", box("moov", box("mvhd", mvhd_v0(1000, 5000)))));
  EXPECT_EQ(duration_of(shallow), 5000u);
}

TEST_F(Mp4Walk, SoundTrackIsASounHandlerInAnyTrack) {
  // An mdhd of zero bytes comes before the hdlr, so the walk must step over it.
  auto track = [](std::string_view kind) { return box("trak", box("mdia", box("mdhd", Bytes(24, '\0')) + hdlr(kind))); };
  const Bytes mvhd = box("mvhd", mvhd_v0(1000, 1000));
  struct Case {
    const char* what;
    Bytes bytes;
    bool audio;
  };
  const Case cases[] = {
      {"video only", kFtyp + box("moov", mvhd + track("vide")), false},
      {"sound in the second track", kFtyp + box("moov", mvhd + track("vide") + track("soun")), true},
      {"sound in the only track, moov of size 1", large_box("moov", track("soun")), true},
      {"a sound handler in a track past the end of the file", kFtyp + be32(10000) + "moov" + track("soun"), false},
      {"a sound handler beyond a box that overruns", box("moov", be32(500) + "trak" + track("soun")), false},
      {"no moov at all", kFtyp + box("mdat", Bytes(64, 'x')), false},
      {"a sound handler outside any track still counts", box("moov", hdlr("soun")), true},
  };
  for (const auto& c : cases) EXPECT_EQ(audio_of(c.bytes), c.audio) << c.what;
  // A file that cannot be opened gives false.
  EXPECT_FALSE(media_has_audio_track(home_ / "missing.mp4"));
}

// A render's read-back: its top-level boxes end exactly where the file
// does, with media data among them, wherever the movie header stands.
TEST_F(Mp4Walk, TheTopLevelBoxesCoverTheWholeFileWithMediaData) {
  const Bytes moov = box("moov", box("mvhd", mvhd_v0(1000, 62500)));
  const Bytes mdat = box("mdat", Bytes(64, 'x'));
  const Bytes faststart = kFtyp + moov + box("free", "") + mdat;
  struct Case {
    const char* what;
    Bytes bytes;
    bool whole;
  };
  const Case cases[] = {
      {"movie header first", faststart, true},
      {"movie header last", kFtyp + mdat + moov, true},
      {"media data of size 1", kFtyp + moov + large_box("mdat", Bytes(64, 'x')), true},
      {"media data of size 0 runs to the end", kFtyp + moov + be32(0) + "mdat" + Bytes(64, 'x'), true},
      {"cut in the media data", faststart.substr(0, faststart.size() - 1), false},
      {"cut in the media data's header", kFtyp + moov + mdat.substr(0, 6), false},
      {"cut right after the movie header", kFtyp + moov, false},
      {"cut before the media data", kFtyp + moov + box("free", ""), false},
      {"cut in the movie header", kFtyp + mdat + moov.substr(0, moov.size() - 1), false},
      {"a byte after the last box", faststart + "x", false},
      {"media data without data", kFtyp + moov + box("mdat", ""), false},
      {"a size of 0 before the last box", kFtyp + be32(0) + "free" + moov + mdat, false},  // it swallows them
      {"a large size past the end", kFtyp + moov + be32(1) + "mdat" + be64(1000) + Bytes(64, 'x'), false},
      {"no boxes", Bytes(), false},
  };
  for (const auto& c : cases) {
    auto f = MediaFile::open(file(c.bytes));
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(mp4_boxes_cover_file(*f), c.whole) << c.what;
  }
}

TEST_F(Mp4Walk, OnlyRegularFilesOpenAndAFifoDoesNotBlock) {
  auto fifo = home_ / "pipe.mp4";
  // Opening the FIFO must return, not wait for a writer.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(MediaFile::open(fifo));
  // A folder opens but fails the regular-file check.
  EXPECT_FALSE(MediaFile::open(home_));
  EXPECT_FALSE(MediaFile::open(home_ / "missing.mp4"));
  EXPECT_FALSE(media_has_audio_track(fifo));
}

TEST(FfprobeDuration, ParsesTheSecondsAndTellsZeroApartFromNothing) {
  using Told = std::optional<std::optional<std::uint64_t>>;
  const Told go_on = std::nullopt;
  const Told zero = std::optional<std::uint64_t>{};
  struct Case {
    std::string out;
    Told told;
  };
  const Case cases[] = {
      {"12.3456\n", std::optional<std::uint64_t>{12345}},  // truncated, not rounded
      {"  3\n", std::optional<std::uint64_t>{3000}},
      {"+1.5", std::optional<std::uint64_t>{1500}},
      {"1e1", std::optional<std::uint64_t>{10000}},
      {"inf", std::optional<std::uint64_t>{kMax}},
      {"1e400", std::optional<std::uint64_t>{kMax}},
      {"0.000000\n", zero},
      {"-4.5", zero},
      {"NaN", zero},
      {"0.0001", zero},
      {"N/A\n", go_on},
      {"", go_on},
      {"12.5 s", go_on},
      {"+-1", go_on},
      {"0x10", go_on},
      {"1.5\xff", go_on},
  };
  for (const auto& c : cases) EXPECT_EQ(ffprobe_duration_ms(c.out), c.told) << c.out;
}

TEST(FfmpegBanner, ReadsTheFirstDurationLine) {
  struct Case {
    std::string after;  // what follows "Duration:"
    std::optional<std::uint64_t> ms;
  };
  const Case cases[] = {
      {" 00:01:02.50, start: 0.000000, bitrate: 1000 kb/s", 62500},
      {" 01:02:03.04", 3723040},
      {" 00:00:05.123456", 5123},
      {" 00:00:05", 5000},
      {" 00:00:05.", 5000},
      {" +00:00:05.5", 5500},
      {" 00:00:01:99.25", 1250},  // pieces after the third are not looked at
      {" 00:00:00.00", std::nullopt},
      {" N/A, bitrate: N/A", std::nullopt},
      {" 02:03.5", std::nullopt},
      {" 00:00:05.5x", std::nullopt},
      {" 00:-1:05", std::nullopt},
      {" 00:00:99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case is followed by ", bitrate", so the comma cut always applies.
    std::string banner =
        "Input #0, mov,mp4, from 'file:/t.mp4':\n  Duration:" + c.after + ", bitrate: 5 kb/s\n    Stream #0:0\n";
    EXPECT_EQ(ffmpeg_banner_duration_ms(banner), c.ms) << c.after;
  }
  // Only the text before the second "Duration:" is read, so the first input's 2 s wins.
  EXPECT_EQ(ffmpeg_banner_duration_ms("Input #0\n  Duration: 00:00:02.00, start: 0.0\nInput #1\n  Duration: 00:00:09.00, "
                                      "start: 0.0\n"),
            2000u);
  // Without the comma ffmpeg always prints, the line runs on into the next.
  EXPECT_EQ(ffmpeg_banner_duration_ms("  Duration: 00:00:02\n  Stream #0:0\n"), std::nullopt);
  // Without the marker there is nothing to read.
  EXPECT_EQ(ffmpeg_banner_duration_ms("/tmp/x.mp4: No such file or directory\n"), std::nullopt);
}

TEST(FfmpegErrorText, IsTheLastNonBlankLine) {
  struct Case {
    std::string err;
    std::string text;
  };
  const Case cases[] = {
      {"frame= 1\nConversion failed!\n", "Conversion failed!"},
      {"first\nlast line\n\n   \n", "last line"},
      {"a\n  padded line  \n", "  padded line  "},
      {"a\r\nwindows line\r\n", "windows line"},
      {"no line end", "no line end"},
      {"bad \xff byte\n", "bad \xEF\xBF\xBD byte"},
      {"", "ffmpeg failed"},
      {"\n  \n\t\r\n", "ffmpeg failed"},
      // A full disk, whatever ffmpeg says last.
      {"Could not write header for output file #0 (incorrect codec parameters ?): No space left on device\n"
       "Error initializing output stream 0:0 -- \n",
       std::string(kFfmpegDiskFull)},
      {"[mp4 @ 0x1] av_interleaved_write_frame(): No space left on device\nConversion failed!\n",
       std::string(kFfmpegDiskFull)},
  };
  for (const auto& c : cases) EXPECT_EQ(ffmpeg_error_text(c.err), c.text) << c.err;
}

// The stages after the MP4 boxes, with stand-in ffprobe and ffmpeg programs
// that note how they were started.
class ProbeChain : public HomeTest {
 protected:
  // PATH names the bin folder, so "ffprobe" resolves to the scripts written there. ffmpeg writes
  // its arguments next to itself and prints a banner of 7.25 s on stderr. Any case that reaches it
  // therefore yields 7250.
  void SetUp() override {
    HomeTest::SetUp();
    bin_ = home_ / "bin";
    std::filesystem::create_directories(bin_);
    path_.emplace("PATH", bin_.string());
    stub("ffmpeg", "printf '%s\\n' \"$@\" > \"${0%/*}/ffmpeg.args\"\n"
                   "echo 'Input #0, matroska,webm' >&2\necho '  Duration: 00:00:07.25, start: 0.000' >&2\nexit 1\n");
  }
  void stub(std::string_view name, std::string_view body) {
    auto path = bin_ / name;
    // owner_all makes the script executable, so the shebang line runs it through /bin/sh.
    write(path, "#!/bin/sh\n" + std::string(body));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  void ffprobe_says(std::string_view out, int code = 0) {
    // `out` goes inside printf's single quotes, so the "\\n" the cases pass becomes a real
    // newline. `code` sets the exit status.
    stub("ffprobe", "printf '%s\\n' \"$@\" > \"${0%/*}/ffprobe.args\"\nprintf '" + std::string(out) +
                        "'\nexit " + std::to_string(code) + "\n");
  }
  // An args file exists only if that script ran since the records were last removed.
  bool ran(std::string_view name) { return std::filesystem::exists(bin_ / (std::string(name) + ".args")); }
  std::string args_of(std::string_view name) { return read(bin_ / (std::string(name) + ".args")); }
  std::string ffmpeg() const { return (bin_ / "ffmpeg").string(); }

  std::filesystem::path bin_;
  std::optional<ScopedEnv> path_;
};

TEST_F(ProbeChain, EachStageHandsOnToTheNext) {
  auto take = home_ / "take.mkv";
  // Not an MP4, so the box walk fails and ffprobe is always asked first.
  write(take, "not an mp4 at all");
  struct Case {
    const char* what;
    std::optional<std::string> ffprobe_out;  // none: no ffprobe on the search path
    int code;
    std::optional<std::uint64_t> ms;
    bool ffmpeg_ran;
  };
  const Case cases[] = {
      {"ffprobe answers", "12.3456\\n", 0, 12345, false},
      {"ffprobe prints N/A", "N/A\\n", 0, 7250, true},
      {"ffprobe exits with 1", "3.0\\n", 1, 7250, true},
      {"ffprobe prints 0", "0.000000\\n", 0, std::nullopt, false},
      {"no ffprobe", std::nullopt, 0, 7250, true},
  };
  for (const auto& c : cases) {
    // Removes the scripts and records each time, so one case's leftovers cannot decide the next.
    std::filesystem::remove(bin_ / "ffprobe");
    std::filesystem::remove(bin_ / "ffprobe.args");
    std::filesystem::remove(bin_ / "ffmpeg.args");
    if (c.ffprobe_out) ffprobe_says(*c.ffprobe_out, c.code);
    EXPECT_EQ(probe_media_duration(take, ffmpeg()), c.ms) << c.what;
    EXPECT_EQ(ran("ffmpeg"), c.ffmpeg_ran) << c.what;
  }
}

TEST_F(ProbeChain, WhatIsNoRegularFileStartsNoChild) {
  ffprobe_says("1.0\\n");
  auto fifo = home_ / "take.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // A FIFO, a folder and a missing file all end before any child starts.
  for (const auto& path : {fifo, home_, home_ / "gone.mp4"}) {
    EXPECT_EQ(probe_media_duration(path, ffmpeg()), std::nullopt) << path;
    EXPECT_FALSE(ran("ffprobe")) << path;
    EXPECT_FALSE(ran("ffmpeg")) << path;
  }
}

TEST_F(ProbeChain, AnMp4WithAMovieHeaderStartsNoChild) {
  auto take = home_ / "take.mp4";
  write(take, kFtyp + box("moov", box("mvhd", mvhd_v0(1000, 62500))));
  ffprobe_says("1.0\\n");
  EXPECT_EQ(probe_media_duration(take, ffmpeg()), 62500u);
  EXPECT_FALSE(ran("ffprobe"));
  EXPECT_FALSE(ran("ffmpeg"));

  write(take, kFtyp + box("moov", box("mvhd", mvhd_v0(1000, 0))));
  // The walk's 0 counts as no answer, so ffprobe's "1.0" gives 1000.
  EXPECT_EQ(probe_media_duration(take, ffmpeg()), 1000u) << "a header of 0 ms goes on to ffprobe";
}

TEST_F(ProbeChain, ChildrenGetTheAbsolutePathSoADashNameIsNoOption) {
  auto folder = home_ / "takes";
  write(folder / "-i.mkv", "x");
  ffprobe_says("N/A\\n");
  std::error_code ec;
  auto old = std::filesystem::current_path();
  // Probes a relative "-i.mkv" from inside its folder. The error_code form of the restore keeps a
  // failure there from throwing before the checks run.
  std::filesystem::current_path(folder);
  auto ms = probe_media_duration("-i.mkv", ffmpeg());
  std::filesystem::current_path(old, ec);
  // ffprobe prints N/A, so the ffmpeg banner decides.
  EXPECT_EQ(ms, 7250u);
  auto expected = "file:" + (folder / "-i.mkv").string();
  EXPECT_THAT(args_of("ffprobe"), ::testing::EndsWith("\n" + expected + "\n"));
  // ffmpeg gets exactly these three arguments, with the path behind "file:", never as a bare
  // "-i.mkv".
  EXPECT_EQ(args_of("ffmpeg"), "-hide_banner\n-i\n" + expected + "\n");
}

// Real takes made by Debian's ffmpeg from its test sources.
class RealTakes : public HomeTest {
 protected:
  // Makes 1.5 s of a 64x48 test pattern at 10 frames a second, with a sine tone if asked.
  // -shortest ends the output with the shorter input, and -y overwrites earlier files.
  std::filesystem::path make(std::string_view name, std::vector<std::string> codec_args, bool with_sound) {
    auto out = home_ / name;
    std::vector<std::string> args{"-v", "error", "-f", "lavfi", "-i", "testsrc=duration=1.5:size=64x48:rate=10"};
    if (with_sound) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=duration=1.5:sample_rate=8000"});
    args.insert(args.end(), codec_args.begin(), codec_args.end());
    args.insert(args.end(), {"-shortest", "-y", out.string()});
    auto r = process::run({.program = "ffmpeg", .args = args, .timeout = std::chrono::seconds(60)});
    EXPECT_TRUE(r && r->success()) << (r ? r->err : r.error());
    return out;
  }
};

// /dev/full answers every write with ENOSPC, as a full disk does: ffmpeg's
// own words for it are named as a full disk.
TEST_F(RealTakes, ARunOnAFullDiskSaysSo) {
  // /dev/full is written through the file: protocol, so every write the muxer makes fails with
  // ENOSPC.
  auto r = process::run({.program = "ffmpeg",
                         .args = {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "testsrc=duration=0.5:size=64x48:rate=10", "-c:v", "libx264", "-f", "mp4",
                                  "file:/dev/full"},
                         .timeout = std::chrono::seconds(60)});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_FALSE(r->success());
  EXPECT_EQ(ffmpeg_error_text(r->err), kFfmpegDiskFull) << r->err;
}

TEST_F(RealTakes, DurationsAndSoundTracksOfFfmpegMadeFiles) {
  auto mp4 = make("take.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, true);
  auto silent = make("silent.mp4", {"-c:v", "libx264", "-preset", "ultrafast"}, false);
  auto mkv = make("take.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, true);
  auto webm = make("take.webm", {"-c:v", "libvpx", "-c:a", "libopus"}, true);
  // Every container must report about 1.5 s through whichever stage answers it.
  for (const auto& take : {mp4, silent, mkv, webm}) {
    auto ms = probe_media_duration(take, "ffmpeg");
    ASSERT_TRUE(ms) << take;
    EXPECT_GE(*ms, 1400u) << take;
    EXPECT_LE(*ms, 1700u) << take;
  }
  auto file = MediaFile::open(mp4);
  ASSERT_TRUE(file);
  // The MP4 answers from its boxes, without any child.
  EXPECT_TRUE(mp4_duration_ms(*file, 0, file->size())) << "an MP4's duration comes from its own boxes";
  EXPECT_TRUE(media_has_audio_track(mp4));
  EXPECT_FALSE(media_has_audio_track(silent));
  // A Matroska file has no MP4 boxes for the walk to follow.
  EXPECT_FALSE(media_has_audio_track(mkv)) << "only MP4 boxes are walked";
  EXPECT_EQ(probe_media_duration(home_ / "missing.mp4", "ffmpeg"), std::nullopt);
}

}  // namespace
}  // namespace corv::desktop
