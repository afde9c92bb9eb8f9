/*
 * Tests for the clip exporter: how ffprobe's frame-rate and size text is read, how the concat list
 * quotes paths, the rules for an export's motion document, which motion spec an export draws, and
 * full renders through ffmpeg. The renders are judged by stream lengths and by the colour of
 * sampled pixels in quarter-coloured sources. The ClipExport fixture gives each test a home with a
 * "takes" folder and a temporary folder of its own. The tests count that folder's entries to show
 * a render leaves nothing behind. render_edit draws its presets from the motion document saved
 * beside the source with motion_file_path, so each preset test saves its spec there before
 * rendering.
 */
#include "corv/export/clip_export.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "corv/base/fs.hpp"
#include "corv/project/motion_presets.hpp"
#include "media_samples.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

namespace media = corv::testing;

using project::ClickEvent;
using project::TimelineClip;
using media::colour_name;
using testing::HomeTest;
using media::pixel_at;
using media::stream_seconds;

// A single click at (x, y) and t ms that carries a zoom edit, so motion_spec_from_clicks turns it
// into zoom motion; the two-clip test relies on this to fill the frame with the clicked quarter.
ClickEvent zoomed_click(std::string id, std::uint64_t t, int x, int y) {
  ClickEvent c;
  c.id = std::move(id);
  c.time_ms = t;
  c.x = x;
  c.y = y;
  c.kind = "single";
  c.zoom = project::ZoomEdit{1.0f, 800, "linear"};
  return c;
}

// A motion instance of the parsed preset `key`, tied to `marker` at `at` ms, with an id that joins
// the two: "callout" and "a" give "callout-a". An unknown key makes value() throw, which fails the
// test.
project::MotionInstance preset_at(std::string_view key, std::string marker, std::uint64_t at) {
  auto p = project::parse_motion_preset(key).value();
  return {p.key + "-" + marker, p.key, p.class_name, at, std::move(marker), p.params};
}

// Text that is empty, zero, not a number, or outside the accepted range falls back to 30. So
// "240/1" and "1/2" give 30, while "120/1" and a bare "25" are kept, and " 24 / 1 \n" is read
// after its spaces are trimmed.
TEST(ClipExportProbes, FrameRateText) {
  const std::pair<const char*, double> cases[] = {
      {"30000/1001", 30000.0 / 1001}, {"0/0", 30}, {"N/A", 30}, {"240/1", 30}, {"", 30},
      {"25", 25},                     {" 24 / 1 \n", 24}, {"1/2", 30}, {"120/1", 120}, {"nan", 30},
  };
  // Streaming the text names the failing case.
  for (const auto& [text, fps] : cases) EXPECT_DOUBLE_EQ(frame_rate_from_text(text), fps) << text;
}

// Sizes are rounded down to even numbers, so 1279x721 becomes 1278x720, and text after the height
// is dropped. A 1x1 size is refused like text with no width or height.
TEST(ClipExportProbes, VideoSizeText) {
  const std::pair<const char*, const char*> cases[] = {
      {"1920x1080\n", "1920x1080"}, {"1279x721", "1278x720"}, {"640x480x", "640x480"},
      {"1x1", "could not read the video size"}, {"", "could not read the video size"},
      {"1920", "could not read the video size"}, {"wx h", "could not read the video size"},
  };
  for (const auto& [text, answer] : cases) {
    auto size = video_size_from_text(text);
    // Formatting a good size and comparing it, or the error, against one answer string lets both
    // kinds of case share the table.
    EXPECT_EQ(size ? fmt::format("{}x{}", size->width, size->height) : size.error(), answer) << text;
  }
}

// A quote inside a path is closed, escaped and reopened as '\'' so it cannot end the quoted name
// early. Backslashes become forward slashes.
TEST(ClipExportList, QuotesCannotEndTheName) {
  EXPECT_EQ(concat_list_line("/tmp/it's/part-0.mp4"), "file '/tmp/it'\\''s/part-0.mp4'\n");
  EXPECT_EQ(concat_list_line("C:\\Temp\\it's\\part-1.mp4"), "file 'C:/Temp/it'\\''s/part-1.mp4'\n");
}

