/*
 * Drives the live bubble's public calls against a temporary folder: a start with a take file and a
 * bubble file, changes handed in or read back from the files, moves to other displays, and the
 * finish that turns the recorded moves into segments. The fixture's start() builds one request
 * (widescreen, display 2, at 0.5/0.5, size 0.3) that each test adjusts before starting. TearDown
 * finishes any bubble still running, so no test inherits another's session. Files are written and
 * read as raw text so tests can check exact JSON, and modification times are pushed forward by
 * hand wherever a re-read must see a change.
 */
#include "corv/capture/live_bubble.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LiveBubbleTest : public ::testing::Test {
 protected:
  // A finish of length 0 ends whatever bubble a test left running; its segments are dropped.
  void TearDown() override {
    (void)finish_live_bubble(0);
  }

  fs::path bubbles() const { return dir_ / "camera-bubbles.json"; }
  fs::path live_file() const { return dir_ / "camera-bubble-live.json"; }
  fs::path settings() const { return dir_ / "camera-shape-settings.json"; }
  // An absent file reads as "<missing>", so a comparison against it fails with a visible value.
  std::string read(const fs::path& p) const { return read_file(p).value_or("<missing>"); }
  void write(const fs::path& p, std::string_view text) const { std::ofstream(p, std::ios::binary) << text; }
  // A take file that exists, as one a back end wrote.
  fs::path take(std::string_view name = "take-7.mp4") const {
    write(dir_ / name, "");
    return dir_ / name;
  }

  // With follow_files false the session has no bubble_file, so it neither reads nor writes the
  // bubble and shape settings files.
  LiveBubbleStart start(std::string shape = "widescreen", bool follow_files = true) const {
    LiveBubbleStart s;
    s.shape = std::move(shape);
    s.take_file = dir_ / "take-7.mp4";
    s.cutout_quality = "fast";
    if (follow_files) s.bubble_file = bubbles();
    s.display = 2;
    s.x = 0.5;
    s.y = 0.5;
    s.size = 0.3;
    return s;
  }
  // When nothing runs, the test fails here and a default view is returned, so the caller's checks
  // still run.
  static LiveBubbleView running() {
    auto v = live_bubble_snapshot();
    EXPECT_TRUE(v);
    return v.value_or(LiveBubbleView{});
  }

  test_support::TempFolder temp_{"corv-live-bubble"};
  fs::path dir_ = temp_.path();
};

// Each accepted change starts a new segment at the time since the start, and the finish length
// closes the last one: here 0 to the move, the move to the hide, and the hide to 1000 ms.
TEST_F(LiveBubbleTest, MovesKeepTheirTimesIntoTheTakesSegments) {
  auto file = take();
  ASSERT_EQ(start_live_bubble(start()).value(), "");
  std::this_thread::sleep_for(80ms);
  LiveBubbleChange moved;
  moved.x = 0.1;
  ASSERT_TRUE(apply_live_bubble_change(moved));
  std::this_thread::sleep_for(80ms);
  LiveBubbleChange hidden;
  hidden.hidden = true;
  ASSERT_TRUE(apply_live_bubble_change(hidden));

  auto segments = finish_live_bubble(1000);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0].start_ms, 0u);
  EXPECT_GE(segments[1].start_ms, 70u) << "the move happened about 80 ms into the take";
  EXPECT_LT(segments[1].start_ms, 1000u);
  EXPECT_EQ(segments[0].end_ms, segments[1].start_ms);
  EXPECT_DOUBLE_EQ(segments[0].x, 0.5);
  EXPECT_DOUBLE_EQ(segments[1].x, 0.1);
  EXPECT_GT(segments[2].start_ms, segments[1].start_ms) << "the hide comes later still";
  EXPECT_TRUE(segments[2].hidden);
  EXPECT_FALSE(segments[1].hidden);
  EXPECT_EQ(segments[2].end_ms, 1000u);
  for (const auto& s : segments) EXPECT_EQ(s.shape, "widescreen");

  // The segments file is the take's name plus ".bubbles.json", and it must parse back to exactly
  // the segments the finish returned.
  auto written = json::from_text<std::vector<project::BubbleSegment>>(read(dir_ / "take-7.mp4.bubbles.json"));
  ASSERT_TRUE(written) << read(dir_ / "take-7.mp4.bubbles.json");
  EXPECT_EQ(*written, segments);
  // The file is pretty-printed with a two-space indent, and segment ids count from bubble-1.
  EXPECT_TRUE(read(dir_ / "take-7.mp4.bubbles.json").starts_with("[\n  {\n    \"id\": \"bubble-1\",\n"));
  EXPECT_FALSE(live_bubble_snapshot());
  EXPECT_FALSE(fs::exists(live_file())) << "the end removes the live file";
  (void)file;
}

