/*
 * Drive the camera commands through the StudioCommandsTest fixture. answer takes a command name
 * and JSON arguments and returns the JSON result or the error text. Each test then checks the
 * in-memory studio state, the storage settings, the studio file and how many previews the back end
 * started. The same fixture also covers sync_saved_studio and remember_capture_display, which read
 * the stored bubble, the default layout and the catalog.
 */
#include "corv/studio/camera_selection.hpp"

#include "corv/studio/camera_bubbles.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/studio/studio_state.hpp"
#include "corv/studio/studio_test_support.hpp"

namespace corv::shell {
namespace {

using CameraCommands = testing::StudioCommandsTest;

// Writes the scene straight into the shared state with no command and no file save. SceneText is
// built from raw text, so the test can set a scene the builder refuses, such as "Screen".
void set_scene(AppSession& session, const char* scene) {
  session.capturing.studio.with([&](desktop::StudioState& s) { s.scene = capture::SceneText(scene); });
}

TEST_F(CameraCommands, SetCameraShowsItOverTheScreenAndRestartsOnlyAStoppedPreview) {
  EXPECT_EQ(answer("set_camera", R"({"index":2})"), R"("screen_and_camera")");
  EXPECT_EQ(studio().camera_index, 2u);
  EXPECT_EQ(desktop::load_storage_settings(home_).camera_index, 2u);
  EXPECT_NE(read(studio_file()).find("\"camera_index\": 2,"), std::string::npos);
  // No preview was running, so the first set_camera starts one. The second keeps the count at one
  // because the preview now runs.
  EXPECT_EQ(backend_->previews().size(), 1u) << "no preview ran: it is started";
  EXPECT_EQ(answer("set_camera", R"({"index":3})"), R"("screen_and_camera")");
  EXPECT_EQ(backend_->previews().size(), 1u) << "a running preview is left alone";

  // From the screen scene, a null index still switches to screen_and_camera. It clears the index
  // both in the studio state and in the storage settings.
  set_scene(*session_, "screen");
  EXPECT_EQ(answer("set_camera", R"({"index":null})"), R"("screen_and_camera")");
  EXPECT_EQ(studio().camera_index, std::nullopt);
  EXPECT_EQ(desktop::load_storage_settings(home_).camera_index, std::nullopt);

  set_scene(*session_, "camera");
  EXPECT_EQ(answer("set_camera", R"({"index":1})"), R"("camera")");
  // The count reaches 2 although the preview was already running, because the camera scene always
  // restarts it.
  EXPECT_EQ(backend_->previews().size(), 2u) << "the camera scene restarts even a running preview";
}

// While RunningTake holds a take, both commands answer the busy message and leave the camera
// index, the scene, the studio file, settings.json and the previews untouched.
TEST_F(CameraCommands, WhileATakeRecordsTheCameraStays) {
  testing::RunningTake take(*session_, *backend_);
  EXPECT_EQ(answer("set_camera", R"({"index":2})"), "Stop the recording before changing the camera.");
  EXPECT_EQ(answer("set_camera_enabled", R"({"enabled":false})"), "Stop the recording before changing the camera.");
  EXPECT_EQ(studio().camera_index, std::nullopt);
  EXPECT_EQ(studio().scene.text(), "screen");
  EXPECT_FALSE(std::filesystem::exists(studio_file()));
  EXPECT_FALSE(std::filesystem::exists(data() / "settings.json"));
  EXPECT_TRUE(backend_->previews().empty());
  // pin_camera still answers 4 because it never checks for a running capture.
  EXPECT_EQ(answer("pin_camera", R"({"index":4})"), "4") << "pinning checks no capture";
}

TEST_F(CameraCommands, PinCameraChoosesOnlyWhenNoneIsChosen) {
  EXPECT_EQ(answer("selected_camera"), "null");
  EXPECT_EQ(answer("pin_camera", R"({"index":3})"), "3");
  EXPECT_EQ(desktop::load_storage_settings(home_).camera_index, 3u);
  // Deleting settings.json lets the next step prove that a pin refused by an existing choice
  // writes nothing.
  std::filesystem::remove(data() / "settings.json");
  EXPECT_EQ(answer("pin_camera", R"({"index":5})"), "3");
  EXPECT_FALSE(std::filesystem::exists(data() / "settings.json")) << "the second pin writes nothing";
  EXPECT_EQ(answer("selected_camera"), "3");
  EXPECT_EQ(studio().scene.text(), "screen") << "pinning leaves the scene";
  EXPECT_FALSE(std::filesystem::exists(studio_file()));
  EXPECT_TRUE(backend_->previews().empty());
  // -1 cannot be read as an unsigned index, so argument parsing refuses it before pin_camera runs.
  EXPECT_NE(answer("pin_camera", R"({"index":-1})").find("invalid args `index`"), std::string::npos);
}

TEST_F(CameraCommands, EnablingSwitchesBetweenScreenAndScreenWithCamera) {
  // Marking the preview running means disabling restarts nothing, which the empty preview list
  // then confirms.
  session_->preview.running.set(true);
  set_scene(*session_, "screen_and_camera");
  session_->capturing.studio.with([](desktop::StudioState& s) { s.camera_index = 1; });
  EXPECT_EQ(answer("set_camera_enabled", R"({"enabled":false})"), R"("screen")");
  EXPECT_EQ(studio().camera_index, 1u) << "the chosen camera is kept";
  EXPECT_TRUE(backend_->previews().empty());

  set_scene(*session_, "camera");
  // Enabling leaves the camera scene as it is and answers "camera".
  EXPECT_EQ(answer("set_camera_enabled", R"({"enabled":true})"), R"("camera")");

  session_->preview.running.set(false);
  set_scene(*session_, "screen");
  EXPECT_EQ(answer("set_camera_enabled", R"({"enabled":true})"), R"("screen_and_camera")");
  EXPECT_EQ(backend_->previews().size(), 1u);
  EXPECT_NE(read(studio_file()).find("\"scene\": \"screen_and_camera\""), std::string::npos);

  session_->preview.running.set(false);
  // "Screen" is not a scene the builder knows. Enabling from it keeps the scene, and starting the
  // stopped preview fails with the builder's error. Disabling starts nothing, so it answers the
  // unknown scene text itself.
  set_scene(*session_, "Screen");  // a scene the request builder refuses
  EXPECT_EQ(answer("set_camera_enabled", R"({"enabled":true})"), "unknown scene: Screen");
  EXPECT_EQ(answer("set_camera_enabled", R"({"enabled":false})"), R"("Screen")") << "a stopped preview is not started";
}

// A bubble is stored for display 2 at 0.25, 0.75 with size 0.3. Asking for display 2 answers it,
// while no displayId and displayId 0 both answer display 1's default bubble.
TEST_F(CameraCommands, SyncSavedStudioAnswersTheLayoutAndTheDisplaysBubble) {
  auto bubble = project::default_camera_bubble(2);
  bubble.x = 0.25;
  bubble.y = 0.75;
  bubble.size = 0.3;
  ASSERT_TRUE(desktop::store_camera_bubble(session_->paths.data_folder, bubble));
  auto one = project::default_camera_bubble(1);

  EXPECT_EQ(answer("sync_saved_studio", R"({"displayId":2})"), R"({"layout":"pip","display":2,"x":0.25,"y":0.75,"size":0.3})");
  EXPECT_EQ(answer("sync_saved_studio"), json::to_compact(SavedStudioSync{"pip", 1, one.x, one.y, one.size}));
  EXPECT_EQ(answer("sync_saved_studio", R"({"displayId":0})"), answer("sync_saved_studio"));
  EXPECT_TRUE(backend_->previews().empty()) << "the layout did not change";

  // A new default layout "grid" is not taken while a live stream is set. Once the stream is
  // cleared it is taken, and that change restarts the preview once.
  ASSERT_TRUE(desktop::store_default_layout(home_, "grid"));
  session_->live_stream.set(std::make_shared<StreamHandle>());
  EXPECT_TRUE(answer("sync_saved_studio").starts_with(R"({"layout":"pip",)")) << "not taken while a stream runs";
  session_->live_stream.set(nullptr);
  EXPECT_TRUE(answer("sync_saved_studio").starts_with(R"({"layout":"grid",)"));
  EXPECT_EQ(backend_->previews().size(), 1u) << "a changed layout restarts the preview";
}

// Display 0 writes nothing. Display 2 writes only the catalog, and repeating it leaves the
// catalog's write time as it was. Once a live picture is saved, display 3 updates both the picture
// and the catalog.
TEST_F(CameraCommands, RememberCaptureDisplayKeepsItInTheCatalogAndTheSavedPicture) {
  auto library = lib();  // the session's library folder
  EXPECT_EQ(answer("remember_capture_display", R"({"displayId":0})"), "null");
  EXPECT_TRUE(std::filesystem::is_empty(library)) << "display 0 does nothing";

  EXPECT_EQ(answer("remember_capture_display", R"({"displayId":2})"), "null");
  EXPECT_EQ(project::load_studio_catalog(library)->settings.bubble_display, 2u);
  EXPECT_FALSE(std::filesystem::exists(library / "studio-live.json")) << "no saved picture: only the catalog";

  auto before = std::filesystem::last_write_time(library / "studio-catalog.json");
  EXPECT_EQ(answer("remember_capture_display", R"({"displayId":2})"), "null");
  EXPECT_EQ(std::filesystem::last_write_time(library / "studio-catalog.json"), before) << "already remembered";

  ASSERT_TRUE(desktop::save_studio_picture(library, desktop::snapshot_studio_picture(studio(), std::nullopt)));
  EXPECT_EQ(answer("remember_capture_display", R"({"displayId":3})"), "null");
  EXPECT_EQ(desktop::load_studio_picture(library)->bubble_display, 3u);
  EXPECT_EQ(project::load_studio_catalog(library)->settings.bubble_display, 3u);
}

}  // namespace
}  // namespace corv::shell