// Each test gets a fresh home with a "takes" folder, plus tmp_, a temporary folder the tests
// inspect for what renders left behind.
class ClipExport : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    takes_ = home_ / "takes";
    std::filesystem::create_directories(takes_);
  }
  std::filesystem::path takes_;
  media::OwnTemporaryFolder tmp_;
};

// "talk.mov" is refused because its motion document would be the source's "talk.motion.json".
// Exporting over the source itself is allowed, even under another spelling. same_media_file
// compares files on disk, so two spellings of a missing file are not the same.
TEST_F(ClipExport, MotionFileRules) {
  const auto talk = takes_ / "talk.mp4";
  write(talk, "x");
  EXPECT_EQ(check_export_motion_path(talk, takes_ / "talk.mov").error(),
            "this export would share the source motion file. Choose a different name.");
  EXPECT_TRUE(check_export_motion_path(talk, takes_ / "talk-export.mp4"));
  EXPECT_TRUE(check_export_motion_path(talk, talk));
  EXPECT_TRUE(check_export_motion_path(talk, takes_ / "." / "talk.mp4"));  // the same file by another spelling
  EXPECT_TRUE(same_media_file(talk, takes_ / "." / "talk.mp4"));
  EXPECT_FALSE(same_media_file(takes_ / "a.mp4", takes_ / "." / "a.mp4"));  // neither exists

  // The export's own motion document is the default one, whatever the
  // source's holds. It goes into place with the render, and one that no
  // longer reads is kept beside itself first.
  auto source_spec = project::motion_spec_from_clicks(std::vector{zoomed_click("a", 100, 1, 1)});
  ASSERT_TRUE(project::save_motion_spec(project::motion_file_path(talk), source_spec));
  write(takes_ / "talk-export.motion.json", "{ hand edited");
  auto pending = PendingOutput::create(takes_ / "talk-export.mp4");
  ASSERT_TRUE(pending) << pending.error();
  write(pending->path(), "render");
  // With the export's existing document unreadable, carry_motion_spec copies it aside with
  // ".damaged" appended but leaves it in place. Only commit puts the default document under the
  // export's name.
  ASSERT_TRUE(carry_motion_spec(talk, takes_ / "talk-export.mp4", *pending));
  EXPECT_EQ(read(takes_ / "talk-export.motion.json"), "{ hand edited");
  EXPECT_EQ(read(takes_ / "talk-export.motion.json.damaged"), "{ hand edited");
  ASSERT_TRUE(pending->commit());
  EXPECT_EQ(project::load_motion_spec(takes_ / "talk-export.motion.json"), project::default_motion_spec());
  // The source's own document is left as it was saved.
  EXPECT_EQ(project::load_motion_spec(takes_ / "talk.motion.json"), source_spec);

  // A document that cannot be replaced stops the export before its render does.
  std::filesystem::create_directories(takes_ / "other-export.motion.json");
  auto blocked = PendingOutput::create(takes_ / "other-export.mp4");
  ASSERT_TRUE(blocked) << blocked.error();
  write(blocked->path(), "render");
  auto refused = carry_motion_spec(talk, takes_ / "other-export.mp4", *blocked);
  // Mapping success to "" keeps the comparison meaningful whichever way the call ends.
  EXPECT_EQ(refused ? "" : refused.error(), (takes_ / "other-export.motion.json").string() + ": Is a directory (os error 21)");
}