// Even a finish at 0 ms yields one segment ending at 1 ms or later; without a take file on disk
// the folder stays empty, with no segments, live or settings file.
TEST_F(LiveBubbleTest, AnEndWithoutATakeFileWritesNothing) {
  EXPECT_TRUE(finish_live_bubble(0).empty()) << "nothing runs";
  ASSERT_TRUE(start_live_bubble(start()));
  auto segments = finish_live_bubble(0);
  ASSERT_EQ(segments.size(), 1u) << "an end at once still gives the take's one segment";
  EXPECT_GE(segments[0].end_ms, 1u);
  EXPECT_FALSE(fs::exists(dir_ / "take-7.mp4.bubbles.json")) << "no take, no bubbles file";
  EXPECT_EQ(fs::directory_iterator(dir_), fs::directory_iterator()) << "and nothing else either";

  // A relative take path is refused as a place to write, so nothing appears in the working folder.
  auto bare = start();
  bare.take_file = "live.mp4";  // a bare name never lands in the working folder
  ASSERT_TRUE(start_live_bubble(bare));
  (void)finish_live_bubble(500);
  EXPECT_FALSE(fs::exists("live.mp4.bubbles.json"));
}

// Worked cases: a non-finite x becomes 1.0, y 2.5 is held at 1.0 and size 0.9 at 0.6; a fixed
// region 2200 wide gives size 0.22 (2200 of 10000), one 50 wide gives 0.005, raised to 0.01; a
// cutout ignores its fixed region; a non-finite size becomes 0.22.
TEST_F(LiveBubbleTest, StartTidiesItsValues) {
  struct Case {
    const char* what;
    double x, y, size;
    std::uint32_t fixed_w, fixed_h;
    const char* shape;
    double want_x, want_y, want_size;
  } cases[] = {
      {"not finite and beyond", NAN, 2.5, 0.9, 0, 0, "circle", 1.0, 1.0, 0.6},
      {"fixed region decides", 0.5, 0.5, 0.3, 2200, 3911, "circle", 0.5, 0.5, 0.22},
      {"tiny fixed region", 0.5, 0.5, 0.3, 50, 50, "square", 0.5, 0.5, 0.01},
      {"a cutout keeps its size", 0.5, 0.5, 0.3, 2200, 2200, "cutout", 0.5, 0.5, 0.3},
      {"size not finite", 0, 0, NAN, 0, 0, "wide", 0.0, 0.0, 0.22},
  };
  for (const auto& c : cases) {
    auto s = start(c.shape);
    s.x = c.x;
    s.y = c.y;
    s.size = c.size;
    s.fixed_width = c.fixed_w;
    s.fixed_height = c.fixed_h;
    ASSERT_TRUE(start_live_bubble(s)) << c.what;
    auto v = running();
    EXPECT_DOUBLE_EQ(v.bubble.x, c.want_x) << c.what;
    EXPECT_DOUBLE_EQ(v.bubble.y, c.want_y) << c.what;
    EXPECT_DOUBLE_EQ(v.bubble.size, c.want_size) << c.what;
  }
  // The last case started with "wide", and the running bubble reports it as "widescreen".
  EXPECT_EQ(running().bubble.shape, "widescreen") << "names are made canonical";

  // The unknown quality "best" is stored as "balanced", and notice makes the start return
  // kLiveBubbleNotice instead of an empty message.
  auto odd = start("circle");
  odd.cutout_quality = "best";
  odd.notice = true;
  EXPECT_EQ(start_live_bubble(odd).value(), kLiveBubbleNotice);
  EXPECT_EQ(running().bubble.cutout_quality, "balanced");
  // The error names the shape trimmed and lowercased, and the circle started just before keeps
  // running.
  EXPECT_EQ(start_live_bubble(start(" Hexagon")).error(), "unknown camera shape hexagon");
  EXPECT_EQ(running().bubble.shape, "circle") << "a refused start leaves the running bubble alone";
}

