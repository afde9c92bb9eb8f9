/*
 * Exercises the session-folder helpers against real files under the fixture's home folder, using
 * the ffmpeg found on the search path to make short clips. The fixture's clip() renders a lavfi
 * test pattern of a given length into the session folder. host() gives a one-person list with an
 * empty face path. Each test covers the working case and the inputs that must change nothing:
 * missing or broken tracks, no people, non-executable files, timelines that already have segments,
 * and face paths that lead outside the faces folder.
 */
#include "corv/studio/session_folder.hpp"

#include <unistd.h>

#include "corv/base/process.hpp"
#include "corv/studio/camera_bubbles.hpp"
#include "corv/project/camera_region.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;

class SessionFolder : public testing::HomeTest {
 protected:
  // Every test uses the same session folder, and clip() creates it when first needed.
  fs::path folder() const { return home_ / "lib" / "session-1"; }

  // A short test picture made by Debian's ffmpeg.
  fs::path clip(std::string_view name, int seconds) const {
    fs::create_directories(folder());
    fs::path out = folder() / name;
    // A 64x48 picture at five frames a second keeps each clip quick to encode. The length in
    // seconds is what the duration test measures against.
    auto made = process::run(process::Command{
        .program = "ffmpeg",
        .args = {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                 "testsrc=size=64x48:rate=5:duration=" + std::to_string(seconds), "-c:v", "mpeg4", out.string()},
        .timeout = std::chrono::seconds(60)});
    // On failure the message shows ffmpeg's error output, or the run's own error if ffmpeg could
    // not be started.
    EXPECT_TRUE(made && made->success()) << (made ? made->err : made.error());
    return out;
  }
  static std::vector<project::Person> host() { return {project::Person{"host", "Ana", "Host", ""}}; }
};

TEST_F(SessionFolder, TheHostsFaceComesFromTheFirstCameraTrack) {
  // The display track's file never exists, because only the camera track is read for the still.
  std::vector<project::TimelineTrack> tracks = {
      {"display-1", "Screen", "display", (folder() / "display-1.mp4").string()},
      {"camera-0", "Cam", "camera", clip("-camera-0.mp4", 1).string()},  // a name that looks like an option
  };
  auto people = host();
  people.push_back({"guest", "Ben", "Guest", ""});
  grab_face_still(folder(), people, tracks, "ffmpeg");
  // The still is written to faces/<person id>.jpg.
  EXPECT_EQ(people[0].face_path, (folder() / "faces" / "host.jpg").string());
  EXPECT_TRUE(read(folder() / "faces" / "host.jpg").starts_with("\xff\xd8")) << "a JPEG picture";
  EXPECT_EQ(people[1].face_path, "") << "only the first person gets a still";
}

TEST_F(SessionFolder, AFaceStillThatCannotBeTakenChangesNothing) {
  const auto screen = clip("display-1.mp4", 1).string();
  // This file has a video name but text content, so ffmpeg cannot take a frame from it.
  write(folder() / "notes.mp4", "not a video");
  struct Case {
    const char* what;
    std::vector<project::TimelineTrack> tracks;
  } cases[] = {
      {"no camera track", {{"display-1", "Screen", "display", screen}}},
      {"a camera track without a file", {{"camera-0", "Cam", "camera", (folder() / "missing.mp4").string()}}},
      {"a camera track that is no video", {{"camera-0", "Cam", "camera", (folder() / "notes.mp4").string()}}},
  };
  // Each case starts from fresh people. A failed grab must neither set the face path nor leave a
  // file behind.
  for (const auto& c : cases) {
    auto people = host();
    grab_face_still(folder(), people, c.tracks, "ffmpeg");
    EXPECT_EQ(people[0].face_path, "") << c.what;
    EXPECT_FALSE(fs::exists(folder() / "faces" / "host.jpg")) << c.what;
  }
  // A camera track that would work, but no people, must also write nothing.
  std::vector<project::Person> nobody;
  std::vector<project::TimelineTrack> camera = {{"camera-0", "Cam", "camera", screen}};
  grab_face_still(folder(), nobody, camera, "ffmpeg");
  EXPECT_FALSE(fs::exists(folder() / "faces" / "host.jpg"));
}

TEST_F(SessionFolder, TheTakeRunsAsLongAsItsLongestTrack) {
  std::vector<project::TimelineTrack> tracks = {
      {"camera-0", "Cam", "camera", clip("camera-0.mp4", 1).string()},
      {"display-1", "Screen", "display", clip("display-1.mp4", 2).string()},
      {"microphone-0", "Mic", "microphone", (folder() / "microphone-0.m4a").string()},
  };
  auto longest = longest_track_duration(tracks, "ffmpeg");
  ASSERT_TRUE(longest);
  // The 2-second display clip is the longest. The 250 ms margin allows for small differences in
  // the probed length.
  EXPECT_NEAR(static_cast<double>(*longest), 2000.0, 250.0);
  // The microphone file does not exist, so a span holding only that track gives nullopt.
  EXPECT_EQ(longest_track_duration(std::span(tracks).subspan(2), "ffmpeg"), std::nullopt);
}