// The take's own "<stem>.motion.json" is used first. Otherwise a project "motion.json" in the
// take's folder is used, unless the take is a studio mix. Otherwise the motion comes from the
// clicks alone. A damaged own document goes straight to the clicks, not to the project's.
TEST_F(ClipExport, WhichMotionAnExportDraws) {
  std::vector<ClickEvent> clicks{zoomed_click("a", 1000, 5, 5)};
  auto from_clicks = project::motion_spec_from_clicks(clicks);

  // Nothing stored: the clicks alone.
  EXPECT_EQ(export_motion_spec(takes_ / "plain.mp4", clicks), from_clicks);

  // The project's "motion.json" beside a take, in step with the take's clicks.
  auto project_spec = project::default_motion_spec();
  project_spec.instances.push_back(preset_at("callout", "a", 5));
  ASSERT_TRUE(project::save_motion_spec(takes_ / "motion.json", project_spec));
  auto drawn = export_motion_spec(takes_ / "plain.mp4", clicks);
  // The click's zoom and the project's callout, with the first instance at the click's 1000 ms.
  ASSERT_EQ(drawn.instances.size(), 2u);
  EXPECT_EQ(drawn.instances[0].at_ms, 1000u);

  // A studio mix never takes the project's document: its motion is drawn in.
  EXPECT_EQ(export_motion_spec(takes_ / "bubble-mix.mp4", clicks), from_clicks);

  // The take's own document wins; a damaged one falls back to the clicks.
  auto own = project::default_motion_spec();
  own.instances.push_back(preset_at("headline", "a", 7));
  ASSERT_TRUE(project::save_motion_spec(takes_ / "plain.motion.json", own));
  EXPECT_EQ(export_motion_spec(takes_ / "plain.mp4", clicks).instances.at(0).preset, "headline");
  // "{" does not parse, so the stored document counts as damaged.
  write(takes_ / "plain.motion.json", "{");
  EXPECT_EQ(export_motion_spec(takes_ / "plain.mp4", clicks), from_clicks);
}

TEST_F(ClipExport, TwoClipsWithAClickZoom) {
  auto source = takes_ / "demo.mp4";
  media::make_quarters(source, 4.0);
  // A full zoom on the red quarter at 2.75 s, inside the second clip.
  std::vector<ClickEvent> clicks{zoomed_click("a", 2750, 80, 60)};
  std::vector<TimelineClip> clips{{"c1", 0, 1500}, {"c2", 2000, 3500}};
  auto output = takes_ / "demo-export.mp4";
  // Links planted under every name a graph file once had in this process
  // are neither followed nor in the way.
  const auto victim = home_ / "victim.txt";
  write(victim, "keep");
  // One link under the probe's name and 64 under numbered graph names, all pointing at the victim.
  // The render must neither write through them nor fail because they exist.
  std::filesystem::create_symlink(victim, tmp_.path() / fmt::format("corv-filter-probe-{}.txt", ::getpid()));
  for (int n = 1; n <= 64; ++n)
    std::filesystem::create_symlink(victim, tmp_.path() / fmt::format("corv-filter-{}-{}.txt", ::getpid(), n));
  auto done = render_edit(source, clips, clicks, output, "ffmpeg");
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read(home_ / "victim.txt"), "keep");
  // The 65 links are everything tmp_ holds afterwards, so the render left no graph file or scratch
  // folder there.
  EXPECT_EQ(tmp_.entries().size(), 65u);
  for (const auto& e : std::filesystem::directory_iterator(tmp_.path())) std::filesystem::remove(e.path());

  EXPECT_NEAR(stream_seconds(output, "v:0"), 3.0, 0.1);
  EXPECT_NEAR(stream_seconds(output, "a:0"), 3.0, 0.1);
  EXPECT_EQ(media::stream_entry(output, "v:0", "width,height"), "320,240");
  // The first clip is not zoomed; at the click the red quarter fills the frame.
  EXPECT_EQ(colour_name(pixel_at(output, 0.5, 300, 20)), "lime");
  EXPECT_EQ(colour_name(pixel_at(output, 2.25, 300, 20)), "red");
  EXPECT_EQ(colour_name(pixel_at(output, 2.25, 20, 220)), "red");
  // The export gets the default motion document, not one built from the clicks.
  EXPECT_EQ(project::load_motion_spec(takes_ / "demo-export.motion.json"), project::default_motion_spec());
  // No hidden render file or folder is left beside the output.
  for (const auto& e : std::filesystem::directory_iterator(takes_))
    EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
}

