#pragma once
// The update check: the feed document "latest.json" read from the first
// endpoint that gives a usable one, its version compared with the running
// one, and the outcome kept in "update-check.json" in the data folder. It
// only tells; downloading and installing are the updater's (updater.hpp).

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/net/http_client.hpp"

namespace corv::desktop {

inline constexpr std::string_view kUpdateCheckFileName = "update-check.json";

// The feed's key for this build's downloads, fixed when the program is built.
#if defined(__linux__) && defined(__x86_64__)
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
inline constexpr std::string_view kUpdatePlatform = "linux-aarch64";
#else
#error "no update platform key for this system"
#endif

// The outcome of one check as the page gets it; the last two fields are the
// build stamp, added to every answer and never stored.
struct UpdateStatus {
  std::string installed;
  std::string latest;
  std::string notes;
  std::string artifact_url;
  std::string feed_url;
  std::string status;  // "available", "up-to-date", "newer" or "unavailable"
  std::string error;   // the last failure when "unavailable"
  std::uint64_t checked_at = 0;  // Unix milliseconds; 0: no time known
  std::string commit;
  std::string build_date;

  bool operator==(const UpdateStatus&) const = default;
};

constexpr auto describe(std::type_identity<UpdateStatus>) {
  using namespace corv::json;
  using S = UpdateStatus;
  return record<S>("UpdateStatus", field("installed", &S::installed), field("latest", &S::latest),
                   field("notes", &S::notes), field("artifactUrl", &S::artifact_url), field("feedUrl", &S::feed_url),
                   field("status", &S::status), field("error", &S::error), field("checkedAt", &S::checked_at),
                   field("commit", &S::commit), field("buildDate", &S::build_date));
}

// Orders two version texts by their numbers alone: "v0.1.17-rc2" is 0.1.17.2,
// so it is newer than "0.1.17"; "1.2" equals "1.2.0".
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

// "available", "up-to-date" or "newer" for the running version against the feed's.
std::string_view update_status_word(std::string_view installed, std::string_view latest);

// A feed's version as compared and shown: trimmed, without leading "v"s.
std::string_view feed_version(std::string_view raw);

std::filesystem::path update_check_path(const std::filesystem::path& home);

// Reads the feed endpoints in order, stores the outcome (a failure too) and
// answers it without the build stamp. Never fails: a feed that no endpoint
// gives is the status "unavailable" with the last failure's text.
UpdateStatus check_update_feed(const std::filesystem::path& home, std::string_view running_version,
                               std::span<const std::string> endpoints, const http::ClientSetup& client);

// The stored check, or none when the file is missing, not JSON, or has no
// status word.
std::optional<UpdateStatus> read_update_check(const std::filesystem::path& home);

// The stored check as it holds for the running version: as stored when the
// check was made by this version; recomputed against the stored feed version
// (with no time, so the page checks again) after an update; none when nothing
// usable is stored.
std::optional<UpdateStatus> update_status(const std::filesystem::path& home, std::string_view running_version);

// The status answered when the check itself could not run.
UpdateStatus failed_check_status(std::string_view running_version, std::span<const std::string> endpoints);

}  // namespace corv::desktop

// Compiled once, in update_check.cpp.
CORV_JSON_EXTERN(corv::desktop::UpdateStatus);