// The search path is the one the studio started with.
TEST_F(SessionFolder, TheWhisperProgramsAreLookedUpInOrder) {
  // later holds whisper-cli and faster-whisper as runnable scripts, while bin holds a
  // non-executable file named whisper.
  fs::path bin = home_ / "bin", later = home_ / "later";
  fs::create_directories(bin);
  fs::create_directories(later);
  for (const char* name : {"whisper-cli", "faster-whisper"}) {
    write(later / name, "#!/bin/sh\n");
    fs::permissions(later / name, fs::perms::owner_all);
  }
  write(bin / "whisper", "not a program");  // a file that does not run does not count
  const std::string path = bin.string() + ":" + later.string();
  EXPECT_EQ(find_whisper_on_path(path), "whisper-cli") << "the names in order, over every folder";
  // A search path whose only folder does not exist finds nothing and raises no error.
  EXPECT_EQ(find_whisper_on_path((home_ / "nothing").string()), std::nullopt);
  EXPECT_EQ(find_whisper_on_path(std::nullopt), std::nullopt) << "no search path, nothing found";
}

TEST_F(SessionFolder, ATakeWithoutLiveSegmentsGetsOneFromTheCameraBubble) {
  // The bubble is stored for display 2, the number that display_of_track reads from the
  // "display-2" track below.
  ASSERT_TRUE(store_camera_bubble(data(), {"circle", 0.25, 0.75, 0.3, 2, true, false, false, "balanced"}));
  project::Timeline timeline;
  timeline.duration_ms = 9000;
  timeline.tracks = {{"display-2", "Screen", "display", ""}, {"camera-0", "Cam", "camera", ""}};
  camera_track_region(data(), folder(), timeline);
  ASSERT_EQ(timeline.bubbles.size(), 1u);
  const auto& s = timeline.bubbles[0];
  // The seeded segment covers the timeline from 0 to its duration of 9000 ms.
  EXPECT_EQ(s.start_ms, 0u);
  EXPECT_EQ(s.end_ms, 9000u);
  EXPECT_EQ(s.shape, "circle");
  EXPECT_DOUBLE_EQ(s.x, 0.25);
  EXPECT_TRUE(s.mirror);

  fs::create_directories(folder());
  // A camera region saved in the project folder takes over the shape and size of the stored
  // bubble.
  ASSERT_TRUE(project::save_camera_region(folder(), {0.1, 0.2, 0.4, "square"}));
  timeline.bubbles.clear();
  camera_track_region(data(), folder(), timeline);
  EXPECT_EQ(timeline.bubbles[0].shape, "square") << "the project's camera region is laid over it";
  EXPECT_DOUBLE_EQ(timeline.bubbles[0].size, 0.4);

  // The timeline already holds one segment here, so this call must not add a second.
  camera_track_region(data(), folder(), timeline);
  EXPECT_EQ(timeline.bubbles.size(), 1u) << "segments it has stay as they are";
  project::Timeline no_camera;
  no_camera.tracks = {{"display-2", "Screen", "display", ""}, {"microphone-0", "Mic", "microphone", ""}};
  camera_track_region(data(), folder(), no_camera);
  EXPECT_TRUE(no_camera.bubbles.empty());
}

TEST_F(SessionFolder, FacePicturesAreReadOnlyFromTheFacesFolder) {
  write(folder() / "faces" / "host.jpg", "face");
  write(folder() / "secret.txt", "not a face");
  write(home_ / "elsewhere.jpg", "far away");
  // The link sits inside faces, but it resolves to a file outside faces and so must be refused.
  fs::create_symlink(home_ / "elsewhere.jpg", folder() / "faces" / "link.jpg");
  fs::create_directories(folder() / "faces" / "dir.jpg");
  {
    std::ofstream big(folder() / "faces" / "big.jpg");
  }
  // The file is one byte over the limit and must be refused without being read.
  fs::resize_file(folder() / "faces" / "big.jpg", kFacePictureLimit + 1);  // sparse: nothing is written
  struct Case {
    std::string path;
    std::optional<std::string> bytes;
  } cases[] = {
      {(folder() / "faces" / "host.jpg").string(), "face"},
      {(folder() / "faces" / ".." / "secret.txt").string(), std::nullopt},
      {(folder() / "secret.txt").string(), std::nullopt},
      {(folder() / "faces" / "link.jpg").string(), std::nullopt},
      {(folder() / "faces" / "dir.jpg").string(), std::nullopt},
      {(folder() / "faces" / "big.jpg").string(), std::nullopt},
      {(folder() / "faces" / "gone.jpg").string(), std::nullopt},
      {(folder() / "faces").string(), std::nullopt},
      {"", std::nullopt},
  };
  // The cases cover "..", a file beside the folder, a link out of it, a directory, an oversized
  // file, a missing file, the folder itself and an empty path; only host.jpg is read.
  for (const auto& c : cases) EXPECT_EQ(read_face_picture(folder(), c.path), c.bytes) << c.path;
}

}  // namespace
}  // namespace corv::desktop
