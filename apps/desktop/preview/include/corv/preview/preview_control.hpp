#pragma once
// The files through which outside preview controllers ("mcp", "cli") steer
// the studio's live preview. Studio and controllers never talk directly: a
// controller leaves a request line in "preview-control" and, to hold the
// preview, a stamp and its holder word in "preview-holder-request"; the
// studio takes the request, answers through "preview-watch.json" and names
// the holder in "preview-holder". "preview-control.lock", created
// exclusively, keeps studio and controllers off the two request files at the
// same moment.
//
// Every function works in the data folder of `paths` and creates it first
// when it writes or locks.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corv/base/unique_fd.hpp"
#include "corv/settings/app_paths.hpp"
#include "corv/preview/preview_watch.hpp"

namespace corv::desktop {

inline constexpr std::string_view kPreviewControlLock = "preview-control.lock";
inline constexpr std::string_view kPreviewControlFile = "preview-control";
inline constexpr std::string_view kPreviewHolderFile = "preview-holder";
inline constexpr std::string_view kPreviewHolderRequestFile = "preview-holder-request";
inline constexpr std::string_view kPreviewMatchFile = "preview-match.json";
inline constexpr std::string_view kPreviewSourceFile = "preview-source.json";
inline constexpr std::string_view kPreviewControlBusy = "preview control is busy";

// One request line: "verb stamp [fit] [source words...]".
struct PreviewRequest {
  std::string verb;
  std::uint64_t stamp = 0;
  std::optional<std::string> fit;     // "fit", "fill" or "stretch", only for the verbs fit and start
  std::optional<std::string> source;  // the remaining words joined with one blank
  bool operator==(const PreviewRequest&) const = default;
};

// The request a text holds; none when it has no words.
[[nodiscard]] std::optional<PreviewRequest> parse_preview_request(std::string_view text);

// A stamp word: an unsigned 64-bit decimal number, optionally led by "+".
[[nodiscard]] std::optional<std::uint64_t> parse_preview_stamp(std::string_view word);

// "preview-control.lock", held while it lives and deleted when it ends.
class PreviewControlLock {
 public:
  // Waits up to `patience` (2 s in the studio), retrying every 10 ms, while
  // another holder has the lock; then "preview control is busy". A lock file
  // that has not changed for a few seconds and that no studio holds was left
  // by a holder that died, and is taken over (a holder keeps the file for
  // well under a millisecond). One that can never be taken over (not a
  // regular file, one this user may not read, one in a folder where it cannot
  // be removed) is answered at once: "preview control is blocked: {lock}
  // ...", saying what the user can do. Other failures name the lock file and
  // give the system's text.
  [[nodiscard]] static std::expected<PreviewControlLock, std::string> take(
      const AppPaths& paths, std::chrono::milliseconds patience = std::chrono::seconds(2));

  PreviewControlLock(PreviewControlLock&& other) noexcept = default;
  PreviewControlLock& operator=(PreviewControlLock&&) = delete;
  PreviewControlLock(const PreviewControlLock&) = delete;
  PreviewControlLock& operator=(const PreviewControlLock&) = delete;
  ~PreviewControlLock();

 private:
  PreviewControlLock(std::filesystem::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  std::filesystem::path path_;
  UniqueFd fd_;  // holds an flock on the file, which tells other studios it is alive
};

// Takes and deletes the pending request, under the lock. None for a file
// that is missing or not UTF-8 (left in place), or a file without words
// (deleted all the same). The error says why the data folder or the lock
// could not be had ("preview control is busy", or blocked); the request then
// stays for a later take.
[[nodiscard]] std::expected<std::optional<PreviewRequest>, std::string> take_preview_request(
    const AppPaths& paths);

// The stamp and holder word of "preview-holder-request"; none when it is
// missing, not UTF-8, has fewer than two words or a stamp that is no number.
[[nodiscard]] std::optional<std::pair<std::uint64_t, std::string>> read_preview_holder_request(
    const AppPaths& paths);

// Deletes the holder request when its stamp is `stamp`; call with the lock held.
void clear_preview_holder_request(const AppPaths& paths, std::uint64_t stamp);

// Under the lock: when the holder request carries `stamp`, makes its word
// the holder if it is "cli" or "mcp" and deletes the request.
[[nodiscard]] std::expected<void, std::string> grant_preview_holder(const AppPaths& paths,
                                                                   std::uint64_t stamp);

// Under the lock: withdraws the holder request of `stamp`.
[[nodiscard]] std::expected<void, std::string> release_preview_control(const AppPaths& paths,
                                                                      std::uint64_t stamp);

// Writes "cli" or "mcp" when the trimmed text is exactly that, else "studio".
[[nodiscard]] std::expected<void, std::string> set_preview_holder(const AppPaths& paths,
                                                                 std::string_view holder);

// Writes {"matches":..,"sentence":..} for the controllers to read.
[[nodiscard]] std::expected<void, std::string> write_preview_match(const AppPaths& paths, bool matches,
                                                                  std::string_view sentence);

// The published watch; none when the file is missing or unreadable (a
// controller may catch it half written).
[[nodiscard]] std::optional<PreviewWatch> read_preview_watch(const AppPaths& paths);

// Writes the watch as compact JSON, all fourteen keys in their order.
[[nodiscard]] std::expected<void, std::string> write_preview_watch(const AppPaths& paths, const PreviewWatch& watch);

// Rewrites fit, crop and aspect of the watch (of an empty one when there is
// none), each normalised: fit "stretch" or "fill" else "fit", crop "top" or
// "left" else "center", aspect "9:16" else "16:9".
[[nodiscard]] std::expected<void, std::string> set_preview_watch_presentation(const AppPaths& paths,
                                                                             std::string_view fit,
                                                                             std::string_view crop,
                                                                             std::string_view aspect);

// The source a controller saved: ("window" or "display", id); none for
// anything else.
[[nodiscard]] std::optional<std::pair<std::string, std::uint32_t>> read_preview_source(
    const AppPaths& paths);

}  // namespace corv::desktop
