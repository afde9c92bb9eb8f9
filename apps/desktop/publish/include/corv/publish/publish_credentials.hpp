#pragma once
// The publishing credentials, "publish-credentials.json" in the data folder:
// the YouTube OAuth client and refresh token, and the X API key and access
// token with their secrets. The user types them in; each can also come from
// an environment variable, which wins over the stored value when it is not
// blank (for publishing only, never for the status the page shows).
//
// A file that cannot be read as credentials is never written over: saving
// and clearing read it first and stop with its sentence. The file holds
// secrets, so it is written readable by its owner only, and no function here
// logs or answers a stored value.

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/settings/environment_values.hpp"

namespace corv::desktop {

inline constexpr std::string_view kPublishCredentialsFileName = "publish-credentials.json";

// The empty text is "not set"; so is a text that is blank once trimmed.
// (Every member has an initializer so designated initializers may leave
// some out.)
struct StoredCredentials {
  std::string youtube_client_id{};
  std::string youtube_client_secret{};
  std::string youtube_refresh_token{};
  std::string x_api_key{};
  std::string x_api_secret{};
  std::string x_access_token{};
  std::string x_access_token_secret{};

  bool operator==(const StoredCredentials&) const = default;
};
constexpr auto describe(std::type_identity<StoredCredentials>) {
  using namespace corv::json;
  using C = StoredCredentials;
  return record<C>("StoredCredentials", field("youtubeClientId", &C::youtube_client_id),
                   field("youtubeClientSecret", &C::youtube_client_secret),
                   field("youtubeRefreshToken", &C::youtube_refresh_token), field("xApiKey", &C::x_api_key),
                   field("xApiSecret", &C::x_api_secret), field("xAccessToken", &C::x_access_token),
                   field("xAccessTokenSecret", &C::x_access_token_secret));
}

// Which destinations have every credential stored (answered by the three
// credential commands; the values themselves never go back to the page).
struct PublishCredentialStatus {
  bool youtube = false;
  bool x = false;

  bool operator==(const PublishCredentialStatus&) const = default;
};
constexpr auto describe(std::type_identity<PublishCredentialStatus>) {
  using namespace corv::json;
  using S = PublishCredentialStatus;
  return record<S>("PublishCredentialStatus", field("youtube", &S::youtube), field("x", &S::x));
}

std::filesystem::path publish_credentials_path(const std::filesystem::path& data_folder);

// Reads the text of the file; the error is the JSON reader's message.
[[nodiscard]] std::expected<StoredCredentials, std::string> read_stored_credentials(std::string_view text);

// A missing file reads as seven empty values. An empty or damaged file is
// refused with its sentence ("... is empty and was not replaced", "... is
// damaged and was not replaced: " and the reader's message).
[[nodiscard]] std::expected<StoredCredentials, std::string> load_stored_credentials(const std::filesystem::path& path);

// Stores every value of `typed` that is not blank, trimmed; a blank one keeps
// the stored value. Gives the readiness of what was written.
[[nodiscard]] std::expected<PublishCredentialStatus, std::string> save_stored_credentials(
    const std::filesystem::path& path, const StoredCredentials& typed);

// Empties one value ("x-api-key" or "x_api_key", ...) or a whole destination
// ("youtube", "x"); the name is trimmed and compared exactly. The file is
// written even when nothing changed.
[[nodiscard]] std::expected<PublishCredentialStatus, std::string> clear_stored_credential(
    const std::filesystem::path& path, std::string_view name);

// The stored values alone: true when none of the destination's is blank.
PublishCredentialStatus credential_readiness(const StoredCredentials& stored);

// The `publish_credential_status` command.
[[nodiscard]] std::expected<PublishCredentialStatus, std::string> publish_credential_status(
    const std::filesystem::path& data_folder);

// The value to publish with for one credential, named by its environment
// variable (CORVANTA_X_API_KEY, ...): the variable of `environment` (as the
// studio started), trimmed, when it is set, valid text and not blank; else
// the stored value, trimmed, when not blank.
std::optional<std::string> credential_from_env(std::string_view variable, const EnvironmentValues& environment,
                                               const StoredCredentials& stored);
bool credential_is_missing(std::string_view variable, const EnvironmentValues& environment,
                           const StoredCredentials& stored);

// The names of `variables`, in their order, whose credential is missing.
std::vector<std::string> missing_credential_names(std::span<const std::string_view> variables,
                                                  const EnvironmentValues& environment,
                                                  const StoredCredentials& stored);

inline constexpr std::array<std::string_view, 3> kYouTubeCredentialNames = {
    "CORVANTA_YOUTUBE_CLIENT_ID", "CORVANTA_YOUTUBE_CLIENT_SECRET", "CORVANTA_YOUTUBE_REFRESH_TOKEN"};
inline constexpr std::array<std::string_view, 4> kXCredentialNames = {
    "CORVANTA_X_API_KEY", "CORVANTA_X_API_SECRET", "CORVANTA_X_ACCESS_TOKEN", "CORVANTA_X_ACCESS_TOKEN_SECRET"};

// The names, in order, for which `credential_is_missing` answers true.
[[nodiscard]] std::vector<std::string> missing_credential_fields(
    std::span<const std::string_view> names, const std::function<bool(std::string_view)>& credential_is_missing);

}  // namespace corv::desktop

// Compiled once, in publish_credentials.cpp.
CORV_JSON_EXTERN(corv::desktop::StoredCredentials);
CORV_JSON_EXTERN(corv::desktop::PublishCredentialStatus);
