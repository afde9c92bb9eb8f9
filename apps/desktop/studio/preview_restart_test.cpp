/*
 * Tests restart_preview_now and its helpers against the fixture's test back end. They check what
 * the preview request carries, what the studio file holds and which session flags change. They
 * also cover how displays, windows, the default layout, the catalog's bubble display, a project
 * session's face and the cached source choice feed in.
 */
#include "corv/studio/preview_restart.hpp"

#include "corv/base/process.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/project/project.hpp"
#include "corv/studio/studio_state.hpp"
#include "corv/studio/studio_test_support.hpp"

namespace corv::shell {
namespace {

using capture::BackendListing;
using capture::BackendSource;
using PreviewRestart = testing::StudioCommandsTest;

// A listed display of 2560 by 1440, the size the source-choice test expects back.
BackendSource display(std::uint32_t id, std::string name) { return {std::move(name), id, 2560, 1440, false}; }
using testing::window;

TEST_F(PreviewRestart, StartsThePreviewFromTheStudioAndMarksItRunning) {
  session_->preview.picked_source.set(PickedSource{PickedSource::Kind::Window, 4});
  session_->preview.outside_start_requested.set(true);
  // More than the preview gets: the request below is expected to carry 8192.
  session_->preview.long_edge = 10000;
  // Success of the command is answered as the JSON text null.
  EXPECT_EQ(answer("restart_preview_now"), "null");
  EXPECT_TRUE(session_->preview.running.copy());
  EXPECT_EQ(session_->preview.picked_source.copy(), PickedSource{});
  EXPECT_FALSE(session_->preview.outside_start_requested.copy());
  auto previews = backend_->previews();
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0].request.output, "preview.mp4");
  EXPECT_EQ(previews[0].long_edge, 8192u);
  EXPECT_TRUE(std::filesystem::exists(studio_file()));
  // While the preview runs, the grab's note is the back end's preview status; once it is marked
  // stopped the grab is empty.
  EXPECT_EQ(current_preview_frame(*session_), (PreviewGrab{"Test preview.", std::nullopt}));

  mark_preview_stopped(*session_);
  EXPECT_EQ(current_preview_frame(*session_), PreviewGrab{});
}

TEST_F(PreviewRestart, WhileATakeRecordsItOnlyMarksThePreviewStopped) {
  session_->preview.running.set(true);
  session_->preview.picked_source.set(PickedSource{PickedSource::Kind::Display, 2});
  // A take stays marked recording while this object lives.
  testing::RunningTake take(*session_, *backend_);
  EXPECT_TRUE(restart_preview_now(*session_));
  EXPECT_FALSE(session_->preview.running.copy());
  EXPECT_EQ(session_->preview.picked_source.copy(), PickedSource{});
  EXPECT_TRUE(backend_->previews().empty());
  // Neither a preview request nor a studio file appears, because the restart returned before
  // taking in the studio.
  EXPECT_FALSE(std::filesystem::exists(studio_file()));
}

TEST_F(PreviewRestart, AnUnknownSceneFailsBeforeAnythingIsSavedOrStopped) {
  session_->preview.running.set(true);
  session_->preview.outside_start_requested.set(true);
  // A scene text the request builder rejects.
  session_->capturing.studio.with([](desktop::StudioState& s) { s.scene = capture::SceneText("Screen"); });
  EXPECT_EQ(restart_preview_now(*session_).error(), "unknown scene: Screen");
  // The held start is cleared before the failure, while the running flag and the studio file stay
  // as they were.
  EXPECT_FALSE(session_->preview.outside_start_requested.copy()) << "cleared first";
  EXPECT_TRUE(session_->preview.running.copy());
  EXPECT_FALSE(std::filesystem::exists(studio_file()));
}

TEST_F(PreviewRestart, WithoutAListingTheDisplayComesFromTheSetup) {
  // With the listing failing, only the catalog decides: display 0 is passed over for 5, and the
  // request's display list keeps 5 and 7.
  backend_->set_listing(std::unexpected(capture::CaptureError::unsupported("no listing")));
  catalog([](project::Catalog& c) { c.settings.displays = {0, 5, 7}; });
  ASSERT_TRUE(restart_preview_now(*session_));
  EXPECT_EQ(studio().display_id, 5u);
  EXPECT_NE(read(studio_file()).find("\"display_id\": 5,"), std::string::npos);
  auto request = backend_->previews().at(0).request;
  EXPECT_EQ(request.display_id, 5u);
  EXPECT_EQ(request.display_ids, (std::vector<std::uint32_t>{5, 7}));
}

TEST_F(PreviewRestart, AListedDisplayIsChosenAndAClosedWindowDropped) {
  // Displays 1 and 2 and window 40 are listed, with display 2 as the automatic one.
  backend_->set_listing(BackendListing{{display(1, "Left"), display(2, "Right"), window(40)}, "Auto \u00b7 Right", 2u});
  catalog([](project::Catalog& c) { c.settings.bubble_display = 2; });
  session_->capturing.studio.with([](desktop::StudioState& s) { s.display_id = 9; });  // no longer connected
  ASSERT_TRUE(restart_preview_now(*session_));
  EXPECT_EQ(studio().display_id, 2u) << "the bubble's display, since 9 is not listed";

  // Window 40 is in the listing, so it survives. Window 41 is not, so drop_closed_window_source
  // clears it.
  session_->capturing.studio.with([](desktop::StudioState& s) { s.window_id = 40; });
  ASSERT_TRUE(restart_preview_now(*session_));
  EXPECT_EQ(studio().window_id, 40u) << "a listed window is kept";
  session_->capturing.studio.with([](desktop::StudioState& s) { s.window_id = 41; });
  ASSERT_TRUE(restart_preview_now(*session_));
  EXPECT_EQ(studio().window_id, std::nullopt) << "a closed window is dropped";
}

