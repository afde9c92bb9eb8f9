/*
 * Finds and keeps the timeline sidecar of a recorded take: the sidecar sits in the take's folder
 * and is named by the take's stem and a suffix, so take-01.mp4 and take-01.mov share one file.
 * Reading gives none for a sidecar that is missing, too large, or does not parse. Writing first
 * keeps an unreadable sidecar aside and then replaces the file atomically. save_take_click_events
 * holds the sidecar lock across its read, change and write, so that every change is written over
 * the sidecar as it was read.
 */
#include "corv/project/take_sidecars.hpp"

#include <sys/stat.h>

#include <string_view>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/project/damaged_copy.hpp"
#include "corv/project/timeline_builders.hpp"

namespace corv::project {
namespace {

// The path without trailing "/" and "/." parts; a lone "/" stays.
std::string_view without_trailing_parts(std::string_view s) {
  while (s.size() > 1 && (s.back() == '/' || s.ends_with("/."))) s.remove_suffix(1);
  // Drops one character per turn of the loop: "/lib/take.mp4/." loses "." and then "/", leaving
  // "/lib/take.mp4".
  return s;
}

// Views into the caller's path string, valid only while that path lives.
struct Split {
  std::string_view folder;  // what comes before the name, without its last "/" (a lone "/" kept)
  std::string_view name;    // empty when the path ends in no name
};

// "/take.mp4" gives folder "/" and name "take.mp4"; "/lib/clips/.." gives folder "/lib/clips" and
// no name; "" gives neither.
Split split_take_path(const std::filesystem::path& take) {
  std::string_view s = without_trailing_parts(take.native());
  auto slash = s.rfind('/');
  std::string_view name = slash == std::string_view::npos ? s : s.substr(slash + 1);
  if (name == "." || name == "..") name = {};
  std::string_view folder;
  if (slash != std::string_view::npos) folder = slash == 0 ? s.substr(0, 1) : s.substr(0, slash);
  return {folder, name};
}

}  // namespace

std::optional<std::string> take_file_name(const std::filesystem::path& take) {
  auto name = split_take_path(take).name;
  if (name.empty()) return std::nullopt;
  // Bytes that are not valid UTF-8 are shown as U+FFFD.
  return text::lossy_utf8(name);
}

bool take_on_disk(const std::filesystem::path& take) {
  // The C library would end a path at a NUL and look at another file.
  const auto& name = take.native();
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts; directories, FIFOs and
  // devices do not.
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::expected<void, std::string> check_take_on_disk(const std::filesystem::path& take) {
  if (!take_on_disk(take)) return std::unexpected(std::string(kTakeNotOnDisk));
  return {};
}

std::filesystem::path take_folder(const std::filesystem::path& take) {
  auto split = split_take_path(take);
  // With no name the path is kept as given, so "/lib/clips/.." puts its sidecar inside that path.
  if (split.name.empty()) return take;
  return std::filesystem::path(std::string(split.folder));
}

std::string take_stem(const std::filesystem::path& take) {
  auto split = split_take_path(take);
  if (split.name.empty()) return "take";
  // Only the last extension is dropped: "take.v2.mp4" gives "take.v2", and ".hidden" stays
  // ".hidden".
  auto candidate = std::filesystem::path(std::string(split.name)).stem().native();
  // A stem that is not valid UTF-8 uses "take", the same stem as a path with no name.
  if (!text::is_valid_utf8(candidate)) return "take";
  return candidate;
}

std::filesystem::path take_sidecar_path(const std::filesystem::path& take, std::string_view suffix) {
  return take_folder(take) / (take_stem(take) + std::string(suffix));
}

std::filesystem::path take_timeline_path(const std::filesystem::path& take) {
  return take_sidecar_path(take, ".timeline.json");
}

std::optional<Timeline> read_take_timeline(const std::filesystem::path& take) {
  auto file = take_timeline_path(take);
  // The stamp is taken before the read and recorded only once the text parses as a Timeline.
  auto stamp = file_stamp(file);
  auto bytes = read_state_file(file, kTakeSidecarLimit);
  // A read error and an absent file both give none, as does a file over kTakeSidecarLimit.
  if (!bytes || !*bytes) return std::nullopt;
  auto timeline = json::from_text<Timeline>(**bytes);
  if (!timeline) return std::nullopt;
  if (stamp) note_readable_document(file, *stamp);
  return std::move(*timeline);
}

std::expected<void, std::string> write_take_timeline(const std::filesystem::path& take, const Timeline& timeline) {
  auto file = take_timeline_path(take);
  // An unreadable sidecar is kept beside the file (the tests show a ".damaged" suffix) before it
  // is replaced; if it cannot be kept, nothing is written.
  CORV_TRY(keep_if_damaged<Timeline>(file));
  // A folder that is missing is not created; the write fails instead.
  return write_file_atomic(file, json::to_pretty(timeline));
}

std::expected<FileLock, std::string> lock_take_timeline(const std::filesystem::path& take, LockUse use) {
  return lock_state_file(take_timeline_path(take), kStateLockWait, use);
}

// Without a readable sidecar, the quick timeline of length_ms; a sidecar with tracks is used
// whole, its own length included; one without tracks is rebuilt at length_ms, keeping its
// transcript and events.
Timeline take_edit_timeline(const std::filesystem::path& take, std::uint64_t length_ms) {
  auto stored = read_take_timeline(take);
  std::string media = text::lossy_utf8(take.native());
  if (!stored) return quick_timeline(std::move(media), length_ms, no_local_transcriber());
  if (!stored->tracks.empty()) return std::move(*stored);
  auto fresh = quick_timeline(std::move(media), length_ms, std::move(stored->transcript));
  fresh.events = std::move(stored->events);
  return fresh;
}

std::vector<ClickEvent> load_take_click_events(const std::filesystem::path& take) {
  auto stored = read_take_timeline(take);
  if (!stored) return {};
  return std::move(stored->events);
}

std::expected<void, std::string> save_take_click_events(const std::filesystem::path& take,
                                                        std::vector<ClickEvent> events) {
  // The lock is held until the return, covering the read, the change and the write.
  auto held = CORV_TRY(lock_take_timeline(take));
  auto timeline = read_take_timeline(take);
  // Without a readable sidecar, the events are saved into a zero-length quick timeline.
  if (!timeline) timeline = quick_timeline(text::lossy_utf8(take.native()), 0, no_local_transcriber());
  timeline->events = std::move(events);
  return write_take_timeline(take, *timeline);
}

}  // namespace corv::project
