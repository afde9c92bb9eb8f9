/*
 * Tests the bubble mix in two ways. A table of preset and microphone cases runs the graph builder
 * alone and checks the video and audio labels, whether the screen was asked for sound, and what
 * the graph holds for audio; a second test checks the order of the video stages, the error for no
 * segments and a take with no end. A fixture test renders real samples with ffmpeg and checks
 * durations, pixel colours where the bubble lies and outside it, the motion companion, nothing
 * left in the temporary folder, and the refusals made before any run.
 */
#include "corv/export/bubble_mix_render.hpp"

#include <gtest/gtest.h>

#include "corv/project/bubble_mix.hpp"
#include "corv/project/motion_presets.hpp"
#include "media_samples.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

namespace media = corv::testing;

using project::BubbleSegment;
using media::colour_name;
using media::pixel_at;

BubbleSegment corner_bubble(std::uint64_t length_ms) {
  // value() throws if the segment cannot be seeded, so a bad seed fails the test at once.
  return project::seed_bubble_segment("square", 0.0, 0.0, 0.3, length_ms).value();
}

project::MotionSpec spec_with(std::initializer_list<std::string_view> presets) {
  // One click on "m" at 1000 ms gives the presets an instance to attach to.
  std::vector<project::ClickEvent> clicks{{"m", 1000, 10, 10, 0, 0, "single", std::nullopt, std::nullopt}};
  auto spec = project::motion_spec_from_clicks(clicks);
  // EXPECT_TRUE records a preset that does not apply but still returns the spec, so the case then
  // fails on its labels.
  for (auto p : presets) EXPECT_TRUE(project::apply_motion_preset(clicks, spec, p, "m"));
  return spec;
}

TEST(BubbleMixGraph, SoundAndLabels) {
  std::vector<BubbleSegment> segments{corner_bubble(3000)};
  struct Case {
    const char* name;
    std::initializer_list<std::string_view> presets;
    std::uint32_t mics;
    bool screen_sound;
    const char* video;
    const char* audio;
    // Empty means no audio pad may appear in the graph at all.
    const char* audio_graph;  // what the graph holds after the video part
    // Whether the screen probe must be called: only the cases with a ramp and no microphone expect
    // it.
    bool asks_screen;
  };
  const Case cases[] = {
      {"nothing re-timed, no microphone", {}, 0, false, "[vout]", "0:a:0?", "", false},
      {"one microphone", {}, 1, false, "[vout]", "2:a:0", "", false},
      {"two microphones",
       {},
       2,
       false,
       "[vout]",
       "[aout]",
       ";[2:a][3:a]amix=inputs=2:duration=longest:dropout_transition=0[aout]",
       false},
      {"a ramp over one microphone", {"speed-ramp"}, 1, false, "[vmix]", "[aout]", "[2:a]asplit=", false},
      {"a ramp over a silent screen", {"speed-ramp"}, 0, false, "[vmix]", "0:a:0?", "", true},
      {"a ramp over the screen's sound", {"speed-ramp"}, 0, true, "[vmix]", "[aout]", "[0:a]asplit=", true},
      {"a ramp over two microphones",
       {"speed-ramp"},
       2,
       false,
       "[vmix]",
       "[aout]",
       ";[2:a][3:a]amix=inputs=2:duration=longest:dropout_transition=0[amix];[amix]asplit=",
       false},
      {"a transition", {"transition"}, 0, false, "[vdip]", "0:a:0?", "", false},
      {"a transition and a ramp", {"transition", "speed-ramp"}, 1, false, "[vmix]", "[aout]", "[2:a]asplit=", false},
  };
  for (const auto& c : cases) {
    bool asked = false;
    // The callback sets asked, so the test sees whether bubble_mix_graph probed the screen and
    // what it answered.
    auto mix = bubble_mix_graph(segments, {}, spec_with(c.presets), 3000, 640, 360, 30, c.mics, [&] {
      asked = true;
      return c.screen_sound;
    });
    ASSERT_TRUE(mix) << c.name;
    EXPECT_EQ(mix->video_label, c.video) << c.name;
    EXPECT_EQ(mix->audio_label, c.audio) << c.name;
    EXPECT_EQ(asked, c.asks_screen) << c.name;
    // The audio part runs from the last ';' before the first ":a]" pad to the end; with one
    // microphone and no ramp the label "2:a:0" has no brackets, so the graph has no ":a]" and the
    // part is empty.
    auto audio_at = mix->graph.find(":a]");
    std::string audio_part = audio_at == std::string::npos ? "" : mix->graph.substr(mix->graph.rfind(';', audio_at));
    // A non-empty expected text only has to occur somewhere in the graph.
    if (*c.audio_graph) {
      EXPECT_NE(mix->graph.find(c.audio_graph), std::string::npos) << c.name << ": " << mix->graph;
    } else {
      EXPECT_EQ(audio_part, "") << c.name << ": " << mix->graph;
    }
  }
}