// Clip 1000–3000 gives 2 s of output, so the marker at source 2000 ms falls at output 1.0 s. There
// the picture is black, with red on either side at 0.3 s and 1.5 s.
TEST_F(ClipExport, ATransitionPresetFadesToBlackAtItsMarker) {
  auto source = takes_ / "fade.mp4";
  media::make_quarters(source, 3.0);
  std::vector<ClickEvent> clicks{{"m", 2000, 10, 10, 0, 0, "single", std::nullopt, std::nullopt}};
  auto spec = project::motion_spec_from_clicks(clicks);
  ASSERT_TRUE(project::apply_motion_preset(clicks, spec, "transition", "m"));
  ASSERT_TRUE(project::save_motion_spec(project::motion_file_path(source), spec));

  std::vector<TimelineClip> clips{{"c1", 1000, 3000}};
  auto output = takes_ / "fade-cut.mp4";
  auto done = render_edit(source, clips, clicks, output, "ffmpeg");
  ASSERT_TRUE(done) << done.error();
  EXPECT_NEAR(stream_seconds(output, "v:0"), 2.0, 0.1);
  EXPECT_EQ(colour_name(pixel_at(output, 0.3, 20, 20)), "red");
  EXPECT_EQ(colour_name(pixel_at(output, 1.0, 20, 20)), "black");
  EXPECT_EQ(colour_name(pixel_at(output, 1.5, 20, 20)), "red");
}

// The ramp at 1500 ms slows part of the 3 s clip, so the picture runs past 3.2 s. The sound has to
// be stretched by the same amount, to within 0.1 s.
TEST_F(ClipExport, ASpeedRampKeepsSoundAndPictureTogether) {
  auto source = takes_ / "ramp.mp4";
  media::make_quarters(source, 3.0);
  std::vector<ClickEvent> clicks{{"m", 1500, 10, 10, 0, 0, "single", std::nullopt, std::nullopt}};
  auto spec = project::motion_spec_from_clicks(clicks);
  ASSERT_TRUE(project::apply_motion_preset(clicks, spec, "speed-ramp", "m"));
  ASSERT_TRUE(project::save_motion_spec(project::motion_file_path(source), spec));

  auto output = takes_ / "ramp-out.mp4";
  auto done = render_edit(source, std::vector<TimelineClip>{{"c", 0, 3000}}, clicks, output, "ffmpeg");
  ASSERT_TRUE(done) << done.error();
  double video = stream_seconds(output, "v:0");
  double audio = stream_seconds(output, "a:0");
  EXPECT_GT(video, 3.2);  // the ramp slows the middle second
  EXPECT_NEAR(video, audio, 0.1);

  // Without sound in the source the sound graph is left out.
  auto silent = takes_ / "silent.mp4";
  // A 320x240 source made with false for its sound, so it has no audio stream.
  media::make_quarters(silent, 3.0, 320, 240, false);
  ASSERT_TRUE(project::save_motion_spec(project::motion_file_path(silent), spec));
  auto silent_out = takes_ / "silent-out.mp4";
  // The render has to succeed and still stretch the picture.
  auto quiet = render_edit(silent, std::vector<TimelineClip>{{"c", 0, 3000}}, clicks, silent_out, "ffmpeg");
  ASSERT_TRUE(quiet) << quiet.error();
  EXPECT_GT(stream_seconds(silent_out, "v:0"), 3.2);
}

