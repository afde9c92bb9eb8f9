#pragma once
// The updater behind the page's update flow: it reads the same feed as the
// update check, finds a newer signed build for this platform, downloads it
// over https alone, checks its minisign signature against the configured
// public key, and replaces the program file atomically. Nothing that fails
// the check is ever written where the program lies.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/net/http_client.hpp"

namespace corv::desktop {

// The feed addresses (tried in order) and the public half of the release
// signing key (the base64 text of a minisign public-key file). Both are built
// into the program and can be replaced through the environment.
struct UpdateSettings {
  std::vector<std::string> endpoints;
  std::string public_key;

  static UpdateSettings built_in();
  // CORVANTA_UPDATE_ENDPOINTS (addresses separated by white space) and
  // CORVANTA_UPDATE_PUBKEY replace the built-in values when not blank.
  static UpdateSettings from_environment();
};

// A newer build the feed offers for this platform.
struct FoundUpdate {
  std::string version;          // the feed's version, without leading "v"s
  std::string current_version;  // the running version
  std::string notes;
  std::string date;  // the feed's "pub_date", when it has one
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

// None when the feed's version is not newer than the running one.
[[nodiscard]] std::expected<std::optional<FoundUpdate>, std::string> find_update(const UpdateSettings& settings,
                                                                                 std::string_view running_version,
                                                                                 const http::ClientSetup& client);

struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> total)> started;
  std::function<void(std::uint64_t bytes)> received;  // bytes since the last call
  std::function<void()> finished;
};

// The update's bytes, once their signature verifies.
[[nodiscard]] std::expected<std::string, std::string> download_update(const FoundUpdate& update,
                                                                      const UpdateSettings& settings,
                                                                      const DownloadProgress& progress,
                                                                      const http::ClientSetup& client);

// Checks the signature once more and puts the bytes in place of `program`
// in one rename, as an executable file.
[[nodiscard]] std::expected<void, std::string> install_update(const std::filesystem::path& program,
                                                              const FoundUpdate& update, std::string_view bytes,
                                                              const UpdateSettings& settings);

// The running program's file, with links resolved; read it at start-up,
// before an update can replace it.
std::filesystem::path running_program_file();

}  // namespace corv::desktop
