/*
 * Checks the filter text that the motion filter builders produce for a span of a take, mostly by
 * exact match against FFmpeg filter syntax. Speed ramps are checked two ways: as split-and-concat
 * audio graphs with atempo stages, and as one nested setpts expression. The tests also check how
 * speed_ramp_pieces slices an eased ramp into constant-rate pieces. Other cases cover zoompan for
 * pans and click zooms, geq dips and fades for transitions, and geq panels and glyph boxes for
 * overlays. The rest cover the order of stages in the full video chain and the window test that
 * decides whether an instance touches a span.
 */
#include "corv/project/motion_filters.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "corv/project/motion_presets.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

using test::preset_at;

// Starts from the default spec, so version, seed and formats are filled, and swaps in only the
// instances under test.
MotionSpec spec_of(std::vector<MotionInstance> instances) {
  auto spec = default_motion_spec();
  spec.instances = std::move(instances);
  return spec;
}

// Overlapping matches count too, because each search resumes one character after the last hit; the
// tests use it to count geq stages and between() masks.
std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(MotionFilters, SpeedRampWorkedExample) {
  // One piece: 1.2 s to 2.5 s of the source, played at half speed.
  std::vector<SpeedPiece> pieces{{1.2, 2.5, 0.5}};
  // The audio is split into the part before the piece, the piece itself with atempo=0.5, and the
  // tail after 2.5 s, then concatenated back in that order.
  EXPECT_EQ(speed_ramp_audio_graph_for(pieces, "[0:a]").value_or("(none)"),
            "[0:a]asplit=3[s0][s1][s2];[s0]atrim=start=0:end=1.2,asetpts=PTS-STARTPTS[o0];[s1]atrim=start=1.2:end=2.5,"
            "asetpts=PTS-STARTPTS,atempo=0.5[o1];[s2]atrim=start=2.5,asetpts=PTS-STARTPTS[o2];[o0][o1][o2]concat=n=3:"
            "v=0:a=1[aout]");
  // Output time for the tail starts at 3.8: 1.2 s played at speed 1, plus 1.3 s at rate 0.5, which
  // lasts 2.6 s.
  EXPECT_EQ(speed_ramp_setpts_for(pieces).value_or("(none)"),
            "setpts='(if(lt(T,1.2),(0+(T-0)/1),if(lt(T,2.5),(1.2+(T-1.2)/0.5),(3.8+(T-2.5)))))/TB'");
  // With no pieces, both builders give no filter at all rather than an identity stage.
  EXPECT_FALSE(speed_ramp_setpts_for({}));
  EXPECT_FALSE(speed_ramp_audio_graph_for({}, "[0:a]"));
}

TEST(MotionFilters, TempoStages) {
  struct Case {
    double rate;
    const char* tempo;  // what stands between asetpts and the label of the ramped piece
  };
  // Each expected tempo factors the rate into stages that multiply back to it, none below 0.5 or
  // above 2; for example, 0.3 becomes 0.5 times 0.6 and 3 becomes 2 times 1.5. A rate of 1.01 adds
  // no atempo.
  const Case cases[] = {{0.25, ",atempo=0.5,atempo=0.5"}, {4, ",atempo=2,atempo=2"}, {1.01, ""},
                        {0.3, ",atempo=0.5,atempo=0.6"}, {3, ",atempo=2,atempo=1.5"}};
  for (const auto& c : cases) {
    std::vector<SpeedPiece> pieces{{0, 1, c.rate}};
    auto graph = speed_ramp_audio_graph_for(pieces, "[2:a]");
    ASSERT_TRUE(graph);
    EXPECT_TRUE(graph->starts_with("[2:a]asplit=2[s0][s1];"));  // no gap before a piece at 0
    std::string ramped = std::string("[s0]atrim=start=0:end=1,asetpts=PTS-STARTPTS") + c.tempo + "[o0]";
    EXPECT_NE(graph->find(ramped), std::string::npos) << c.rate << ": " << *graph;
  }
}

