#pragma once
// The editor protocol of one take (`editor_take` {path, action, payload}):
// "get" and "open" show the editor state, "scrub" moves the playhead, "undo"
// takes back the last edit, "ask" turns a plain-text instruction into an
// edit, and any other action is an edit sent as JSON. Every success answers
// the editor view with "hasAudio".

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "corv/base/json.hpp"
#include "corv/settings/app_tools.hpp"

namespace corv::desktop {

// Completes the payload with the take's measured length and the open
// project's name (from the catalog in `library_folder`), runs the action and
// adds whether the take has sound. The tools' ffmpeg measures the take when
// its own boxes and ffprobe cannot, and decodes its waveform; "ask" reaches
// the AI service with the tools' key, address and certificates.
[[nodiscard]] std::expected<json::Value, std::string> run_editor_take(const std::filesystem::path& library_folder,
                                                                      const std::string& path,
                                                                      const std::string& action,
                                                                      const std::optional<json::Value>& payload,
                                                                      const AppTools& tools);

// What "get" answers, for the studio's own use: the take's editor view with
// its measured length, the open project's name and "hasAudio".
[[nodiscard]] std::expected<json::Value, std::string> editor_take_view(const std::filesystem::path& library_folder,
                                                                       const std::string& path,
                                                                       const std::string& ffmpeg);

// One action under the take's editor lock; the answer is the editor view.
[[nodiscard]] std::expected<json::Value, std::string> apply_editor_action(const std::string& path,
                                                                          const std::string& action,
                                                                          const json::Value& payload,
                                                                          const AppTools& tools);

// Whether the take has a sound track: its MP4 boxes, else ffprobe for a video
// file; remembered while the file's size and time stay the same.
[[nodiscard]] bool take_has_audio(const std::string& path);

}  // namespace corv::desktop