// Sizes pass through held_size: NaN becomes 0.22, 0.05 rises to 0.12, 0.9 and 0.60005 fall to 0.6.
// An x of -3 is held at 0.0, while y keeps its 0.5 because the missing coordinate comes from the
// current geometry.
TEST_F(LiveBubbleTest, SizeAndPlaceChangesAreHeldAndPublished) {
  ASSERT_TRUE(start_live_bubble(start()));
  struct Case {
    double size, stored;
  } sizes[] = {{NAN, 0.22}, {0.05, 0.12}, {0.9, 0.6}, {0.60005, 0.6}};
  for (const auto& c : sizes) {
    LiveBubbleChange change;
    change.size = c.size;
    ASSERT_TRUE(apply_live_bubble_change(change));
    EXPECT_DOUBLE_EQ(running().bubble.size, c.stored) << c.size;
  }
  LiveBubbleChange only_x;
  only_x.x = -3;
  ASSERT_TRUE(apply_live_bubble_change(only_x));
  EXPECT_DOUBLE_EQ(running().bubble.x, 0.0);
  EXPECT_DOUBLE_EQ(running().bubble.y, 0.5) << "y stays";

  // The published live file carries this process's pid, the display and toolbar false; the bubble
  // file's entry has its keys in sorted order.
  auto live = json::parse(read(live_file()));
  ASSERT_TRUE(live) << read(live_file());
  EXPECT_EQ((*live)["x"].as_f64(), 0.0);
  EXPECT_EQ((*live)["display_id"].as_u64(), 2u);
  EXPECT_EQ((*live)["pid"].as_u64(), static_cast<std::uint64_t>(::getpid()));
  EXPECT_EQ(*(*live)["toolbar"].as_bool(), false);
  EXPECT_EQ(read(bubbles()),
            R"([{"border":false,"cutout_quality":"fast","display_id":2,"hidden":false,"mirror":false,)"
            R"("shape":"widescreen","size":0.6,"x":0.0,"y":0.5}])");
}

// A feather change alone is a look change, not a move: only the settings file is written and
// nothing becomes pending, so no live file appears.
TEST_F(LiveBubbleTest, LookValuesAloneRewriteOnlyTheShapeSettingsUnlessACutoutScales) {
  ASSERT_TRUE(start_live_bubble(start("circle")));
  LiveBubbleChange feather;
  feather.feather = 8;
  ASSERT_TRUE(apply_live_bubble_change(feather));
  EXPECT_NE(read(settings()).find(R"("feather":8.0)"), std::string::npos) << read(settings());
  EXPECT_FALSE(fs::exists(live_file()));

  auto cutout = start("cutout");
  cutout.fixed_width = 3400;
  cutout.fixed_height = 6044;
  ASSERT_TRUE(start_live_bubble(cutout));
  // The cutout's fixed region sets the rectangle's width, 3400, until a scale change clears it.
  auto fixed = live_bubble_render_state(16, 9)->rect;
  EXPECT_EQ(fixed.width, 3400u);
  LiveBubbleChange scale;
  scale.scale = 1.5;
  ASSERT_TRUE(apply_live_bubble_change(scale));
  EXPECT_TRUE(fs::exists(live_file())) << "a cutout's scale moves the bubble";
  EXPECT_NE(live_bubble_render_state(16, 9)->rect.width, 3400u) << "its fixed region is let go";
}

