// The studio commands of the open project, on a project folder seeded into
// the session (no project opens on this platform otherwise).
#include "corv/studio/studio_project.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include "media_samples.hpp"
#include "corv/base/base64.hpp"
#include "corv/base/fs.hpp"
#include "corv/project/motion_presets.hpp"
#include "corv/project/project.hpp"
#include "corv/session/app_session.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::shell {
namespace {

namespace media = corv::testing;

namespace fs = std::filesystem;
using project::ClickEvent;
using project::Timeline;

// Success maps to "(ok)", so a failed EXPECT_EQ prints something readable either way.
std::string error_of(const auto& r) { return r ? std::string("(ok)") : r.error(); }

// Every test click sits at x 100, y 50 with the other numeric fields zero; the JSON check below
// shows button 0, display_id 0, key null.
ClickEvent click(std::string id, std::uint64_t t, std::string kind = "single",
                 std::optional<project::ZoomEdit> zoom = std::nullopt) {
  return {std::move(id), t, 100, 50, 0, 0, std::move(kind), std::nullopt, std::move(zoom)};
}

class StudioProject : public ::testing::Test {
 protected:
  // The session's home is the temp folder, and its data folder is home/.corvanta, where the bubble
  // test writes camera-bubbles.json.
  StudioProject()
      : home_(temp_.path()),
        session_(desktop::AppPaths::under(home_), desktop::StudioState{}, home_ / ".corvanta", std::nullopt) {
    folder_ = home_ / "projects" / "launch";
    fs::create_directories(folder_);
  }

  // Until this is called, every command sees no open project.
  void open() { session_.capturing.open_project.set(folder_); }

  // A studio take: screen, camera and a microphone as separate tracks.
  Timeline studio_timeline_with(std::vector<ClickEvent> events, std::uint64_t duration_ms = 2000) {
    Timeline t;
    t.tracks = {{"screen-2", "Screen", "screen", (folder_ / "screen.mp4").string()},
                {"camera-1", "Camera", "camera", (folder_ / "camera.mp4").string()},
                {"mic-1", "Mic", "microphone", (folder_ / "mic.m4a").string()}};
    t.duration_ms = duration_ms;
    t.events = std::move(events);
    return t;
  }
  // ASSERT inside a void helper stops only this helper, not the calling test.
  void store(const Timeline& t) { ASSERT_TRUE(project::save_timeline(folder_, t)); }
  // "(none)" stands for a missing file, so comparing bytes before and after also catches a file
  // being created.
  std::string timeline_bytes() { return read_file(folder_ / "timeline.json").value_or("(none)"); }
  // value() throws if the timeline cannot be loaded, which fails the test.
  Timeline stored() { return project::load_timeline(folder_).value(); }