// Every preset is applied to a one-second 160x90 source at 10 frames a second and rendered.
// Presets with a brightness bound also have one pixel sampled at the given time and place.
TEST_F(ClipExport, EveryKindOfMotionRunsInFfmpeg) {
  auto source = takes_ / "small.mp4";
  media::make_quarters(source, 1.0, 160, 90, true, 10);  // few frames: a panel is drawn pixel by pixel
  // The sum of the channels, from 0 for black to 765 for white.
  auto brightness = [](media::Rgb p) { return p.r + p.g + p.b; };
  struct Case {
    const char* preset;
    std::uint64_t at_ms;
    double sample_s;
    int x, y;
    int brightest;  // the sampled pixel's r + g + b at most, or 0 to check the run alone
    int dimmest;    // and at least
  };
  const Case cases[] = {
      {"callout", 600, 0.8, 150, 15, 765, 600},     // a light panel over the lime quarter
      {"lower-third", 600, 0.8, 150, 85, 300, 0},   // a dark band over the white quarter
      {"headline", 600, 0.8, 150, 15, 150, 0},      // a dark band over the lime quarter
      {"transition", 100, 0.1, 20, 20, 90, 0},      // too near the start for a fade: a dip to black
      {"bubble-move", 600, 0.8, 0, 0, 0, 0},
      {"pan", 600, 0.8, 0, 0, 0, 0},
      {"speed-ramp", 600, 0.8, 0, 0, 0, 0},
      {"click-zoom", 600, 0.8, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<ClickEvent> clicks{{"m", c.at_ms, 10, 10, 0, 0, "single", std::nullopt, std::nullopt}};
    auto spec = project::motion_spec_from_clicks(clicks);
    ASSERT_TRUE(project::apply_motion_preset(clicks, spec, c.preset, "m"));
    ASSERT_TRUE(project::save_motion_spec(project::motion_file_path(source), spec));
    auto output = takes_ / fmt::format("{}-out.mp4", c.preset);
    auto done = render_edit(source, std::vector<TimelineClip>{{"c", 0, 1000}}, clicks, output, "ffmpeg");
    ASSERT_TRUE(done) << c.preset << ": " << done.error();
    EXPECT_GT(media::stream_seconds(output, "v:0"), 0.9) << c.preset;
    // A brightest of 0 asks only that the render succeed and last past 0.9 s.
    if (c.brightest == 0) continue;
    int seen = brightness(pixel_at(output, c.sample_s, c.x, c.y));
    EXPECT_LE(seen, c.brightest) << c.preset;
    EXPECT_GE(seen, c.dimmest) << c.preset;
  }
}

// A file that is not video makes ffmpeg fail, with one clip and with two. Each time the older
// export stays as it was and tmp_ is left empty.
TEST_F(ClipExport, AFailedRenderLeavesNothingBehind) {
  auto broken = takes_ / "broken.mp4";
  write(broken, "not a video at all");
  auto output = takes_ / "broken-export.mp4";
  write(output, "an older export");
  for (std::vector<TimelineClip> clips : {std::vector<TimelineClip>{{"c", 0, 500}},
                                          std::vector<TimelineClip>{{"c", 0, 500}, {"d", 600, 900}}}) {
    auto failed = render_edit(broken, clips, {}, output, "ffmpeg");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("Invalid data found when processing input"), std::string::npos) << failed.error();
    EXPECT_EQ(read(output), "an older export");
    EXPECT_TRUE(tmp_.entries().empty());
  }
  // An empty clip list is refused before ffmpeg is run.
  EXPECT_EQ(render_edit(broken, {}, {}, output, "ffmpeg").error(), "the edit needs at least one clip");
  // "broken.mov" would share "broken.motion.json" with the source.
  EXPECT_EQ(render_edit(broken, std::vector<TimelineClip>{{"c", 0, 500}}, {}, takes_ / "broken.mov", "ffmpeg").error(),
            "this export would share the source motion file. Choose a different name.");

  // An edit with motion probes the source first; its error stops the render.
  std::vector<ClickEvent> clicks{zoomed_click("a", 200, 1, 1)};
  // With clicks, probing the source comes before the render, and the probe's ffmpeg error is what
  // comes back.
  auto probed = render_edit(broken, std::vector<TimelineClip>{{"c", 0, 500}}, clicks, output, "ffmpeg");
  ASSERT_FALSE(probed);
  EXPECT_NE(probed.error().find("Invalid data found when processing input"), std::string::npos) << probed.error();
}

}  // namespace
}  // namespace corv::desktop
