/*
 * Finds, downloads, verifies and installs a signed program update. The settings come from
 * build-time macros, and non-blank environment variables can replace them. find_update reads the
 * feeds over https and returns a FoundUpdate only for a version above the running one that offers
 * both a url and a signature for kUpdatePlatform. download_update streams the file under a size
 * cap and verifies it, and install_update verifies it again before atomically replacing the
 * program file. Verification needs a non-blank public key and checks the minisign signature and
 * then the ELF magic.
 */
#include "corv/updates/updater.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/net/http_client.hpp"
#include "corv/updates/minisign.hpp"
#include "corv/updates/update_check.hpp"

#ifndef CORV_UPDATE_ENDPOINTS
#error "CORV_UPDATE_ENDPOINTS names the built-in feed addresses"
#endif
#ifndef CORV_UPDATE_PUBKEY
#error "CORV_UPDATE_PUBKEY names the built-in update public key"
#endif

namespace corv::desktop {
namespace {

constexpr std::size_t kFeedBodyLimit = 10 * 1024 * 1024;
// 512 * 1024 * 1024 = 536,870,912 bytes, enforced both on the announced length and on the bytes
// actually received.
constexpr std::uint64_t kDownloadLimit = 512ull * 1024 * 1024;
constexpr std::chrono::seconds kFeedTimeLimit{30};
// The download request sets this stall limit rather than an overall timeout.
constexpr std::chrono::seconds kStallLimit{30};
constexpr int kRedirects = 5;

// Addresses may be separated by any whitespace, so one macro or variable can list several.
std::vector<std::string> split_addresses(std::string_view text) {
  std::vector<std::string> out;
  for (auto piece : text::split_whitespace(text)) out.emplace_back(piece);
  return out;
}

std::string text_member(const json::Value& v, std::string_view key) {
  const std::string* s = v[key].as_string();
  return s ? *s : std::string();
}

// Unlike read_endpoint in the update check, a status failure here does not mention the address it
// was redirected from.
std::string describe_failure(const std::string& address, const http::Error& failure) {
  if (failure.response) return fmt::format("{}: status code {}", failure.response->url, failure.response->status);
  return fmt::format("{}: {}", address, failure.description);
}

// A blank key fails before any parsing; otherwise the parser's own error is passed through.
std::expected<MinisignPublicKey, std::string> release_key(const UpdateSettings& settings) {
  if (text::is_blank(settings.public_key))
    return std::unexpected(
        std::string("this build has no update public key, so no update signature can be checked"));
  return parse_minisign_public_key(settings.public_key);
}

// The signature is checked before the content test. The magic is written as "\x7f" "ELF" because a
// single literal would let the hex escape swallow the hex digits E and F.
std::expected<void, std::string> check_bytes(const FoundUpdate& update, std::string_view bytes,
                                             const UpdateSettings& settings) {
  auto key = CORV_TRY(release_key(settings));
  CORV_TRY(verify_minisign(bytes, update.signature, key));
  // A signed file for another kind of system would leave no program behind.
  if (!bytes.starts_with("\x7f" "ELF"))
    return std::unexpected(fmt::format("the update for {} is not a program of this system", kUpdatePlatform));
  return {};
}

}  // namespace

UpdateSettings UpdateSettings::built_in() { return {split_addresses(CORV_UPDATE_ENDPOINTS), CORV_UPDATE_PUBKEY}; }

// Starts from the built-in values; a set, non-blank variable replaces its part, and the key is
// trimmed.
UpdateSettings UpdateSettings::from_environment() {
  UpdateSettings s = built_in();
  const char* endpoints = std::getenv("CORVANTA_UPDATE_ENDPOINTS");
  if (endpoints && !text::is_blank(endpoints)) s.endpoints = split_addresses(endpoints);
  const char* key = std::getenv("CORVANTA_UPDATE_PUBKEY");
  if (key && !text::is_blank(key)) s.public_key = std::string(text::trim(key));
  return s;
}

// Returns an empty optional, not an error, when the running version is equal or newer. An error
// comes only after every endpoint has failed, or when the first usable feed lacks a signed
// download.
std::expected<std::optional<FoundUpdate>, std::string> find_update(const UpdateSettings& settings,
                                                                   std::string_view running_version,
                                                                   const http::ClientSetup& client) {
  // Stays as the reason only when the endpoint list is empty; otherwise each failure overwrites
  // it.
  std::string failure = "no feed address is configured";
  for (const auto& endpoint : settings.endpoints) {
    // Unlike the status check, the feed must be https, and it gets a 30-second limit instead of 8.
    http::Request request{.method = "GET",
                          .url = endpoint,
                          .max_redirects = kRedirects,
                          .https_only = true,
                          .timeout = kFeedTimeLimit,
                          .max_body = kFeedBodyLimit};
    auto answer = http::send(request, client);
    if (!answer) {
      failure = describe_failure(endpoint, answer.error());
      continue;
    }
    if (answer->body_cut) {
      failure = fmt::format("{}: the answer is longer than {} bytes", endpoint, kFeedBodyLimit);
      continue;
    }
    auto document = json::parse(text::lossy_utf8(answer->body));
    if (!document) {
      failure = "update feed was not json: " + document.error().text();
      continue;
    }
    std::string version(feed_version(text_member(*document, "version")));
    if (version.empty()) {
      failure = "update feed has no version";
      continue;
    }
    // The first endpoint that parses decides the answer; later endpoints are not consulted even if
    // they offer more.
    if (compare_versions(running_version, version) >= 0) return std::nullopt;
    const json::Value& platform = (*document)["platforms"][kUpdatePlatform];
    FoundUpdate found{version,
                      std::string(running_version),
                      text_member(*document, "notes"),
                      text_member(*document, "pub_date"),
                      text_member(platform, "url"),
                      text_member(platform, "signature")};
    // A missing url or signature is final for this feed and does not fall through to the next
    // endpoint.
    if (found.url.empty() || found.signature.empty())
      return std::unexpected(
          fmt::format("the update feed offers {} with no signed download for {}", version, kUpdatePlatform));
    return found;
  }
  return std::unexpected("the update feed could not be read: " + failure);
}

// Checks the key before any transfer, so a build without a usable key fetches nothing.
std::expected<std::string, std::string> download_update(const FoundUpdate& update, const UpdateSettings& settings,
                                                        const DownloadProgress& progress,
                                                        const http::ClientSetup& client) {
  // A build without a usable key downloads nothing.
  if (auto key = release_key(settings); !key) return std::unexpected(std::move(key).error());
  std::string bytes;
  bool started = false;
  bool too_large = false;
  http::Request request{.method = "GET",
                        .url = update.url,
                        .max_redirects = kRedirects,
                        .https_only = true,
                        .stall_limit = kStallLimit,
                        .sink = [&](std::string_view chunk, std::optional<std::uint64_t> total) {
                          // The first chunk is the only point where the announced total is seen. A
                          // total above the cap is refused before anything is stored or reported,
                          // and returning false asks the client to stop.
                          if (!started) {
                            started = true;
                            if (total && *total > kDownloadLimit) {
                              too_large = true;
                              return false;
                            }
                            if (progress.started) progress.started(total);
                            // One buffer of the announced size instead of doubling up to it.
                            if (total) bytes.reserve(static_cast<std::size_t>(*total));
                          }
                          // Covers servers that announce no length or a wrong one, e.g. 600 MB
                          // arriving with no total.
                          if (bytes.size() + chunk.size() > kDownloadLimit) {
                            too_large = true;
                            return false;
                          }
                          bytes.append(chunk);
                          if (progress.received) progress.received(chunk.size());
                          return true;
                        }};
  auto answer = http::send(request, client);
  // Checked before the send result, so the size reason is reported instead of whatever failure
  // send gives for the stopped transfer.
  if (too_large) return std::unexpected(fmt::format("the update is larger than {} bytes", kDownloadLimit));
  if (!answer) return std::unexpected("the update did not download: " + describe_failure(update.url, answer.error()));
  // An empty body never reached the sink, so Started is still reported, with 0, before Finished.
  if (!started && progress.started) progress.started(0);
  if (progress.finished) progress.finished();
  // Verification runs after progress is finished; a failure returns its error and the bytes are
  // not returned.
  CORV_TRY(check_bytes(update, bytes, settings));
  return bytes;
}

// Re-verifies because the bytes come from the caller, then writes them atomically as an executable
// with mode 0755.
std::expected<void, std::string> install_update(const std::filesystem::path& program, const FoundUpdate& update,
                                                std::string_view bytes, const UpdateSettings& settings) {
  CORV_TRY(check_bytes(update, bytes, settings));
  auto written = write_file_atomic(program, bytes, 0755);
  if (!written) return std::unexpected(fmt::format("could not install the update as {}: {}", program.string(), written.error()));
  return {};
}

// Reads the Linux /proc/self/exe link; any error gives an empty path.
std::filesystem::path running_program_file() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace corv::desktop