TEST(MotionFilters, SpeedRampPieces) {
  auto ramp = preset_at("speed-ramp", "m", 1000);  // 1000 ms, rate 0.5, ease-in-out
  auto pieces = speed_ramp_pieces(spec_of({ramp}), 0, 5000);
  // At 1000 ms with a 1000 ms duration, the ramp covers 0.5 s to 1.5 s of a span that starts at 0.
  // Eight pieces of 0.125 s cover that second, each rate lies between the preset's 0.5 and full
  // speed, and each piece starts where the previous one ends.
  ASSERT_EQ(pieces.size(), 8u);
  EXPECT_EQ(pieces.front().start, 0.5);
  EXPECT_EQ(pieces.front().end, 0.625);
  EXPECT_EQ(pieces.back().end, 1.5);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_GE(pieces[i].rate, 0.5);
    EXPECT_LT(pieces[i].rate, 1.0);
    if (i > 0) {
      EXPECT_EQ(pieces[i].start, pieces[i - 1].end);
    }
  }

  // A span that cuts the ramp keeps the part inside it.
  auto cut = speed_ramp_pieces(spec_of({ramp}), 1000, 1200);
  ASSERT_FALSE(cut.empty());
  // Times are relative to the span start, so cutting at 1000..1200 ms gives pieces from 0 to 0.2
  // s.
  EXPECT_EQ(cut.front().start, 0);
  EXPECT_EQ(cut.back().end, 0.2);

  auto short_ramp = ramp;
  short_ramp.params.duration_ms = 30;  // 30 ms inside a span that keeps only 10 of them
  EXPECT_TRUE(speed_ramp_pieces(spec_of({short_ramp}), 1005, 1015).empty());
  auto off = ramp;
  off.params.enabled = false;
  // A disabled ramp yields nothing, even when its window lies inside the span.
  EXPECT_TRUE(speed_ramp_pieces(spec_of({off}), 0, 5000).empty());
}

TEST(MotionFilters, NothingTouchesTheSpan) {
  auto spec = spec_of({preset_at("callout", "m", 9000), preset_at("speed-ramp", "m", 9000)});
  // Both instances sit at 9000 ms, outside the 0..5000 ms span, so neither the video filter nor
  // the audio graph is built.
  EXPECT_FALSE(motion_video_filter(1920, 1080, {}, spec, 0, 5000, 30));
  EXPECT_FALSE(motion_audio_graph(spec, 0, 5000));
  auto on = spec_of({preset_at("callout", "m", 1000)});
  // With the callout inside the span, a frame one pixel wide still yields no video filter, while a
  // full HD frame does.
  EXPECT_FALSE(motion_video_filter(1, 1080, {}, on, 0, 5000, 30));
  EXPECT_TRUE(motion_video_filter(1920, 1080, {}, on, 0, 5000, 30));
}