TEST_F(LiveBubbleTest, AShapeSwitchKeepsTheOldLookAndTakesTheNewOne) {
  // A stored square look for display 2 with size 0.4 and border true, for the switch below to
  // load.
  write(settings(), R"([{"display_id":2,"square":{"size":0.4,"crop":1.0,"scale":1.0,"pan_x":0.0,"pan_y":0.0,)"
                    R"("radius":0.1,"feather":0.0,"feather_opacity":1.0,"edge":0.35,"threshold":0.45,)"
                    R"("border":true,"shadow":false}}])");
  ASSERT_TRUE(start_live_bubble(start("circle")));
  LiveBubbleChange to_square;
  to_square.shape = "1:1";
  // "1:1" parses to square; the circle's look is saved first with the bubble's size 0.3, then the
  // square's look brings size 0.4 and border true.
  ASSERT_TRUE(apply_live_bubble_change(to_square));
  auto v = running();
  EXPECT_EQ(v.bubble.shape, "square");
  EXPECT_DOUBLE_EQ(v.bubble.size, 0.4) << "the square's stored look brings its size";
  EXPECT_TRUE(v.bubble.border) << "and its border";
  auto rows = json::parse(read(settings()));
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows->as_array())[0]["circle"]["size"].as_f64(), 0.3) << "the circle's look kept the bubble's size";

  LiveBubbleChange same;
  // "SQUARE " parses to the shape already in force, so no look is swapped and the settings text
  // stays byte for byte the same.
  same.shape = "SQUARE ";
  std::string before = read(settings());
  ASSERT_TRUE(apply_live_bubble_change(same));
  EXPECT_EQ(read(settings()), before) << "the same shape saves and loads nothing";

  // Without a bubble file the switch takes fallback_look, which leaves widescreen with the plain
  // ShapeLook whose radius the test expects to be 0.22.
  ASSERT_TRUE(start_live_bubble(start("circle", false)));
  LiveBubbleChange wide;
  wide.shape = "widescreen";
  ASSERT_TRUE(apply_live_bubble_change(wide));
  auto state = live_bubble_render_state(16, 9);
  EXPECT_DOUBLE_EQ(state->look.radius, 0.22) << "without files a shape takes its fallback look";
  EXPECT_EQ(read(settings()), before) << "and no file is written";
}

TEST_F(LiveBubbleTest, TheFilesReachTheBubbleOnlyWhenTheyChanged) {
  // display_element skips the element whose display_id is 2.0 and takes the second one, which the
  // start already read as its last entry.
  write(bubbles(), R"([{"display_id":2.0,"x":0.9},{"display_id":2,"x":0.1,"y":0.2,"hidden":false}])");
  ASSERT_TRUE(start_live_bubble(start()));
  refresh_live_bubble();
  EXPECT_DOUBLE_EQ(running().bubble.x, 0.5) << "the entry read at the start is not new";

  ASSERT_TRUE(toggle_live_bubble_hidden().value());
  EXPECT_NE(read(bubbles()).find(R"("hidden":true)"), std::string::npos) << "the hide is published";
  write(bubbles(), R"([{"display_id":2,"x":0.1,"hidden":true}])");
  // Reloading needs a time strictly newer than the one seen, so each rewrite is stamped later by
  // hand.
  fs::last_write_time(bubbles(), fs::last_write_time(bubbles()) + 2s);
  refresh_live_bubble();
  auto v = running();
  EXPECT_DOUBLE_EQ(v.bubble.x, 0.5) << "x without y moves nothing";
  EXPECT_TRUE(v.bubble.hidden);

  write(bubbles(), R"([{"display_id":2,"hidden":false}])");
  fs::last_write_time(bubbles(), fs::last_write_time(bubbles()) + 3s);
  refresh_live_bubble();
  EXPECT_FALSE(running().bubble.hidden) << "an outside change since reaches the bubble";

  write(bubbles(), R"([{"display_id":2,"x":0.7,"y":0.6,"size":0.3,"shape":"circle"}])");
  fs::last_write_time(bubbles(), fs::last_write_time(bubbles()) + 4s);
  refresh_live_bubble();
  v = running();
  EXPECT_DOUBLE_EQ(v.bubble.x, 0.7);
  EXPECT_DOUBLE_EQ(v.bubble.y, 0.6);
  EXPECT_EQ(v.bubble.shape, "circle");
  std::string after = read(bubbles());
  // A place taken from the file clears the pending publish, so the refresh writes nothing back.
  refresh_live_bubble();
  EXPECT_EQ(read(bubbles()), after) << "a place taken from the file is not written back";
}