TEST(BubbleMixGraph, VideoChainOrder) {
  std::vector<BubbleSegment> segments{corner_bubble(3000)};
  auto mix = bubble_mix_graph(segments, {}, spec_with({"callout", "transition", "speed-ramp"}), 3000, 640, 360, 30, 0,
                              [] { return false; });
  ASSERT_TRUE(mix);
  const auto& g = mix->graph;
  EXPECT_TRUE(g.starts_with("[0:v]format=rgb24,geq=")) << g;  // the callout is drawn on the screen first
  // The stages must appear in order: the screen's callout, then the bubble composite [vout], then
  // the transition's fade into [vdip], then setpts into [vmix], which the graph ends with.
  auto zscreen = g.find("[zscreen];");
  auto vout = g.find("[vout];[vout]fade=t=out");
  auto vdip = g.find("[vdip];[vdip]setpts=");
  EXPECT_LT(zscreen, vout);
  EXPECT_LT(vout, vdip);
  EXPECT_TRUE(g.ends_with("[vmix]")) << g;

  // No segment at all is refused before any graph is built.
  EXPECT_EQ(bubble_mix_graph({}, {}, project::default_motion_spec(), 0, 640, 360, 30, 0, [] { return false; }).error(),
            "there is no bubble segment on this timeline");
  // A length of 0 has no end: an instance late in the take is still drawn.
  std::vector<project::ClickEvent> late{{"m", 3'600'000, 10, 10, 0, 0, "single", std::nullopt, std::nullopt}};
  auto spec = project::motion_spec_from_clicks(late);
  ASSERT_TRUE(project::apply_motion_preset(late, spec, "transition", "m"));
  auto endless = bubble_mix_graph(segments, late, spec, 0, 640, 360, 30, 0, [] { return false; });
  ASSERT_TRUE(endless);
  // [vdip] shows the transition stage was still added for that late instance.
  EXPECT_EQ(endless->video_label, "[vdip]");
}

class BubbleMixRender : public testing::HomeTest {
 protected:
  // tmp_ is checked empty after the render, so the render leaves nothing in it.
  media::OwnTemporaryFolder tmp_;
};

TEST_F(BubbleMixRender, TheCameraIsDrawnWhereTheSegmentSays) {
  auto screen = home_ / "p" / "screen.mp4";
  auto camera = home_ / "p" / "camera.mp4";
  auto mic = home_ / "p" / "mic.m4a";
  media::make_quarters(screen, 2.0, 320, 240, false);
  media::make_colour(camera, "yellow", 2.0, 160, 120);
  media::make_tone(mic, 2.0);
  std::vector<BubbleSegment> segments{corner_bubble(2000)};
  auto rect = project::segment_bubble_rect(segments[0], 320, 240);
  // Rect coordinates are on a 0..10000 scale; a rect at x 0 with width 3000, for instance, gives a
  // centre of 1500 * 320 / 10000 = 48 pixels.
  int cx = static_cast<int>((std::uint64_t{rect.x} + rect.width / 2) * 320 / 10000);
  int cy = static_cast<int>((std::uint64_t{rect.y} + rect.height / 2) * 240 / 10000);

  auto output = home_ / "p" / "bubble-mix.mp4";
  std::vector<std::filesystem::path> mics{mic};
  auto done = render_bubble_mix(screen, camera, mics, segments, {}, project::default_motion_spec(), 2000, output, "ffmpeg");
  ASSERT_TRUE(done) << done.error();
  // The tolerances allow for frame and audio-packet rounding around the 2 s samples.
  EXPECT_NEAR(media::stream_seconds(output, "v:0"), 2.0, 0.1);
  EXPECT_NEAR(media::stream_seconds(output, "a:0"), 2.0, 0.15);
  // The bubble's centre must show the yellow camera one second in.
  EXPECT_EQ(colour_name(pixel_at(output, 1.0, cx, cy)), "yellow") << cx << "," << cy;
  // A point near the bottom right corner, away from the bubble, keeps the screen's colour.
  EXPECT_EQ(colour_name(pixel_at(output, 1.0, 300, 220)), "white");
  // Its motion is drawn in: its own document is the default one.
  EXPECT_EQ(project::load_motion_spec(home_ / "p" / "bubble-mix.motion.json"), project::default_motion_spec());
  EXPECT_TRUE(tmp_.entries().empty());

  // Refusals before anything runs.
  struct Refusal {
    std::filesystem::path screen, camera;
    std::vector<std::filesystem::path> mics;
    std::filesystem::path output;
    const char* error;
  };
  // The last case names the camera track itself as the output, which the output path check
  // refuses.
  const Refusal refusals[] = {
      {home_ / "gone.mp4", camera, {}, output, "the screen and camera tracks are not on disk"},
      {screen, camera, {mic, home_ / "gone.m4a"}, output, "the microphone track is not on disk"},
      {screen, camera, {}, camera, "the mix writes a new file. The recorded tracks stay."},
  };
  for (const auto& r : refusals) {
    auto refused = render_bubble_mix(r.screen, r.camera, r.mics, segments, {}, project::default_motion_spec(), 2000,
                                     r.output, "ffmpeg");
    EXPECT_EQ(refused ? "(ok)" : refused.error(), r.error);
  }
  EXPECT_NEAR(media::stream_seconds(camera, "v:0"), 2.0, 0.1);  // the camera track is untouched
}

}  // namespace
}  // namespace corv::desktop
