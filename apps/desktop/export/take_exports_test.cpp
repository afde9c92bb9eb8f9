/*
 * Tests the take export and edit functions on real media written under a temporary home folder.
 * Each test makes a take with media::make_quarters, often adds a click sidecar, then calls the
 * function under test and checks both the returned error text and what ended up on disk. The
 * fixture puts every take at home_/takes/demo.mp4 and the library folder beside it, so all tests
 * share that layout. error_of turns a success into "(ok)", so one string comparison covers both
 * outcomes. The tests also pin which writes happen: an export records its clips as the take's
 * timeline, and zoom or event edits rewrite a motion document only when one already exists.
 */
#include "corv/export/take_exports.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "corv/editor/editor_take.hpp"
#include "corv/editor/take_review.hpp"
#include "corv/export/take_edits.hpp"
#include "corv/project/catalog_service.hpp"
#include "corv/project/motion_presets.hpp"
#include "corv/project/take_sidecars.hpp"
#include "media_samples.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

namespace media = corv::testing;

using project::ClickEvent;
using project::TimelineClip;

class TakeExports : public testing::HomeTest {
 protected:
  // The base set-up runs first because home_ comes from it. Only the library folder is made here;
  // each test writes the take file itself.
  void SetUp() override {
    HomeTest::SetUp();
    take_ = home_ / "takes" / "demo.mp4";
    library_ = home_ / ".corvanta";
    std::filesystem::create_directories(library_);
  }
  // A take with a sidecar holding these clicks.
  void take_with_clicks(std::vector<ClickEvent> clicks, double seconds = 3.0) {
    // The media must exist before the sidecar is saved. An ASSERT failing here returns only from
    // this helper, not from the calling test.
    media::make_quarters(take_, seconds);
    ASSERT_TRUE(project::save_take_click_events(take_, std::move(clicks)));
  }
  // A click at t milliseconds with the fixed values 80 and 60 and the remaining fields zero or
  // empty, so tests vary only id, time and kind. Kind "key" makes a key marker, which the zoom
  // test shows cannot zoom.
  static ClickEvent click(std::string id, std::uint64_t t, std::string kind = "single") {
    return {std::move(id), t, 80, 60, 0, 0, std::move(kind), std::nullopt, std::nullopt};
  }
  // Works on any expected-like result: a success gives "(ok)", a failure gives its error text.
  static std::string error_of(const auto& r) { return r ? std::string("(ok)") : r.error(); }

  std::filesystem::path take_;
  std::filesystem::path library_;
};

// Three ways to lack a take: a missing file, a folder named like a video, and an empty path. Every
// entry point must refuse each of them with the same message.
TEST_F(TakeExports, ATakeMustBeOnDisk) {
  std::filesystem::create_directories(home_ / "folder.mp4");
  for (auto path : {(home_ / "missing.mp4").string(), (home_ / "folder.mp4").string(), std::string()}) {
    std::vector<TimelineClip> clips{{"c", 0, 100}};
    EXPECT_EQ(error_of(export_take(path, clips, "ffmpeg")), "that take is not on disk") << path;
    EXPECT_EQ(error_of(export_editor(library_, path, "ffmpeg")), "that take is not on disk");
    EXPECT_EQ(error_of(save_take_clips(library_, path, clips, "ffmpeg")), "that take is not on disk");
    EXPECT_EQ(error_of(apply_take_zoom(path, "a", {}, {}, {}, {})), "that take is not on disk");
    EXPECT_EQ(error_of(remove_take_zoom(path, "a", {})), "that take is not on disk");
    EXPECT_EQ(error_of(take_motion_spec(path)), "that take is not on disk");
  }
}

// The take lasts 3.0 s, so 3000 ms is the limit a clip must not pass. The clips 200–1200 and
// 2000–3000 add up to 2000 ms, hence the 2.0 s stream. The trim fields take the first clip's
// bounds, 200 and 1200. The failed exports before them must leave no export file behind.
TEST_F(TakeExports, ExportKeepsTheClipsAsTheTakesEdit) {
  take_with_clicks({click("a", 2750)});
  EXPECT_EQ(error_of(export_take(take_.string(), {}, "ffmpeg")), "the edit needs at least one clip");
  EXPECT_EQ(error_of(export_take(take_.string(), {{"c", 0, 9000}}, "ffmpeg")), "a clip cannot run past the end of the take (3000 ms)");
  EXPECT_FALSE(std::filesystem::exists(take_export_path(take_)));

  std::vector<TimelineClip> clips{{"one", 200, 1200}, {"two", 2000, 3000}};
  auto out = export_take(take_.string(), clips, "ffmpeg");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, (home_ / "takes" / "demo-export.mp4").string());
  EXPECT_NEAR(media::stream_seconds(*out, "v:0"), 2.0, 0.1);
  EXPECT_EQ(project::load_motion_spec(home_ / "takes" / "demo-export.motion.json"), project::default_motion_spec());
  auto sidecar = project::read_take_timeline(take_);
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(sidecar->clips, clips);
  EXPECT_EQ(sidecar->trim_start_ms, 200u);
  EXPECT_EQ(sidecar->trim_end_ms, 1200u);
  EXPECT_EQ(sidecar->events.size(), 1u);  // the clicks stay
}