// The default layout is stored as lowercase text, taken once and counted in layout_seen. A layout
// chosen afterwards survives a restart. A newly stored layout waits while a take records and is
// taken once the take's scope ends.
TEST_F(PreviewRestart, TheDefaultLayoutIsTakenOncePerSettingsRevision) {
  ASSERT_TRUE(desktop::store_default_layout(home_, "Side By Side"));
  ASSERT_TRUE(restart_preview_now(*session_));
  EXPECT_EQ(studio().layout.text(), "side by side") << "as the settings store it";
  EXPECT_EQ(session_->capturing.layout_seen.copy(), 1u);
  session_->capturing.studio.with([](desktop::StudioState& s) { s.layout = capture::LayoutText("grid"); });
  ASSERT_TRUE(restart_preview_now(*session_));
  EXPECT_EQ(studio().layout.text(), "grid") << "the same revision is not taken again";
  {
    testing::RunningTake take(*session_, *backend_);
    ASSERT_TRUE(desktop::store_default_layout(home_, "full"));
    sync_default_layout(*session_);
    EXPECT_EQ(studio().layout.text(), "grid") << "not while a take records";
  }
  sync_default_layout(*session_);
  EXPECT_EQ(studio().layout.text(), "full");
}

TEST_F(PreviewRestart, StudioPictureCarriesTheCatalogsBubbleDisplay) {
  // With no catalog written yet, the picture ends with a null bubble display.
  EXPECT_TRUE(json::to_compact(studio_picture(*session_).value()).ends_with("\"bubble_display\":null}"));
  catalog([](project::Catalog& c) { c.settings.bubble_display = 3; });
  EXPECT_TRUE(answer("studio_picture").ends_with("\"bubble_display\":3}"));
  // An unreadable catalog makes catalog_displays give nothing, so the picture has no bubble
  // display.
  write(lib() / "studio-catalog.json", "{damaged");
  EXPECT_EQ(studio_picture(*session_)->bubble_display, std::nullopt) << "an unreadable catalog gives none";
}

TEST_F(PreviewRestart, TheRunningProjectSessionsFaceTravelsWithTheRequest) {
  auto folder = home_ / "session-1";
  auto face = folder / "faces" / "host.png";
  std::filesystem::create_directories(face.parent_path());
  // ffmpeg draws a 16 by 16 green picture to serve as the host's face.
  auto made = process::run({.program = "ffmpeg",
                            .args = {"-v", "error", "-f", "lavfi", "-i", "color=c=green:s=16x16", "-frames:v", "1",
                                     "-y", face.string()},
                            .timeout = std::chrono::seconds(60)});
  ASSERT_TRUE(made && made->success());
  project::Project p;
  p.id = "s";
  p.name = "Session";
  p.people = {{"host", "Host", "host", face.string()}};
  ASSERT_TRUE(project::save_project(folder, p));

  capture::RecordingRequest request;
  load_session_face_pixels(*session_, request);
  // Without a running project session the request keeps its empty face.
  EXPECT_TRUE(request.face_pixels.empty()) << "no session runs";
  session_->capturing.project_session.set(capture::ProjectSession{folder});
  load_session_face_pixels(*session_, request);
  // 16384 bytes is 64 by 64 pixels at four bytes each, so the 16 pixel picture comes out at the 64
  // pixel side.
  EXPECT_EQ(request.face_pixels.size(), 16384u);
  EXPECT_EQ(request.face_width, 64u);
  EXPECT_EQ(request.face_height, 64u);
}

TEST_F(PreviewRestart, TheSourceChoiceIsKeptUntilAskedToRefresh) {
  backend_->set_listing(BackendListing{{display(1, "Left")}, "Auto \u00b7 Left", 1u});
  // The first question lists the back end and picks display 1 with its label and size.
  auto first = screen_capture_choice(*session_, std::nullopt, std::nullopt);
  EXPECT_EQ(first, (desktop::PreviewSourceChoice{"Auto \u00b7 Left", 2560u, 1440u, 1u}));
  auto listings = backend_->listings();
  EXPECT_EQ(screen_capture_choice(*session_, std::nullopt, std::nullopt), first);
  // The same scene, display and window are answered without another listing.
  EXPECT_EQ(backend_->listings(), listings) << "the same question is answered from the cache";
  // A refresh lists exactly once more and, with the same listing, gives the same choice.
  EXPECT_EQ(session_->preview.sources.choose(*backend_, "screen", std::nullopt, std::nullopt, true), first);
  EXPECT_EQ(backend_->listings(), listings + 1);
  // A camera with a blank name is labelled "Camera" and carries no size or display.
  EXPECT_EQ(desktop::camera_source_label("camera", first, std::string("  ")),
            (desktop::PreviewSourceChoice{"Camera", std::nullopt, std::nullopt, std::nullopt}));
  // Any kind other than "camera" passes the given choice through unchanged.
  EXPECT_EQ(desktop::camera_source_label("screen", first, std::string("Cam")), first);
}

}  // namespace
}  // namespace corv::shell
