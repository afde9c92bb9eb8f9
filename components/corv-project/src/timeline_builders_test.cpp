/*
 * Checks the timeline builders against whole expected timelines and case tables: the quick
 * builder's single track and clip, the session builder's three graphics, the clamped graphic
 * times, the opener bindings taken from the purpose, and the speaker fallback.
 */
#include <gtest/gtest.h>

#include "corv/project/timeline_builders.hpp"

namespace corv::project {
namespace {

using Bindings = std::map<std::string, std::string>;

// Fields left unset in the expected timeline are compared at the Timeline defaults, so the
// builder's trim start and layout must equal them.
TEST(QuickTimeline, OneVideoTrackAndTheWholeTake) {
  TranscriptStatus ready{"ready", "", {{0, 900, "hi"}}};
  Timeline t = quick_timeline("/takes/take-1.mp4", 12000, ready);
  Timeline expected;
  expected.tracks = {{"quick", "Quick", "video", "/takes/take-1.mp4"}};
  expected.duration_ms = 12000;
  expected.transcript = ready;
  expected.trim_end_ms = 12000;
  // The single clip is named "clip-1" and spans the whole take.
  expected.clips = {{"clip-1", 0, 12000}};
  EXPECT_EQ(t, expected);
}

TEST(SessionTimeline, TwoPeopleAndTheirTracks) {
  std::vector<TimelineTrack> tracks = {{"display-1", "Display 1", "display", "/s/display-1.mp4"},
                                       {"cam-0", "Camera 0", "camera", "/s/cam-0.mp4"}};
  std::vector<Person> people = {{"host", "Ana", "Presenter", ""}, {"guest", "Bo", "Guest", ""}};
  // With a 15000 ms take the opener runs 0..4000, the lower third 4000..10000 and the end card
  // 10000..15000, and the first of the two people fills the lower third.
  Timeline t = session_timeline("Launch video", tracks, people, 15000);

  Timeline expected;
  expected.tracks = tracks;
  expected.graphics = {
      {"opener", "opener", 0, 4000, Bindings{{"title", "Launch video"}}},
      {"lower_third", "lower_third", 4000, 6000, Bindings{{"speaker_name", "Ana"}, {"speaker_role", "Presenter"}}},
      {"end_card", "end_card", 10000, 5000, Bindings{{"cta", "Corvanta"}, {"headline", "Thanks for watching"}}},
  };
  expected.duration_ms = 15000;
  // The session builder ignores any transcript and always stores the no-local-transcriber status.
  expected.transcript = no_local_transcriber();
  expected.trim_end_ms = 15000;
  expected.clips = {{"clip-1", 0, 15000}};
  EXPECT_EQ(t, expected);
}

TEST(SessionTimeline, GraphicTimesFollowTheTakeLength) {
  struct Case {
    std::uint64_t take_ms;
    std::uint64_t opener, third_start, third, end_start, end;
  };
  // Rows trace the clamps: for 8000 ms the lower third gets min(8000 - 4000, 6000) = 4000 and the
  // end card starts at 8000 - 5000 = 3000; for 3000 ms the lower third shrinks to 0 and the end
  // card starts at 0; a zero take gives zeros everywhere.
  const Case cases[] = {
      {15000, 4000, 4000, 6000, 10000, 5000},
      {8000, 4000, 4000, 4000, 3000, 5000},  // the end card overlaps both
      {3000, 3000, 3000, 0, 0, 3000},
      {0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Empty purpose and no people; only the times and the single clip are compared.
    Timeline t = session_timeline("", {}, {}, c.take_ms);
    ASSERT_EQ(t.graphics.size(), 3u);
    const auto& g = t.graphics;
    EXPECT_EQ(std::make_pair(g[0].start_ms, g[0].duration_ms), std::make_pair(std::uint64_t{0}, c.opener)) << c.take_ms;
    EXPECT_EQ(std::make_pair(g[1].start_ms, g[1].duration_ms), std::make_pair(c.third_start, c.third)) << c.take_ms;
    EXPECT_EQ(std::make_pair(g[2].start_ms, g[2].duration_ms), std::make_pair(c.end_start, c.end)) << c.take_ms;
    EXPECT_EQ(t.clips, (std::vector<TimelineClip>{{"clip-1", 0, c.take_ms}}));
  }
}

TEST(SessionTimeline, OpenerTitleAndScreenPreferenceComeFromThePurpose) {
  struct Case {
    const char* purpose;
    Bindings opener;
  };
  // Bindings is a std::map, so expected keys compare in sorted order whatever the insertion order.
  // "\nDEMO" has an empty first line, so the title falls back while the later line still sets
  // prefer_screen.
  const Case cases[] = {
      {"  Product tour \r\nScreen first", {{"prefer_screen", "true"}, {"title", "Product tour"}}},
      {"\nDEMO", {{"prefer_screen", "true"}, {"title", "Corvanta"}}},
      {"", {{"title", "Corvanta"}}},
      {"\xE2\x80\x83 Tour\xC2\xA0", {{"title", "Tour"}}},        // Unicode blanks trimmed
      {"A d\xC3\xA9mo", {{"title", "A d\xC3\xA9mo"}}},            // an accented e is no match
      {"screensaver", {{"prefer_screen", "true"}, {"title", "screensaver"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(session_timeline(c.purpose, {}, {}, 1000).graphics[0].bindings, c.opener)
                                  << c.purpose;
}

// A person with an empty name still replaces the default speaker; only a missing first person
// brings back the defaults.
TEST(SessionTimeline, SpeakerIsTheFirstPersonOrTheHost) {
  EXPECT_EQ(session_timeline("", {}, {}, 1000).graphics[1].bindings,
            (Bindings{{"speaker_name", "Host"}, {"speaker_role", "Presenter"}}));
  EXPECT_EQ(session_timeline("", {}, {{"p", "", "Guest", ""}}, 1000).graphics[1].bindings,
            (Bindings{{"speaker_name", ""}, {"speaker_role", "Guest"}}));
}

}  // namespace
}  // namespace corv::project
