#pragma once
// Files named after a take: whether the take is on disk, its file name as
// text, and its timeline sidecar "{stem}.timeline.json" beside it, which holds
// the take's `Timeline`.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/state_file.hpp"
#include "corv/project/timeline.hpp"

namespace corv::project {

// The take's file name as text (broken UTF-8 shown as U+FFFD), or none when
// the path ends in no name: "", "/", "." or "..". Trailing "/" and "/." are
// passed over, so "clips/take.mp4/" names "take.mp4".
[[nodiscard]] std::optional<std::string> take_file_name(const std::filesystem::path& take);

// The answer about a take path with no take behind it.
inline constexpr std::string_view kTakeNotOnDisk = "that take is not on disk";

// Whether a regular file (a link followed) stands at the take path. Nothing,
// a folder, a FIFO or a device is no take: ffprobe or ffmpeg would wait on a
// FIFO until its time limit, or for ever. Every take command asks this first.
[[nodiscard]] bool take_on_disk(const std::filesystem::path& take);
// The same as an answer: kTakeNotOnDisk when there is no take.
[[nodiscard]] std::expected<void, std::string> check_take_on_disk(const std::filesystem::path& take);

// The folder that holds the take: the path without its file name (passed-over
// trailing parts dropped). For a path without a file name, the path itself.
[[nodiscard]] std::filesystem::path take_folder(const std::filesystem::path& take);

// The take's file name without its last extension; "take" when there is no
// name or the stem is not valid text.
[[nodiscard]] std::string take_stem(const std::filesystem::path& take);

// "{stem}{suffix}" in the take's folder: the files that live beside a take
// ("demo.editor.json", "demo.timeline.json"...).
[[nodiscard]] std::filesystem::path take_sidecar_path(const std::filesystem::path& take, std::string_view suffix);

// "{stem}.timeline.json" in the take's folder, the stem being the file name
// without its last extension; "take" stands in when there is no name or the
// stem is not valid text. take-01.mp4 and take-01.mov share one sidecar.
[[nodiscard]] std::filesystem::path take_timeline_path(const std::filesystem::path& take);

// The take's timeline, or none when the sidecar is missing, unreadable or not
// a timeline.
[[nodiscard]] std::optional<Timeline> read_take_timeline(const std::filesystem::path& take);

// Writes the sidecar pretty, replacing the old file; the folder must exist.
// A sidecar that cannot be read is first kept as "{stem}.timeline.json.damaged".
// The error is the operating system's text.
[[nodiscard]] std::expected<void, std::string> write_take_timeline(const std::filesystem::path& take,
                                                                   const Timeline& timeline);

// Held while a change reads the take's timeline sidecar and writes it back,
// so two changes at once (two pool jobs, or the window and `corvanta invoke`)
// never drop one: ".{stem}.timeline.json.lock" beside the take. To read a
// take in a folder that cannot be written, see `FileLock::take`.
[[nodiscard]] std::expected<FileLock, std::string> lock_take_timeline(const std::filesystem::path& take,
                                                                      LockUse use = LockUse::change);

// The timeline a take command changes: the sidecar when it has a track; a
// sidecar without tracks gives the take's quick timeline with the sidecar's
// transcript and click events; no readable sidecar gives the quick timeline.
// Writes nothing.
[[nodiscard]] Timeline take_edit_timeline(const std::filesystem::path& take, std::uint64_t length_ms);

// The click events of the sidecar in stored order; none without a readable sidecar.
[[nodiscard]] std::vector<ClickEvent> load_take_click_events(const std::filesystem::path& take);

// Replaces the sidecar's click events under its lock, starting from the take's quick
// timeline of length 0 when there is no readable sidecar.
[[nodiscard]] std::expected<void, std::string> save_take_click_events(const std::filesystem::path& take,
                                                                      std::vector<ClickEvent> events);

}  // namespace corv::project
