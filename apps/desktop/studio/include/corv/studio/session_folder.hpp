#pragma once
// What a project session's folder gets when the session stops, and what the
// open session's commands read from it: the host's face still taken from the
// camera track, the take's length, the transcriber lookup, the one bubble
// segment of a take whose live bubble left none, and the face pictures.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corv/project/project.hpp"
#include "corv/project/timeline.hpp"

namespace corv::desktop {

// Takes the first frame of the first camera track as the first person's face
// still ("faces/{id}.jpg" in the folder) with the `ffmpeg` program and sets their face
// path. Without a camera track or a person nothing happens; any failure
// leaves the person as they were and is not reported.
void grab_face_still(const std::filesystem::path& folder, std::vector<project::Person>& people,
                     std::span<const project::TimelineTrack> tracks, const std::string& ffmpeg);

// The longest duration the track files give (`ffmpeg` measuring what else
// cannot); none when none gives one.
[[nodiscard]] std::optional<std::uint64_t> longest_track_duration(std::span<const project::TimelineTrack> tracks,
                                                                  const std::string& ffmpeg);

// The first of "whisper", "whisper-cli" and "faster-whisper" that is an
// executable file in a folder of `search_path` (the PATH the studio started
// with; an empty entry is the working folder), as `which` finds it; the
// name, not the path.
[[nodiscard]] std::optional<std::string> find_whisper_on_path(const std::optional<std::string>& search_path);

// A timeline without bubble segments whose tracks hold a screen and a camera
// gets one segment over the whole take, from the camera bubble of the screen
// track's display (its id's number, 1 without one) with the project folder's
// camera region laid over it.
void camera_track_region(const std::filesystem::path& data_folder, const std::filesystem::path& project_folder,
                         project::Timeline& timeline);

// The largest face picture that is read.
inline constexpr std::uintmax_t kFacePictureLimit = 16u * 1024 * 1024;

// The bytes of a face picture, only when it is a regular file inside the
// project folder's "faces" folder and not above the size limit.
[[nodiscard]] std::optional<std::string> read_face_picture(const std::filesystem::path& project_folder,
                                                           const std::string& face_path);

}  // namespace corv::desktop