TEST_F(LiveBubbleTest, MovingToAnotherDisplay) {
  // Display 0 and the bubble's own display are refused; only a different display is taken.
  EXPECT_FALSE(move_live_bubble_to_display(3)) << "nothing runs";
  ASSERT_TRUE(start_live_bubble(start()));
  EXPECT_FALSE(move_live_bubble_to_display(0));
  EXPECT_FALSE(move_live_bubble_to_display(2)) << "its own display";
  EXPECT_FALSE(fs::exists(live_file())) << "and nothing was published";
  EXPECT_TRUE(move_live_bubble_to_display(3));
  EXPECT_EQ(live_bubble_display(), 3u);

  auto unset = start();
  unset.display = 0;
  // A display of 0 stays unset: the query reports none and the view shows display 1. The first
  // adopt fills it and the second finds it set.
  ASSERT_TRUE(start_live_bubble(unset));
  EXPECT_EQ(live_bubble_display(), std::nullopt);
  EXPECT_EQ(running().bubble.display_id, 1u) << "shown as display 1";
  adopt_live_bubble_display(4);
  adopt_live_bubble_display(5);
  EXPECT_EQ(live_bubble_display(), 4u) << "only an unset display is adopted";
}

// A live file counts only when its pid is this or another living process and seen_ms is recent: 4
// s old passes, 6 s fails, and a missing seen_ms fails. Pids that are negative, fractional or
// beyond the signed range fail. Asked for display 0, entries for display 1, 0 or an out-of-range
// id are taken, one for 2 is not.
TEST_F(LiveBubbleTest, ALiveFileIsBelievedOnlyFromALiveRecentProcess) {
  auto now_ms = [](int seconds_ago) {
    auto t = std::chrono::system_clock::now() - std::chrono::seconds(seconds_ago);
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  };
  const long long own = ::getpid();
  const long long parent = ::getppid();
  struct Case {
    const char* what;
    std::string file;
    bool used;
  } cases[] = {
      {"this process, fresh", fmt::format(R"({{"pid":{},"seen_ms":{},"display_id":1,"x":0.3}})", own, now_ms(0)),
       true},
      {"this process, 4 s old", fmt::format(R"({{"pid":{},"seen_ms":{},"display_id":1}})", own, now_ms(4)), true},
      {"this process, 6 s old", fmt::format(R"({{"pid":{},"seen_ms":{},"display_id":1}})", own, now_ms(6)), false},
      {"another living process", fmt::format(R"({{"pid":{},"seen_ms":{},"display_id":0}})", parent, now_ms(0)),
       true},
      {"no seen_ms is stale", fmt::format(R"({{"pid":{}}})", own), false},
      {"negative pid", fmt::format(R"({{"pid":-5,"seen_ms":{}}})", now_ms(0)), false},
      {"decimal pid", fmt::format(R"({{"pid":1.5,"seen_ms":{}}})", now_ms(0)), false},
      {"pid beyond any process", fmt::format(R"({{"pid":4294967295,"seen_ms":{}}})", now_ms(0)), false},
      {"pid that would name a group", fmt::format(R"({{"pid":2147483648,"seen_ms":{}}})", now_ms(0)), false},
      {"other display", fmt::format(R"({{"pid":{},"seen_ms":{},"display_id":2}})", own, now_ms(0)), false},
      {"display too large counts as 1",
       fmt::format(R"({{"pid":{},"seen_ms":{},"display_id":4294967296}})", own, now_ms(0)), true},
      {"not JSON", "{", false},
  };
  for (const auto& c : cases) {
    write(live_file(), c.file);
    auto got = read_live_bubble(dir_, 0);
    EXPECT_EQ(got.has_value(), c.used) << c.what;
  }

  // A string x falls back to 1.0 and a missing size to 0.22; the shape is not checked, and a
  // missing display reads as 1.
  write(live_file(), fmt::format(R"({{"pid":{},"seen_ms":{},"x":"left","toolbar":true,"shape":"blob"}})", own,
                                 now_ms(0)));
  auto got = read_live_bubble(dir_, 1);
  ASSERT_TRUE(got);
  EXPECT_DOUBLE_EQ(got->bubble.x, 1.0) << "a value of the wrong kind takes its default";
  EXPECT_DOUBLE_EQ(got->bubble.size, 0.22);
  EXPECT_EQ(got->bubble.shape, "blob") << "taken as it stands";
  EXPECT_EQ(got->bubble.display_id, 1u);
  EXPECT_TRUE(got->toolbar);

  // Once this process runs a bubble on display 2, its live file describes that bubble, so a read
  // for display 1 finds nothing and a read for display 2 matches the view.
  auto s = start();
  ASSERT_TRUE(start_live_bubble(s));
  EXPECT_FALSE(read_live_bubble(dir_, 1)) << "while this process runs a bubble on 2, display 1 is the stored one";
  EXPECT_EQ(read_live_bubble(dir_, 2)->bubble, running().bubble);
}