// note_recovery puts a "recover-" entry in the catalog. A failed save (no clips) must not clear
// it, and a successful save must empty the recovery list to "[]".
TEST_F(TakeExports, SavingClipsClosesTheRecoveryOffer) {
  take_with_clicks({});
  json::Value::Object note{{"kind", json::Value("edit")}, {"path", json::Value(take_.string())}};
  ASSERT_TRUE(project::catalog_service_dispatch(library_, "note_recovery", json::Value(note)));
  ASSERT_NE(read(library_ / "studio-catalog.json").find("\"recover-"), std::string::npos);
  EXPECT_EQ(error_of(save_take_clips(library_, take_.string(), {}, "ffmpeg")), "the edit needs at least one clip");
  ASSERT_EQ(error_of(save_take_clips(library_, take_.string(), {{"c", 100, 900}}, "ffmpeg")), "(ok)");
  EXPECT_EQ(project::read_take_timeline(take_)->clips, (std::vector<TimelineClip>{{"c", 100, 900}}));
  auto catalog = json::parse(read(library_ / "studio-catalog.json"));
  ASSERT_TRUE(catalog);
  EXPECT_EQ(json::to_compact((*catalog)["recovery"]), "[]");
}

// The review reads the take's sidecar and writes it back; a save made in
// between must survive it, and so must clicks saved at the same time.
TEST_F(TakeExports, ReviewsAndSavesAtOnceLoseNoEdit) {
  // Three writers share one sidecar. The reviewer keeps reading and rewriting it, the clicker
  // saves 20 single-click lists (the last one at 20 × 100 = 2000 ms), and the main thread saves
  // clip ends from 1000 to 3000 ms. An ASSERT inside a thread lambda only leaves that lambda.
  take_with_clicks({}, 4.0);
  std::atomic<bool> saving = true;
  std::thread reviewer([&] {
    while (saving) ASSERT_TRUE(review_take(library_, take_.string(), {}, "ffmpeg"));
  });
  std::thread clicker([&] {
    for (std::uint64_t t = 1; t <= 20; ++t)
      ASSERT_TRUE(project::save_take_click_events(take_, {click("k", t * 100)}));
  });
  for (std::uint64_t end = 1000; end <= 3000; end += 100) {
    ASSERT_EQ(error_of(save_take_clips(library_, take_.string(), {{"c", 0, end}}, "ffmpeg")), "(ok)");
    ASSERT_EQ(project::read_take_timeline(take_)->clips, (std::vector<TimelineClip>{{"c", 0, end}})) << end;
  }
  clicker.join();
  // The reviewer is stopped only after the clicker has joined, so it runs through every click save
  // and clip save.
  saving = false;
  reviewer.join();
  auto kept = project::read_take_timeline(take_);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->clips, (std::vector<TimelineClip>{{"c", 0, 3000}}));
  ASSERT_EQ(kept->events.size(), 1u);
  // Only the last click list survives, its single event at 2000 ms, together with the last clip
  // end, 3000.
  EXPECT_EQ(kept->events[0].time_ms, 2000u);
}

