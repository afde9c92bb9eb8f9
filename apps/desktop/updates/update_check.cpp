/*
 * Checks an update feed for a newer version, stores the result as a JSON state file in the home's
 * data folder, and reads that record back. check_update_feed tries the endpoints in order through
 * read_endpoint. The first one that yields a versioned document fills latest, notes and
 * artifact_url, and compare_versions picks the status word. If every endpoint fails, the last
 * failure's text is kept with the status "unavailable". Either outcome is stamped with the time
 * and handed to store_check, and a failed store does not change the answer. update_status reads
 * the record back and, for a different running version, recomputes the word in memory only.
 */
#include "corv/updates/update_check.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/clock.hpp"

#include <charconv>
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/settings/home.hpp"
#include "corv/net/http_client.hpp"

namespace corv::desktop {
namespace {

// 10 * 1024 * 1024 = 10,485,760 bytes; a body cut at this size fails the endpoint instead of being
// parsed.
constexpr std::size_t kFeedBodyLimit = 10 * 1024 * 1024;
// Each endpoint gets its own 8-second limit, so a list of n endpoints can take up to about 8n
// seconds before answering.
constexpr std::chrono::seconds kEndpointTimeLimit{8};
constexpr int kFeedRedirects = 5;

// The file holds the first eight fields with the keys in alphabetical order.
struct StoredUpdateCheck {
  std::string artifact_url;
  // Milliseconds from unix_time_ms; 0 means no time is known, as after a recomputed or unreadable
  // record.
  std::uint64_t checked_at = 0;
  std::string error;
  std::string feed_url;
  std::string installed;
  std::string latest;
  std::string notes;
  // One of "available", "newer", "up-to-date" or "unavailable" as set in this file; an empty one
  // makes the stored record unusable.
  std::string status;
};

// Maps each member to its camelCase key in the order listed, which is the order json::to_compact
// writes them in the stored file.
constexpr auto describe(std::type_identity<StoredUpdateCheck>) {
  using namespace corv::json;
  using S = StoredUpdateCheck;
  return record<S>("StoredUpdateCheck", field("artifactUrl", &S::artifact_url), field("checkedAt", &S::checked_at),
                   field("error", &S::error), field("feedUrl", &S::feed_url), field("installed", &S::installed),
                   field("latest", &S::latest), field("notes", &S::notes), field("status", &S::status));
}

// Runs feed_version first, then keeps each run of ASCII digits as one number and skips every other
// character, e.g. "v0.1.17-rc2" gives [0, 1, 17, 2] and "1.x.3" gives [1, 3].
std::vector<std::uint64_t> version_numbers(std::string_view text) {
  text = feed_version(text);
  std::vector<std::uint64_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    std::uint64_t value = 0;
    // A run of digits too large for 64 bits is left out, not clipped.
    auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + end, value);
    if (ec == std::errc() && ptr == text.data() + end) out.push_back(value);
    // Resumes after the run whether or not it fit, so an oversized run never splits into smaller
    // numbers.
    i = end;
  }
  return out;
}


struct FeedAnswer {
  std::string version;
  std::string notes;
  std::string artifact_url;
};

// Yields "" for a missing, null or non-string member, so a wrong type reads as absent instead of
// failing the whole record.
std::string text_member(const json::Value& v, std::string_view key) {
  const std::string* s = v[key].as_string();
  return s ? *s : std::string();
}

// One endpoint: its document, or the failure's text.
std::expected<FeedAnswer, std::string> read_endpoint(const std::string& endpoint, const http::ClientSetup& client) {
  // Follows up to 5 redirects; https is not required here.
  http::Request request{.method = "GET",
                        .url = endpoint,
                        .max_redirects = kFeedRedirects,
                        .timeout = kEndpointTimeLimit,
                        .max_body = kFeedBodyLimit};
  auto answer = http::send(request, client);
  if (!answer) {
    const auto& failure = answer.error();
    if (failure.response) {
      const auto& r = *failure.response;
      std::string text = fmt::format("{}: status code {}", r.url, r.status);
      if (r.url != endpoint) text += fmt::format(" (redirected from {})", endpoint);
      return std::unexpected(std::move(text));
    }
    // Keeps the endpoint from appearing twice when the client's description already names it.
    if (failure.description.find(endpoint) != std::string::npos) return std::unexpected(failure.description);
    return std::unexpected(fmt::format("{}: {}", endpoint, failure.description));
  }
  if (answer->body_cut)
    return std::unexpected(fmt::format("{}: the answer is longer than {} bytes", endpoint, kFeedBodyLimit));
  auto document = json::parse(text::lossy_utf8(answer->body));
  if (!document) return std::unexpected("update feed was not json: " + document.error().text());
  // The version is trimmed and loses leading 'v's; a missing, non-string or blank one fails this
  // endpoint so the next is tried.
  std::string version(feed_version(text_member(*document, "version")));
  if (version.empty()) return std::unexpected(std::string("update feed has no version"));
  // A document without a url for kUpdatePlatform still succeeds, with an empty artifact_url.
  const json::Value& platform = (*document)["platforms"][kUpdatePlatform];
  return FeedAnswer{std::move(version), text_member(*document, "notes"), text_member(platform, "url")};
}

