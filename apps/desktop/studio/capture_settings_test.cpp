/*
 * Tests the capture commands end to end through `answer`, which runs a named command on JSON
 * arguments and returns its reply: "null" for success, a JSON value, or the refusal text. The
 * tests cover refusals while a take, a project session or a live stream is running, then what
 * set_capture, set_program, set_source and set_output_settings store, remember and restart.
 * Progress is checked on the studio state, the studio file, the settings file and the fake
 * backend's recorded previews and takes.
 */
#include "corv/studio/capture_settings.hpp"

#include "corv/settings/storage_settings.hpp"
#include "corv/studio/studio_state.hpp"
#include "corv/studio/studio_test_support.hpp"

namespace corv::shell {
namespace {

using CaptureCommands = testing::StudioCommandsTest;

TEST_F(CaptureCommands, WhileATakeRecordsTheCaptureRefusesWithTheFirstGivenSetting) {
  // The running take keeps capture busy for the whole test.
  testing::RunningTake take(*session_, *backend_);
  struct Case {
    const char* args;
    const char* answer;
  } cases[] = {
      {R"({"showCursor":false,"microphone":true})", "Stop the recording before changing microphones."},
      {R"({"layout":"grid","microphoneIds":[]})", "Stop the recording before changing microphones."},
      {R"({"systemAudio":false,"showCursor":true})", "Stop the recording before changing the cursor."},
      {R"({"excludeApps":[],"layout":"grid"})", "Stop the take to change layout."},
      {R"({"excludeApps":["Zoom"],"systemAudio":true})", "Stop the recording before changing system audio."},
      {R"({"excludeApps":["Zoom"],"codec":"hevc"})", "Stop the recording before hiding apps."},
  };
  // In each case the message follows busy_refusal's order, not the order of the JSON keys. For
  // example, excludeApps listed before layout still gets the layout message.
  for (const auto& c : cases) EXPECT_EQ(answer("set_capture", c.args), c.answer) << c.args;
  // The refusals leave both the studio file and the settings file unwritten.
  EXPECT_FALSE(std::filesystem::exists(studio_file())) << "a refusal writes nothing";
  EXPECT_FALSE(std::filesystem::exists(data() / "settings.json"));

  EXPECT_EQ(answer("switch_scene", R"({"scene":"camera"})"), "Stop the recording before changing the scene.");
  EXPECT_EQ(answer("set_source", R"({"kind":"display","id":2})"), "Stop the recording before changing the source.");
  // Apart from the recording flag, the studio is still the default picture, so none of the refused
  // commands changed it.
  EXPECT_EQ(studio(), [] {
    auto s = desktop::default_studio_picture();
    s.recording = true;
    return s;
  }());

  // The rest may change during a take; the preview is not restarted while it records.
  EXPECT_EQ(answer("set_capture", R"({"hideSelf":false,"codec":"hevc","cameraOverlay":false})"), "null");
  EXPECT_FALSE(studio().hide_self);
  EXPECT_EQ(studio().codec.text(), "hevc");
  EXPECT_TRUE(backend_->previews().empty());
  // set_program is allowed during a take. Grid with camera 1 switches the scene to screen and
  // camera, and no second take is started.
  EXPECT_EQ(answer("set_program", R"({"layout":"grid","cameraIndex":1})"), "null");
  EXPECT_EQ(studio().scene.text(), "screen_and_camera");
  EXPECT_EQ(backend_->takes().size(), 1u);
}

TEST_F(CaptureCommands, AProjectSessionIsBusyTooAndKeepsProgramChangesInMemory) {
  // Setting a project session makes capture busy just as a take does.
  session_->capturing.project_session.set(capture::ProjectSession{home_ / "session-1"});
  EXPECT_EQ(answer("set_capture", R"({"showCursor":false})"), "Stop the recording before changing the cursor.");
  EXPECT_EQ(answer("switch_scene", R"({"scene":"camera"})"), "Stop the recording before changing the scene.");
  // The layout and region land in the live state only, as the checks below show: no studio file is
  // written and no preview is restarted.
  EXPECT_EQ(answer("set_program", R"({"layout":"side_by_side","regions":[[0,0,10000,10000]]})"), "null");
  EXPECT_EQ(studio().layout.text(), "side_by_side");
  EXPECT_EQ(studio().regions.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(studio_file()));
  EXPECT_TRUE(backend_->previews().empty());
}

TEST_F(CaptureCommands, ALiveStreamRefusesOnlyHidingApps) {
  // A running stream refuses only excludeApps. The other commands below succeed, and the studio's
  // app list stays empty.
  session_->live_stream.set(std::make_shared<StreamHandle>());
  EXPECT_EQ(answer("set_capture", R"({"excludeApps":["Zoom"]})"), "Stop the live stream before hiding apps.");
  EXPECT_EQ(studio().exclude_apps, std::vector<std::string>{});
  EXPECT_EQ(answer("set_capture", R"({"showCursor":false})"), "null");
  EXPECT_EQ(answer("switch_scene", R"({"scene":"camera"})"), "\"camera\"");

  // A stream also holds back the settings' default layout until it ends.
  ASSERT_TRUE(desktop::store_default_layout(home_, "grid"));
  // While the stream runs, syncing keeps the studio's pip. Once the stream handle is cleared, the
  // stored grid is applied.
  sync_default_layout(*session_);
  EXPECT_EQ(studio().layout.text(), "pip");
  session_->live_stream.set(nullptr);
  sync_default_layout(*session_);
  EXPECT_EQ(studio().layout.text(), "grid");
}

TEST_F(CaptureCommands, SetCaptureAppliesGivenValuesStoresThePictureAndRestartsThePreview) {
  // The arguments mix a layout in the caller's own casing, a microphone switch with an empty list,
  // duplicate and blank app names, and persist false.
  EXPECT_EQ(answer("set_capture", R"({"layout":"Picture-In-Picture","microphone":true,"microphoneIds":[],)"
                                  R"("excludeApps":[" OBS ","obs","","Zoom"],"cameraOverlay":false,"persist":false})"),
            "null");
  auto s = studio();
  EXPECT_EQ(s.layout.text(), "Picture-In-Picture") << "the text as the caller wrote it";
  EXPECT_FALSE(s.microphone) << "an empty microphone list wins over the switch";
  EXPECT_EQ(s.exclude_apps, (std::vector<std::string>{"OBS", "Zoom"}));
  auto settings = desktop::load_storage_settings(home_);
  // Persist false keeps the default layout out of the settings. The camera overlay is stored
  // anyway, since persist does not govern it.
  EXPECT_EQ(settings.default_layout, "") << "persist false";
  EXPECT_FALSE(settings.camera_overlay);
  EXPECT_EQ(session_->capturing.layout_seen.copy(), 0u) << "the layout is marked seen whatever persist said";
  EXPECT_NE(read(studio_file()).find("\"layout\": \"Picture-In-Picture\""), std::string::npos);
  EXPECT_EQ(backend_->previews().size(), 1u);

  // The layout " Grid " is stored in the settings as "grid". Restart false leaves the preview
  // count at one.
  EXPECT_EQ(answer("set_capture", R"({"layout":" Grid ","restart":false})"), "null");
  EXPECT_EQ(desktop::load_storage_settings(home_).default_layout, "grid");
  EXPECT_EQ(session_->capturing.layout_seen.copy(), 1u);
  EXPECT_EQ(backend_->previews().size(), 1u) << "restart false";
  // Empty arguments still save the picture and restart the preview.
  EXPECT_EQ(answer("set_capture", "{}"), "null");
  EXPECT_EQ(backend_->previews().size(), 2u);
}

TEST_F(CaptureCommands, TheCodecIsCheckedLastAndItsRefusalStoresNothingFurther) {
  // The unknown layout is refused before system audio is applied, so system audio stays on.
  EXPECT_EQ(answer("set_capture", R"({"layout":"diagonal","systemAudio":false})"), "unknown layout: diagonal");
  EXPECT_TRUE(studio().system_audio) << "an unknown layout changes nothing";

  // The codec must be written in its canonical form, so "H264" is refused after the earlier values
  // were already applied.
  EXPECT_EQ(answer("set_capture", R"({"systemAudio":false,"layout":"grid","codec":"H264"})"), "unknown codec: H264");
  EXPECT_FALSE(studio().system_audio) << "values before the codec are already in the live state";
  EXPECT_EQ(studio().layout.text(), "grid");
  // The default layout was already written to the settings before the codec check ran.
  EXPECT_EQ(desktop::load_storage_settings(home_).default_layout, "grid");
  EXPECT_FALSE(std::filesystem::exists(studio_file())) << "but not in the studio file";
  EXPECT_TRUE(backend_->previews().empty());
}

TEST_F(CaptureCommands, SetProgramCamerasScenesAndTheRememberedCamera) {
  // The "full" layout with camera 0 gives the screen scene and remembers camera 0 in the settings.
  EXPECT_EQ(answer("set_program", R"({"layout":"full","cameraIndex":0})"), "null");
  EXPECT_EQ(studio().scene.text(), "screen");
  EXPECT_EQ(desktop::load_storage_settings(home_).camera_index, 0u);
  EXPECT_EQ(answer("set_program", R"({"layout":"grid","cameraIndex":0,"cameraBIndex":3})"), "null");
  EXPECT_EQ(studio().scene.text(), "screen_and_camera");
  EXPECT_EQ(studio().camera_b_index, 3u);

  // The settings file is removed so the check below can show that an unchanged camera writes
  // nothing.
  std::filesystem::remove(data() / "settings.json");
  EXPECT_EQ(answer("set_program", R"({"cameraIndex":-1,"cameraBIndex":-1})"), "null");
  EXPECT_EQ(studio().camera_index, 0u) << "a negative camera keeps the current one";
  EXPECT_EQ(studio().camera_b_index, std::nullopt) << "a negative second camera clears it";
  EXPECT_FALSE(std::filesystem::exists(data() / "settings.json")) << "an unchanged camera is not remembered";

  // The unknown layout is refused before any camera is chosen, so camera 4 is not taken.
  EXPECT_EQ(answer("set_program", R"({"layout":"nope","cameraIndex":4})"), "unknown layout: nope");
  EXPECT_EQ(studio().camera_index, 0u);
  // 2147483648 does not fit the command's 32-bit signed argument, so parsing refuses it before
  // set_program runs. Only the start of the message is compared.
  EXPECT_EQ(answer("set_program", R"({"cameraBIndex":2147483648})").substr(0, 30), "invalid args `cameraBIndex` fo");
}

TEST_F(CaptureCommands, SetSourceHonoursTheSetupsDisplays) {
  // Without a listing, the display check rests on the setup alone.
  backend_->set_listing(std::unexpected(capture::CaptureError::unsupported("no listing")));  // as on this platform
  catalog([](project::Catalog& c) { c.settings.displays = {0, 2, 3}; });
  EXPECT_EQ(answer("set_source", R"({"kind":"display","id":4})"), "That screen is turned off for this setup.");
  EXPECT_EQ(answer("set_source", R"({"kind":"Display","id":2})"), "unknown source kind: Display");
  EXPECT_EQ(answer("set_source", R"({"kind":"window","id":77})"), "null");
  EXPECT_EQ(studio().window_id, 77u);
  EXPECT_EQ(answer("set_source", R"({"kind":"display","id":3})"), "null");
  EXPECT_EQ(studio().display_id, 3u);
  EXPECT_EQ(studio().window_id, std::nullopt);
  // "any" clears both the display and the window. The test then expects display 2, as its message
  // states.
  EXPECT_EQ(answer("set_source", R"({"kind":"any","id":0})"), "null");
  EXPECT_EQ(studio().display_id, 2u) << "the preview's display: the setup's first";
}

TEST_F(CaptureCommands, OutputSettingsSnapToWhatTheStudioOffers) {
  struct Case {
    const char* args;
    std::uint32_t edge, fps;
  } cases[] = {
      {R"({"longEdge":2000,"fps":44})", 1920, 30}, {R"({"longEdge":3840,"fps":45})", 3840, 60},
      {R"({"longEdge":1280,"fps":0})", 1280, 30},  {R"({"fps":120})", 1280, 60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer("set_output_settings", c.args), "null");
    EXPECT_EQ(studio().output_long_edge, c.edge) << c.args;
    EXPECT_EQ(studio().fps, c.fps) << c.args;
  }
  // The file is removed so the empty call below can show that it still writes the picture.
  std::filesystem::remove(studio_file());
  EXPECT_EQ(answer("set_output_settings", "{}"), "null");
  EXPECT_TRUE(std::filesystem::exists(studio_file())) << "the page's command stores the picture even unchanged";
}

}  // namespace
}  // namespace corv::shell
