/*
 * Tests the clip rules case by case, checking the message text and that a refused set leaves the
 * timeline unchanged.
 */
#include <gtest/gtest.h>

#include "corv/project/clip_rules.hpp"

namespace corv::project {
namespace {

std::string message(const std::expected<void, std::string>& r) { return r ? std::string("ok") : r.error(); }

TEST(ClipRules, ValidateClip) {
  struct Case {
    TimelineClip clip;
    std::uint64_t take_ms;
    const char* expected;
  };
  // The checks run in rule order: the id first, then end after start (equal is refused), then the
  // take length, which a take of 0 skips even for an end at UINT64_MAX.
  const Case cases[] = {
      {{"   ", 0, 10}, 0, "a clip needs an id"},
      {{"\xE2\x80\x83\t\xC2\xA0", 0, 10}, 0, "a clip needs an id"},  // Unicode white space only
      {{"", 50, 10}, 0, "a clip needs an id"},                        // the id test comes first
      {{" a ", 0, 10}, 0, "ok"},
      {{"c", 5, 5}, 0, "a clip has to end after it starts"},
      {{"c", 0, 0}, 0, "a clip has to end after it starts"},
      {{"c", 9, 3}, 0, "a clip has to end after it starts"},
      {{"c", 0, 8000}, 8000, "ok"},
      {{"c", 0, 8001}, 8000, "a clip cannot run past the end of the take (8000 ms)"},
      {{"c", 9000, 9500}, 8000, "a clip cannot run past the end of the take (8000 ms)"},
      {{"c", 0, UINT64_MAX}, 0, "ok"},  // no take length, no length test
  };
  for (const auto& c : cases)
    EXPECT_EQ(message(validate_clip(c.clip, c.take_ms)), c.expected) << c.clip.id << " " << c.clip.end_ms;
}

TEST(ClipRules, ValidateClipsStopsAtTheFirstMessage) {
  EXPECT_EQ(message(validate_clips({}, 0)), "the edit needs at least one clip");
  // The blank second id is reported before the third clip, whose end of 99 is past the 50 ms take.
  EXPECT_EQ(message(validate_clips({{"a", 0, 10}, {"", 0, 10}, {"b", 0, 99}}, 50)), "a clip needs an id");
  // Overlaps, order and repeated ids are no concern of these rules.
  EXPECT_EQ(message(validate_clips({{"a", 5, 10}, {"a", 0, 8}}, 10)), "ok");
}

TEST(ClipRules, SetTimelineClipsTakesTheTrimFromTheFirstClip) {
  Timeline t;
  t.duration_ms = 10000;
  // The first listed clip, not the earliest, sets the trim to 5000–9000.
  ASSERT_EQ(message(set_timeline_clips(t, {{"b", 5000, 9000}, {"a", 0, 2000}})), "ok");
  EXPECT_EQ(t.trim_start_ms, 5000u);
  EXPECT_EQ(t.trim_end_ms, 9000u);
  EXPECT_EQ(t.clips, (std::vector<TimelineClip>{{"b", 5000, 9000}, {"a", 0, 2000}}));

  const Timeline before = t;
  EXPECT_EQ(message(set_timeline_clips(t, {{"c", 0, 12000}})), "a clip cannot run past the end of the take (10000 ms)");
  EXPECT_EQ(message(set_timeline_clips(t, {{"c", 0, 100}, {" ", 0, 100}})), "a clip needs an id");
  EXPECT_EQ(message(set_timeline_clips(t, {})), "the edit needs at least one clip");
  // None of the three refusals changed the timeline.
  EXPECT_EQ(t, before);

  Timeline unknown_length;
  // A default timeline has duration 0, so a 12000 ms clip passes.
  EXPECT_EQ(message(set_timeline_clips(unknown_length, {{"c", 0, 12000}})), "ok");
}

TEST(ClipRules, EffectiveClips) {
  struct Case {
    std::uint64_t trim_start, trim_end, duration, start, end;
  };
  // Trim end 0 stands for the take's end, and a start past the end is pulled back to it.
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {0, 0, 12000, 0, 12000},      // trim end 0 is the end of the take
      {1000, 4000, 12000, 1000, 4000},
      {5000, 0, 3000, 3000, 3000},  // the start never passes the end
  };
  for (const auto& c : cases) {
    Timeline t;
    t.trim_start_ms = c.trim_start;
    t.trim_end_ms = c.trim_end;
    t.duration_ms = c.duration;
    EXPECT_EQ(effective_clips(t), (std::vector<TimelineClip>{{"clip-1", c.start, c.end}})) << c.trim_start;
  }
  Timeline stored;
  stored.clips = {{"x", 9, 3}};  // returned as stored, not validated
  EXPECT_EQ(effective_clips(stored), stored.clips);
  EXPECT_EQ(whole_take_clip(8000), (TimelineClip{"clip-1", 0, 8000}));
}

}  // namespace
}  // namespace corv::project