TEST_F(TakeExports, ZoomEditsRefreshAnExistingMotionDocument) {
  media::make_quarters(take_, 1.0);
  // Both a take with no sidecar and one with an empty click list give the same refusal.
  EXPECT_EQ(error_of(apply_take_zoom(take_.string(), "a", {}, {}, {}, {})), "this take has no recorded clicks");
  ASSERT_TRUE(project::save_take_click_events(take_, {}));
  EXPECT_EQ(error_of(apply_take_zoom(take_.string(), "a", {}, {}, {}, {})), "this take has no recorded clicks");

  ASSERT_TRUE(project::save_take_click_events(take_, {click("a", 400), click("k", 800, "key")}));
  // With no id the zoom is applied without naming a click. The test checks only the first event's
  // stored ZoomEdit, not the argument values themselves.
  auto events = apply_take_zoom(take_.string(), std::nullopt, 500, 0.5f, 20, "linear");
  ASSERT_TRUE(events) << events.error();
  EXPECT_EQ(events->at(0).zoom, (project::ZoomEdit{0.5f, 80, "linear"}));
  EXPECT_FALSE(std::filesystem::exists(project::motion_file_path(take_)));  // none is made
  EXPECT_EQ(error_of(apply_take_zoom(take_.string(), "k", {}, {}, {}, {})), "a key marker cannot zoom");
  EXPECT_EQ(error_of(edit_take_zoom(take_.string(), "flip", "a", {}, {}, {}, {})),
            "unknown zoom edit flip. Use apply or remove.");

  // With a motion document, each edit brings it in step.
  auto spec = take_motion_spec(take_.string());
  ASSERT_TRUE(spec);
  // take_motion_spec builds the spec in memory; the test saves it itself so the later edits find a
  // document to update.
  ASSERT_FALSE(std::filesystem::exists(project::motion_file_path(take_)));  // reading alone saves nothing
  ASSERT_TRUE(project::save_motion_spec(project::motion_file_path(take_), *spec));
  ASSERT_TRUE(remove_take_zoom(take_.string(), "a", {}));
  EXPECT_TRUE(project::load_motion_spec(project::motion_file_path(take_))->instances.empty());
  // The id is passed with surrounding spaces and still matches click "a", giving the instance id
  // "click-zoom-a".
  ASSERT_TRUE(apply_take_zoom(take_.string(), " a ", {}, {}, {}, {}));
  auto stored = project::load_motion_spec(project::motion_file_path(take_));
  ASSERT_EQ(stored->instances.size(), 1u);
  EXPECT_EQ(stored->instances[0].id, "click-zoom-a");

  // Replacing the events does the same.
  json::Value::Array page{json::Value(json::Value::Object{{"id", json::Value("b")},
                                                           {"time_ms", json::Value::from_u64(100)},
                                                           {"x", json::Value::from_u64(1)},
                                                           {"y", json::Value::from_u64(2)}})};
  // One new event "b" replaces the clicks; the stored document drops the zoom instance and gains
  // beat "beat-b".
  ASSERT_TRUE(save_take_events(take_.string(), json::Value(page)));
  stored = project::load_motion_spec(project::motion_file_path(take_));
  EXPECT_TRUE(stored->instances.empty());
  EXPECT_EQ(stored->beats.at(0).id, "beat-b");
}

// A take needs a sidecar for a motion spec; an empty click list already yields the default spec.
TEST_F(TakeExports, MotionSpecOfATake) {
  media::make_quarters(take_, 1.0);
  EXPECT_EQ(error_of(take_motion_spec(take_.string())), "this take has no recorded clicks");
  ASSERT_TRUE(project::save_take_click_events(take_, {}));
  auto spec = take_motion_spec(take_.string());
  ASSERT_TRUE(spec);
  EXPECT_EQ(*spec, project::default_motion_spec());
}

// Hiding the "quick" track blocks export, while hiding only the audio track still exports the full
// 2.0 s video. Once a camera bubble has been placed, export refuses with a message naming what it
// leaves out.
TEST_F(TakeExports, EditorExportRefusesAHiddenVideoTrack) {
  take_with_clicks({}, 2.0);
  auto hidden = run_editor_take(library_, take_.string(), "hide", json::parse(R"({"track":"quick"})").value(), AppTools{});
  ASSERT_TRUE(hidden) << hidden.error();
  EXPECT_EQ(error_of(export_editor(library_, take_.string(), "ffmpeg")), "The video track is hidden. Show it before export.");
  ASSERT_TRUE(run_editor_take(library_, take_.string(), "show", json::parse(R"({"track":"quick"})").value(), AppTools{}));
  ASSERT_TRUE(run_editor_take(library_, take_.string(), "hide", json::parse(R"({"track":"audio"})").value(), AppTools{}));
  auto out = export_editor(library_, take_.string(), "ffmpeg");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, take_export_path(take_).string());
  EXPECT_NEAR(media::stream_seconds(*out, "v:0"), 2.0, 0.1);

  // Camera-bubble work in the editor is not exported: the export says so.
  ASSERT_TRUE(run_editor_take(library_, take_.string(), "bubble", json::parse(R"({"x":0.2,"y":0.2})").value(), AppTools{}));
  EXPECT_EQ(error_of(export_editor(library_, take_.string(), "ffmpeg")),
            "Export writes the clip cuts only. Camera-bubble placement and captions stay on the Editor tracks and are "
            "not burned into the file.");
}

}  // namespace
}  // namespace corv::desktop