// Creates the data folder if needed and replaces the state file; the result of the replacement is
// ignored.
void store_check(const std::filesystem::path& home, const UpdateStatus& s) {
  // A check that cannot be stored is answered all the same.
  if (!create_data_folder(home)) return;
  // Positional initialisation follows StoredUpdateCheck's member order, so reordering those
  // members requires reordering these values.
  StoredUpdateCheck stored{s.artifact_url, s.checked_at, s.error, s.feed_url, s.installed, s.latest, s.notes, s.status};
  (void)replace_state_file(update_check_path(home), json::to_compact(stored), {.readable = reads_as_json_object});
}

}  // namespace

// Trims the text, then drops every leading lower-case 'v': "vvv2" gives "2", while "V2" stays as
// it is.
std::string_view feed_version(std::string_view raw) {
  raw = text::trim(raw);
  while (raw.starts_with('v')) raw.remove_prefix(1);
  return raw;
}

// A position one side lacks counts as 0, so "1.2" equals "1.2.0". The first differing number
// decides, so "0.1.17" is less than "0.1.17-rc2" ([0,1,17,0] against [0,1,17,2]). Two texts with
// no digits compare equal.
std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
  auto x = version_numbers(a);
  auto y = version_numbers(b);
  for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    std::uint64_t p = i < x.size() ? x[i] : 0;
    std::uint64_t q = i < y.size() ? y[i] : 0;
    if (p != q) return p <=> q;
  }
  return std::strong_ordering::equal;
}

// Describes the installed version relative to latest: lower gives "available", higher gives
// "newer".
std::string_view update_status_word(std::string_view installed, std::string_view latest) {
  auto order = compare_versions(installed, latest);
  if (order < 0) return "available";
  if (order > 0) return "newer";
  return "up-to-date";
}

std::filesystem::path update_check_path(const std::filesystem::path& home) {
  return data_folder(home) / kUpdateCheckFileName;
}

UpdateStatus check_update_feed(const std::filesystem::path& home, std::string_view running_version,
                               std::span<const std::string> endpoints, const http::ClientSetup& client) {
  UpdateStatus s;
  s.installed = std::string(running_version);
  std::string failure;
  for (const auto& endpoint : endpoints) {
    auto answer = read_endpoint(endpoint, client);
    if (!answer) {
      // Only the last endpoint's failure survives into the status.
      failure = std::move(answer).error();
      continue;
    }
    s.latest = std::move(answer->version);
    s.notes = std::move(answer->notes);
    s.artifact_url = std::move(answer->artifact_url);
    // feed_url names the endpoint that actually answered.
    s.feed_url = endpoint;
    s.status = std::string(update_status_word(s.installed, s.latest));
    s.checked_at = unix_time_ms();
    store_check(home, s);
    return s;
  }
  // On failure feed_url names the first endpoint even though the error text comes from the last
  // one.
  s.feed_url = endpoints.empty() ? std::string() : endpoints.front();
  s.status = "unavailable";
  // failure is empty only when no endpoint was tried, since every error read_endpoint builds is
  // non-empty.
  s.error = failure.empty() ? std::string("update feed was not reachable") : std::move(failure);
  s.checked_at = unix_time_ms();
  store_check(home, s);
  return s;
}

// Returns nothing when the file yields no bytes, is not JSON, or has no non-empty string status;
// any other field that is missing or mistyped reads as "".
std::optional<UpdateStatus> read_update_check(const std::filesystem::path& home) {
  auto bytes = read_state_file(update_check_path(home));
  if (!bytes || !*bytes) return std::nullopt;
  auto v = json::parse(**bytes);
  if (!v) return std::nullopt;
  UpdateStatus s;
  s.status = text_member(*v, "status");
  if (s.status.empty()) return std::nullopt;
  s.installed = text_member(*v, "installed");
  s.latest = text_member(*v, "latest");
  s.notes = text_member(*v, "notes");
  s.artifact_url = text_member(*v, "artifactUrl");
  s.feed_url = text_member(*v, "feedUrl");
  s.error = text_member(*v, "error");
  // Only a whole, non-negative number is a time; anything else is none.
  const json::Number* n = (*v)["checkedAt"].as_number();
  if (n && n->kind == json::Number::Kind::PosInt) s.checked_at = n->u;
  return s;
}

std::optional<UpdateStatus> update_status(const std::filesystem::path& home, std::string_view running_version) {
  auto stored = read_update_check(home);
  if (!stored) return std::nullopt;
  // The same version gets the record as stored, including its time and error.
  if (stored->installed == running_version) return stored;
  // A record without latest, such as a failed check, says nothing about another version.
  if (stored->latest.empty()) return std::nullopt;
  UpdateStatus s = std::move(*stored);
  s.installed = std::string(running_version);
  s.status = std::string(update_status_word(s.installed, s.latest));
  s.error.clear();
  // Zero marks a status recomputed here rather than checked; e.g. stored installed "1.0.0" and
  // latest "1.1.0" with running "1.1.0" gives "up-to-date". The file is not rewritten.
  s.checked_at = 0;
  return s;
}

// Builds an "unavailable" status without using the network or the state file; feed_url follows the
// same first-endpoint rule as check_update_feed.
UpdateStatus failed_check_status(std::string_view running_version, std::span<const std::string> endpoints) {
  UpdateStatus s;
  s.installed = std::string(running_version);
  s.feed_url = endpoints.empty() ? std::string() : endpoints.front();
  s.status = "unavailable";
  s.error = "the update check stopped before it could finish";
  return s;
}

}  // namespace corv::desktop

CORV_JSON_INSTANTIATE(corv::desktop::UpdateStatus);