TEST(MotionFilters, PanZoompanWithoutClicks) {
  // The pan sits at 2000 ms and the span starts at 1000 ms, so its centre is time 1 in the
  // expression; its 1200 ms duration gives a 0.6 s half-width for each ramp.
  auto spec = spec_of({preset_at("pan", "m", 2000)});
  // p is the window weight w, with linear ramps and a zero-length plateau, passed through
  // smoothstep: w squared times 3-2w.
  const std::string p =
      "((max(0,1-max(0,(1)-time)/0.6-max(0,time-((1)+0))/0.6))*(max(0,1-max(0,(1)-time)/0.6-max(0,time-((1)+0))/"
      "0.6))*(3-2*(max(0,1-max(0,(1)-time)/0.6-max(0,time-((1)+0))/0.6))))";
  // The pan's dx of 0.08 moves the focus by that fraction of the width, scaled by p; dy is 0, so
  // oy never moves.
  const std::string ox = "(0)+(0.08)*(" + p + ")";
  const std::string oy = "(0)+(0)*(" + p + ")";
  const std::string f = "max(0.05,1-0.5*(0))";
  // Zoom grows by 1 over 1 minus the larger offset, capped at 0.95, and x and y are clamped to
  // 0..iw-iw/zoom and 0..ih-ih/zoom.
  const std::string expected =
      "zoompan=z='(1/(" + f + "))*(1/max(0.05,1-(min(0.95,max(abs(" + ox + "),abs(" + oy + "))))))':x='min(max((min("
      "max((iw/2)-iw*(" + f + ")/2,0),iw-iw*(" + f + ")))+iw*(" + f + ")/2+(" + ox + ")*iw-iw/zoom/2,0),iw-iw/zoom)':"
      "y='min(max((min(max((ih/2)-ih*(" + f + ")/2,0),ih-ih*(" + f + ")))+ih*(" + f + ")/2+(" + oy + ")*ih-ih/zoom/2,"
      "0),ih-ih/zoom)':d=1:s=1920x1080:fps=30";
  EXPECT_EQ(motion_picture_chain(1920, 1080, {}, spec, 1000, 5000, 30).value_or("(none)"), expected);
  // A frame rate of zero or NaN falls back to 30 in the output.
  for (double fps : {0.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_TRUE(motion_picture_chain(1920, 1080, {}, spec, 1000, 5000, fps)->ends_with(":fps=30"));

  // With a zoomed click the focus follows it.
  ClickEvent c;
  c.id = "a";
  c.time_ms = 2000;
  c.x = 300;
  c.y = 200;
  c.kind = "single";
  c.zoom = ZoomEdit{};
  std::vector<ClickEvent> clicks{c};
  // A zoomed click at 2000 ms, inside the span, moves the zoom centre to the click's x of 300
  // instead of iw/2.
  auto with_click = motion_picture_chain(1920, 1080, clicks, spec, 1000, 5000, 25);
  ASSERT_TRUE(with_click);
  EXPECT_NE(with_click->find("min(max((300)-iw*(max(0.05,1-0.5*(1*("), std::string::npos) << *with_click;
  EXPECT_TRUE(with_click->ends_with(":fps=25"));
}

TEST(MotionFilters, Transitions) {
  // 100 ms after the span start is less than the half-duration (120 ms): a dip.
  const std::string w = "(1-pow(1-(max(0,1-max(0,(0.1)-T)/0.12-max(0,T-((0.1)+0))/0.12)),2))";
  // The transition at 1100 ms lies 0.1 s into the span, and its 240 ms duration gives a 0.12 s
  // half-width. w eases that window with ease-out, and geq darkens each channel by it.
  EXPECT_EQ(motion_transition_chain(spec_of({preset_at("transition", "m", 1100)}), 1000, 5000).value_or("(none)"),
            "format=rgb24,geq=r='r(X,Y)*(1-(" + w + "))':g='g(X,Y)*(1-(" + w + "))':b='b(X,Y)*(1-(" + w + "))'");
  // At 3000 ms, 2 s into the span, the transition becomes a fade out over the 0.12 s before 2 s
  // and a fade in over the 0.12 s after, each enabled only in its own interval.
  EXPECT_EQ(motion_transition_chain(spec_of({preset_at("transition", "m", 3000)}), 1000, 5000).value_or("(none)"),
            "fade=t=out:st=1.88:d=0.12:enable='between(t,1.88,2)',fade=t=in:st=2:d=0.12:enable='between(t,2,2.12)'");
}

TEST(MotionFilters, PanelsAndText) {
  ClickEvent far;
  far.id = "m";
  // This x lies far past the right edge of the 1920-wide frame.
  far.x = 5000;
  far.y = 10;
  far.time_ms = 1000;
  std::vector<ClickEvent> clicks{far};
  auto callout = motion_picture_chain(1920, 1080, clicks, spec_of({preset_at("callout", "m", 1000)}), 0, 5000, 30);
  ASSERT_TRUE(callout);
  EXPECT_TRUE(callout->starts_with("format=rgb24,geq=r='r(X,Y)*(1-((0.88*("));
  // The callout panel is held inside the frame: it runs from x 1700 to the last column, 1919, and
  // from the click's y of 10 down to 81.
  EXPECT_NE(callout->find("*(between(X,1700,1919)*between(Y,10,81))))+255*("), std::string::npos);
  // "Callout" at scale 5 from x 1708: its first row is one run of three pixels' width.
  EXPECT_NE(callout->find("min(1,(((((between(X,1713,1727)*between(Y,28,32)"), std::string::npos) << *callout;
  EXPECT_EQ(count(*callout, "geq="), 3u);  // the panel, then 67 text boxes in chunks of 48 and 19
  EXPECT_EQ(count(*callout, "between(X,"), 68u * 6);  // each mask stands six times in its geq

  // Builds the whole picture chain for a headline at 1000 ms with the given text, or "(none)" when
  // no chain is built.
  auto headline = [](std::string text) {
    auto h = preset_at("headline", "x", 1000);
    h.params.text = std::move(text);
    return motion_picture_chain(1920, 1080, {}, spec_of({h}), 0, 5000, 30).value_or("(none)");
  };
  // Empty text renders as the default "Headline", and lower case draws the same glyphs as upper
  // case.
  EXPECT_EQ(headline(""), headline("Headline"));
  EXPECT_EQ(headline("Intro 2"), headline("INTRO 2"));
  EXPECT_EQ(count(headline("Intro 2"), "between(X,"), 62u * 6);  // the panel and 61 glyph runs
  EXPECT_EQ(count(headline("!."), "geq="), 1u);            // characters without glyphs draw nothing
  // The headline panel spans the full width, over rows 108 to 261.
  EXPECT_NE(headline("!.").find("between(X,0,1919)*between(Y,108,261)"), std::string::npos);

  auto lower = motion_picture_chain(1920, 1080, {}, spec_of({preset_at("lower-third", "x", 1000)}), 0, 5000, 30);
  ASSERT_TRUE(lower);
  // The lower third covers the full width from row 864, four fifths of 1080, down to the last row.
  EXPECT_NE(lower->find("between(X,0,1919)*between(Y,864,1079)"), std::string::npos);

  auto bubble = motion_picture_chain(640, 360, {}, spec_of({preset_at("bubble-move", "x", 1000)}), 0, 5000, 30);
  ASSERT_TRUE(bubble);
  EXPECT_TRUE(bubble->starts_with("format=rgb24,geq=r='r(X,Y)*(1-((0.72*("));
  // The bubble is a circle drawn with hypot, moving from x 24 toward the centre column 320 of the
  // 640-wide frame.
  EXPECT_NE(bubble->find("lte(hypot(X-((24+(320-24)*("), std::string::npos);
}

TEST(MotionFilters, VideoChainOrder) {
  // The spec holds a transition, a speed ramp and a callout that all reach into the span, so all
  // three stages appear in the chain.
  auto spec = spec_of({preset_at("transition", "m", 3000), preset_at("speed-ramp", "m", 2000),
                       preset_at("callout", "m", 1000)});
  auto chain = motion_video_filter(320, 240, {}, spec, 0, 5000, 30);
  ASSERT_TRUE(chain);
  auto panel = chain->find("format=rgb24");
  auto fade = chain->find("fade=t=out");
  auto setpts = chain->find("setpts=");
  // Panels come first, then the transition's fades, then the setpts retiming.
  EXPECT_EQ(panel, 0u);
  EXPECT_LT(panel, fade);
  EXPECT_LT(fade, setpts);
  // The callout's window opens at 750 ms.
  EXPECT_TRUE(motion_instance_overlaps(spec.instances[2], 0, 751));
  EXPECT_FALSE(motion_instance_overlaps(spec.instances[2], 0, 750));
  spec.instances[2].params.enabled = false;
  // A disabled instance overlaps nothing.
  EXPECT_FALSE(motion_instance_overlaps(spec.instances[2], 0, 5000));
}

}  // namespace
}  // namespace corv::project