  test_support::TempFolder temp_{"corv-studio-project"};
  fs::path home_;
  fs::path folder_;
  AppSession session_;
};

// First with no project set: each command must answer with the exact message and nothing else.
TEST_F(StudioProject, NothingIsOpen) {
  EXPECT_FALSE(studio_timeline(session_));
  EXPECT_EQ(open_project_layout(session_).value(), std::nullopt);
  const std::string none = "no project is open";
  EXPECT_EQ(error_of(studio_set_zoom(session_, {"a"}, true)), none);
  EXPECT_EQ(error_of(studio_zoom_kind(session_, "single")), none);
  EXPECT_EQ(error_of(studio_suggest_zooms(session_, "demo")), none);
  EXPECT_EQ(error_of(studio_set_zoom_length(session_, "a", 500, "linear")), none);
  EXPECT_EQ(error_of(studio_set_selection_zoom_length(session_, {"a"}, 500, "linear")), none);
  EXPECT_EQ(error_of(studio_seed_bubble(session_)), none);
  EXPECT_EQ(error_of(studio_set_bubble(session_, "b", 0, 0, 0.2, "square")), none);
  EXPECT_EQ(error_of(studio_split_bubble(session_, "b")), none);
  EXPECT_EQ(error_of(studio_span_poster(session_, "b")), none);
  EXPECT_EQ(error_of(studio_screen_frame(session_)), none);
  EXPECT_EQ(error_of(studio_motion_spec(session_)), none);
  EXPECT_EQ(error_of(studio_motion_apply(session_, "callout", "a")), none);
  EXPECT_EQ(error_of(studio_motion_contact(session_, "16:9", 10, 10)), none);
  EXPECT_EQ(error_of(studio_export_mix(session_)), none);

  // Once open, a folder with no timeline.json makes the readers fail with an io error.
  open();  // a folder without a timeline
  EXPECT_FALSE(studio_timeline(session_));
  EXPECT_TRUE(error_of(studio_motion_spec(session_)).starts_with("io: ")) << error_of(studio_motion_spec(session_));
  EXPECT_TRUE(error_of(open_project_layout(session_)).starts_with("io: "));
}

// The refusals run in array order, in the array's initialiser; none may change timeline.json or
// create motion.json.
TEST_F(StudioProject, ZoomChangesWriteOnlyWhenTheyWork) {
  open();
  store(studio_timeline_with({click("s", 1000), click("d", 2000, "double", project::ZoomEdit{0.5f, 2000, "linear"}),
                              click("k", 3000, "key")}));
  auto before = timeline_bytes();
  struct Refusal {
    std::expected<json::Value, std::string> answer;
    const char* error;
  };
  const Refusal refusals[] = {
      {studio_set_zoom(session_, {}, true), "select at least one marker"},
      {studio_set_zoom(session_, {"s", "k"}, true), "a key marker cannot zoom"},
      {studio_set_zoom(session_, {"s", "nope"}, true), "no click named nope"},
      {studio_set_zoom(session_, {" "}, true), "name the click with an id or a time"},
      {studio_zoom_kind(session_, "drag"), "no drag clicks on this take"},
      {studio_zoom_kind(session_, "key"), "kind is single, double, or drag"},
      {studio_suggest_zooms(session_, "vlog"), "preset is tutorial, demo, or talking head"},
      {studio_set_zoom_length(session_, "k", 500, "linear"), "a key marker cannot zoom"},
      {studio_set_selection_zoom_length(session_, {"nope"}, 500, "bounce"),
       "unknown easing bounce. Use linear, ease-in, ease-out, or ease-in-out."},
  };
  for (const auto& r : refusals) EXPECT_EQ(error_of(r.answer), r.error);
  EXPECT_EQ(timeline_bytes(), before);
  EXPECT_FALSE(fs::exists(folder_ / "motion.json"));

  // Kind is matched after trimming and ignoring case. A newly zoomed click gets 800 ms,
  // ease-in-out and magnitude 1.0.
  auto views = studio_zoom_kind(session_, " Single ");
  ASSERT_TRUE(views) << views.error();
  EXPECT_EQ(json::to_compact(views->as_array()->at(0)),
            R"({"button":0,"display_id":0,"duration_ms":800,"easing":"ease-in-out","id":"s","key":null,"kind":"single",)"
            R"("magnitude":1.0,"time_ms":1000,"x":100,"y":50,"zoom_applied":true})");
  EXPECT_TRUE(stored().events[0].zoom);
  auto motion = project::load_motion_spec(folder_ / "motion.json");
  ASSERT_TRUE(motion);  // the motion document follows the clicks
  // Two instances, for s and d; the key marker k cannot zoom.
  EXPECT_EQ(motion->instances.size(), 2u);

  // 20 ms is raised to 80, an empty easing becomes ease-in-out, and d's magnitude 0.5 is kept.
  ASSERT_TRUE(studio_set_zoom_length(session_, "d", 20, ""));
  EXPECT_EQ(stored().events[1].zoom, (project::ZoomEdit{0.5f, 80, "ease-in-out"}));
  // 10000 ms is capped at 8000, and "ease_out" is read as ease-out.
  ASSERT_TRUE(studio_set_selection_zoom_length(session_, {"s", "d"}, 10000, "ease_out"));
  EXPECT_EQ(stored().events[0].zoom, (project::ZoomEdit{1.0f, 8000, "ease-out"}));

  // The preset name is matched case-insensitively. Talking head turns every zoom off, and the
  // motion document loses all its instances.
  auto talking = studio_suggest_zooms(session_, "Talking Head");
  ASSERT_TRUE(talking);
  for (const auto& v : *talking->as_array()) EXPECT_EQ(v["zoom_applied"], json::Value(false));
  EXPECT_TRUE(project::load_motion_spec(folder_ / "motion.json")->instances.empty());

  auto timeline = studio_timeline(session_);
  ASSERT_TRUE(timeline);
  EXPECT_EQ(*timeline, stored());
}

// A Quick take: one "video" track and no separate screen or camera.
TEST_F(StudioProject, BubbleSegments) {
  open();
  Timeline quick;
  quick.tracks = {{"quick", "Quick", "video", "/q.mp4"}};
  store(quick);
  const std::string separate =
      "Move the bubble when the screen and the camera are separate tracks. A Quick take already has the bubble in "
      "the picture.";
  EXPECT_EQ(error_of(studio_seed_bubble(session_)), separate);
  EXPECT_EQ(error_of(studio_set_bubble(session_, "bubble-1", 0, 0, 0.2, "square")), separate);
  EXPECT_EQ(error_of(studio_apply_bubble(session_, "bubble-1")), separate);
  EXPECT_EQ(error_of(studio_reset_bubble(session_, "bubble-1")), separate);
  EXPECT_EQ(error_of(studio_split_bubble(session_, "bubble-1")), separate);
  EXPECT_EQ(error_of(studio_screen_frame(session_)), separate);
  EXPECT_EQ(error_of(studio_export_mix(session_)), separate);
  // The id lookup runs before the track check, so this error differs from the others.
  EXPECT_EQ(error_of(studio_span_poster(session_, "bubble-1")), "unknown bubble segment bubble-1");

  // Display 2's stored bubble seeds the first segment of a screen-2 track.
  fs::create_directories(home_ / ".corvanta");
  // A stored bubble for display 2, mirrored, in the session's data folder.
  ASSERT_TRUE(write_file_atomic(home_ / ".corvanta" / "camera-bubbles.json",
                                R"([{"shape":"circle","x":0.25,"y":0.75,"size":0.3,"display_id":2,"mirror":true}])"));
  auto t = studio_timeline_with({}, 0);
  // A "display" kind counts as a screen track just as "screen" does.
  t.tracks[0].kind = "display";
  store(t);
  auto seeded = studio_seed_bubble(session_);
  ASSERT_TRUE(seeded) << seeded.error();
  auto bubbles = stored().bubbles;
  ASSERT_EQ(bubbles.size(), 1u);
  EXPECT_EQ(bubbles[0].id, "bubble-1");
  EXPECT_EQ(bubbles[0].end_ms, 1u);  // a take of length 0 gets 1 ms
  EXPECT_EQ(bubbles[0].shape, "circle");
  EXPECT_EQ(bubbles[0].x, 0.25);
  EXPECT_TRUE(bubbles[0].mirror);

  // Seeding again keeps the segments and saves them unchanged.
  auto one = stored();
  // The segment is lengthened by hand so the check below shows that seeding did not replace it.
  one.duration_ms = 4000;
  one.bubbles[0].end_ms = 4000;
  store(one);
  auto again = studio_seed_bubble(session_);
  ASSERT_TRUE(again);
  EXPECT_EQ(stored().bubbles, one.bubbles);

  // Out-of-range values are clamped: x to 1.0, y to 0.0, size to 0.6. "rounded" is read as
  // rounded-square.
  ASSERT_TRUE(studio_set_bubble(session_, "bubble-1", 1.7, -0.2, 0.9, "rounded"));
  EXPECT_EQ(stored().bubbles[0].x, 1.0);
  EXPECT_EQ(stored().bubbles[0].y, 0.0);
  EXPECT_EQ(stored().bubbles[0].size, 0.6);
  EXPECT_EQ(stored().bubbles[0].shape, "rounded-square");
  EXPECT_EQ(error_of(studio_set_bubble(session_, "bubble-1", 0, 0, 0.2, "hexagon")), "unknown camera shape hexagon");

  // Splitting the 0 to 4000 ms segment creates bubble-2 starting at 2000.
  auto split = studio_split_bubble(session_, "bubble-1");
  ASSERT_TRUE(split);
  EXPECT_EQ(json::to_compact((*split)["created"]), R"("bubble-2")");
  EXPECT_EQ((*split)["bubbles"].as_array()->size(), 2u);
  EXPECT_EQ(stored().bubbles[1].start_ms, 2000u);
  // Reset gives the segment the widescreen shape; apply then copies bubble-2 onto bubble-1.
  ASSERT_TRUE(studio_reset_bubble(session_, "bubble-2"));
  EXPECT_EQ(stored().bubbles[1].shape, "widescreen");
  ASSERT_TRUE(studio_apply_bubble(session_, "bubble-2"));
  EXPECT_EQ(stored().bubbles[0].shape, "widescreen");
  EXPECT_EQ(error_of(studio_apply_bubble(session_, "bubble-9")), "unknown bubble segment bubble-9");
}

TEST_F(StudioProject, PosterAndScreenFrame) {
  open();
  // A 2 s, 320 by 240 screen recording that ffmpeg can read.
  media::make_quarters(folder_ / "screen.mp4", 2.0, 320, 240, false);
  auto t = studio_timeline_with({});
  t.bubbles = {project::seed_bubble_segment("square", 0, 0, 0.3, 2000).value()};
  // An id with a space and a slash, to check the slugified poster name.
  t.bubbles[0].id = "seg one/two";
  t.bubbles[0].start_ms = 1500;
  store(t);

  auto poster = studio_span_poster(session_, "seg one/two");
  ASSERT_TRUE(poster) << poster.error();
  auto file = folder_ / "posters" / "seg-one-two-1500.jpg";
  EXPECT_EQ(encode_base64(read_file(file).value_or("")), *poster);
  EXPECT_TRUE(poster->starts_with("/9j/"));  // a JPEG's first bytes, FF D8 FF
  EXPECT_EQ(error_of(studio_span_poster(session_, "nope")), "unknown bubble segment nope");

  EXPECT_EQ(json::to_compact(studio_screen_frame(session_).value()), R"({"height":240,"width":320})");
  // Without the screen file, both ffmpeg and the size probe fail.
  fs::remove(folder_ / "screen.mp4");
  EXPECT_FALSE(studio_span_poster(session_, "seg one/two"));
  EXPECT_FALSE(studio_screen_frame(session_));
}

TEST_F(StudioProject, MotionSpecPresetsAndReview) {
  open();
  store(studio_timeline_with({click("a", 1000), click("k", 2000, "key")}));
  auto spec = studio_motion_spec(session_);
  ASSERT_TRUE(spec) << spec.error();
  // The spec built from the clicks is also stored, and has one beat per click.
  EXPECT_EQ(project::load_motion_spec(folder_ / "motion.json"), *spec);  // made from the clicks and saved
  EXPECT_EQ(spec->beats.size(), 2u);

  // Damaged motion.json: the failing presets below must leave it and timeline.json untouched.
  ASSERT_TRUE(write_file_atomic(folder_ / "motion.json", "not json"));
  auto before = timeline_bytes();
  EXPECT_EQ(error_of(studio_motion_apply(session_, "zoom", "k")), "a key marker cannot zoom");
  EXPECT_EQ(error_of(studio_motion_apply(session_, "callout", "nope")), "no marker nope");
  EXPECT_EQ(timeline_bytes(), before);
  EXPECT_EQ(read_file(folder_ / "motion.json").value(), "not json");

  // The marker id is trimmed, and the instance id joins preset and marker: callout-a.
  auto events = studio_motion_apply(session_, "callout", " a ");
  ASSERT_TRUE(events) << events.error();
  auto stored_spec = project::load_motion_spec(folder_ / "motion.json");
  ASSERT_TRUE(stored_spec);  // the damaged file gave way to one built from the clicks
  EXPECT_EQ(stored_spec->instances.at(0).id, "callout-a");
  ASSERT_TRUE(studio_motion_apply(session_, "click-zoom", "a"));
  EXPECT_TRUE(stored().events[0].zoom);

  // 0 by 1 is raised to 2 by 2, as the crop sizes show.
  auto frames = studio_motion_contact(session_, "16:9", 0, 1);
  ASSERT_TRUE(frames) << frames.error();
  EXPECT_EQ(frames->at(0).crop_w, 2u);  // evaluated for a 2 by 2 frame
  EXPECT_EQ(frames->at(0).crop_h, 2u);
  auto sheet = read_file(folder_ / "contact-sheet" / "frame-001.ppm");
  ASSERT_TRUE(sheet);
  // A binary PPM of 160 by 90: its header plus 160 × 90 × 3 = 43200 RGB bytes.
  EXPECT_EQ(sheet->size(), std::string("P6\n160 90\n255\n").size() + 43200);
  EXPECT_TRUE(fs::exists(folder_ / "contact-sheet" / "contact.json"));
  // Frames are never built for an unknown format, so nothing is written.
  EXPECT_EQ(error_of(studio_motion_contact(session_, "4:3", 10, 10)), "format is 16:9, 9:16, or 1:1");
}

TEST_F(StudioProject, BubbleMixOfTheProject) {
  open();
  media::make_quarters(folder_ / "screen.mp4", 2.0, 320, 240, false);
  media::make_colour(folder_ / "camera.mp4", "yellow", 2.0, 160, 120);
  media::make_tone(folder_ / "mic.m4a", 2.0);
  store(studio_timeline_with({click("a", 1000)}));
  // With no bubble segment, no mix file is written.
  EXPECT_EQ(error_of(studio_export_mix(session_)), "there is no bubble segment on this timeline");
  EXPECT_FALSE(fs::exists(folder_ / "bubble-mix.mp4"));

  auto t = stored();
  t.bubbles = {project::seed_bubble_segment("square", 0, 0, 0.3, 2000).value()};
  store(t);
  auto motion = project::motion_spec_from_clicks(t.events);
  // A transition at 1000 ms on click a; it is the reason the frame at 1.0 s is black.
  motion.instances.push_back(
      {"transition-a", "transition", "panel", 1000, "a", project::parse_motion_preset("transition")->params});
  ASSERT_TRUE(project::save_motion_spec(folder_ / "motion.json", motion));
  auto before = read_file(folder_ / "motion.json").value();

  auto mixed = studio_export_mix(session_);
  ASSERT_TRUE(mixed) << mixed.error();
  EXPECT_EQ(*mixed, (folder_ / "bubble-mix.mp4").string());
  EXPECT_NEAR(media::stream_seconds(*mixed, "v:0"), 2.0, 0.1);
  EXPECT_EQ(media::colour_name(media::pixel_at(*mixed, 1.0, 300, 220)), "black");  // faded
  EXPECT_EQ(media::colour_name(media::pixel_at(*mixed, 1.5, 300, 220)), "white");
  // The render writes its own motion file next to the output, holding the default spec.
  EXPECT_EQ(project::load_motion_spec(folder_ / "bubble-mix.motion.json"), project::default_motion_spec());
  EXPECT_EQ(read_file(folder_ / "motion.json").value(), before);  // the project's document is not written
}

TEST_F(StudioProject, LayoutOfTheOpenProject) {
  open();
  project::Project p;
  p.id = "p";
  p.name = "Launch";
  p.layout = "side_by_side";
  p.regions = {{1, 2, 3, 4}};
  // Written straight to project.json, because open_project_layout reads the project, not the
  // timeline.
  ASSERT_TRUE(write_file_atomic(folder_ / "project.json", json::to_pretty(p)));
  auto layout = open_project_layout(session_);
  ASSERT_TRUE(layout && *layout) << error_of(layout);
  // Each region is answered as x, y, width, height.
  EXPECT_EQ(json::to_compact(**layout), R"({"layout":"side_by_side","regions":[{"x":1,"y":2,"width":3,"height":4}]})");
}

TEST(FormatHelpers, SlugifyReplacesEachOtherCharacterWithOneDash) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"Intro: part 1", "Intro--part-1"},
      {"café", "caf-"},              // one character beyond ASCII, one dash
      {"", ""},
      {"a_b.c-d", "a-b-c-d"},
      {"  Zoom 9  ", "--Zoom-9--"},  // nothing trimmed
      {"日本", "--"},
      {"x\xff" "y", "x-y"},          // a stray byte counts as one character
  };
  for (const auto& [input, slug] : cases) {
    // out starts non-empty to show that slugify appends rather than replacing.
    std::string out = "p/";
    slugify(input, out);
    EXPECT_EQ(out, "p/" + std::string(slug)) << input;
  }
}

TEST(ShellText, MicrophoneTrackPathsMatchKindExactly) {
  // Only m1 and m3 match: "Microphone" differs in case, and m3's empty path is still kept.
  const std::vector<project::TimelineTrack> tracks = {{"v", "Screen", "video", "/t/screen.mp4"},
                                                      {"m1", "Mic", "microphone", "/t/mic.wav"},
                                                      {"m2", "Mic 2", "Microphone", "/t/mic2.wav"},
                                                      {"m3", "Mic 3", "microphone", ""}};
  auto paths = microphone_track_paths(tracks);
  ASSERT_EQ(paths, (std::vector<std::string_view>{"/t/mic.wav", ""}));
  // Same data pointer, so the view refers to the track's own string.
  EXPECT_EQ(paths[0].data(), tracks[1].path.data());  // borrowed, not copied
}

}  // namespace
}  // namespace corv::shell