TEST(LiveBubbleRules, UpsertKeepsOtherKeysAndElements) {
  // The NaN size is written as null. An existing display 2 element keeps unknown keys such as "zz"
  // and has the rest overwritten; a non-array text is replaced by an array; an element whose
  // display_id is 2.0 does not match, so a new element is appended.
  project::CameraBubble b{"circle", 0.5, 1, NAN, 2, true, false, true, "fast"};
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {R"([{"display_id":2,"zz":1,"x":0.1}])",
       R"([{"border":false,"cutout_quality":"fast","display_id":2,"hidden":true,"mirror":true,"shape":"circle",)"
       R"("size":null,"x":0.5,"y":1.0,"zz":1}])"},
      {R"({"display_id":2})",
       R"([{"border":false,"cutout_quality":"fast","display_id":2,"hidden":true,"mirror":true,"shape":"circle",)"
       R"("size":null,"x":0.5,"y":1.0}])"},
      {R"([{"display_id":1,"b":2,"a":1},{"display_id":2.0}])",
       R"([{"a":1,"b":2,"display_id":1},{"display_id":2.0},{"border":false,"cutout_quality":"fast","display_id":2,)"
       R"("hidden":true,"mirror":true,"shape":"circle","size":null,"x":0.5,"y":1.0}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(upsert_bubble_entry(c.text, b), c.want) << c.text;
}

// For region {7200, 7200, 2200, 2200}: x = 7200 / (10000 − 2200) = 7200/7800 and size = 2200/10000
// = 0.22; a region 10000 wide leaves no room, so x is 0.
TEST(LiveBubbleRules, PlacementHelpers) {
  auto p = bubble_position_from_region({7200, 7200, 2200, 2200});
  EXPECT_DOUBLE_EQ(p.x, 7200.0 / 7800.0);
  EXPECT_DOUBLE_EQ(p.size, 0.22);
  EXPECT_DOUBLE_EQ(bubble_position_from_region({0, 0, 10000, 500}).x, 0.0);

  // An unset first argument takes the second, a pair of zeros gives none, and a set first argument
  // wins.
  EXPECT_EQ(pick_bubble_display(std::nullopt, 3), 3u);
  EXPECT_EQ(pick_bubble_display(0, 0), std::nullopt);
  EXPECT_EQ(pick_bubble_display(2, 3), 2u);

  RecordingRequest camera_only;
  camera_only.scene = SceneKind::camera;
  RecordingRequest before = camera_only;
  // A camera-only scene is left exactly as it was.
  place_bubble_in_request(camera_only, 1, 1, 0.22, "circle", 0, 0, 1);
  EXPECT_EQ(camera_only, before);

  RecordingRequest r;
  r.scene = SceneKind::screen_and_camera;
  r.round_bubble = true;
  // The screen fills the first region and the bubble sits at (10000 − 2200) × 1 = 7800; the
  // unknown shape clears round_bubble.
  place_bubble_in_request(r, 1, 1, 0.22, "hexagon", 1920, 1080, 1);
  EXPECT_EQ(r.layout, Layout::custom);
  EXPECT_EQ(r.regions, (std::vector<NormRect>{{0, 0, 10000, 10000}, {7800, 7800, 2200, 2200}}));
  EXPECT_FALSE(r.round_bubble) << "an unknown shape is placed as a widescreen";
}

// In a 16:9 frame the circle's height 2200 pairs with width 2200 × 9 / 16 = 1237.5, rounded to
// 1238, so it is square in pixels.
TEST_F(LiveBubbleTest, ACircleIsDrawnSquareInPixels) {
  auto s = start("circle");
  s.x = 1;
  s.y = 1;
  s.fixed_width = 2200;
  s.fixed_height = 2200;
  ASSERT_TRUE(start_live_bubble(s));
  auto state = live_bubble_render_state(16, 9);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->rect, (project::PlacedRegion{7800, 7800, 1238, 2200}));
  EXPECT_TRUE(state->circle);
}

}  // namespace
}  // namespace corv::capture
