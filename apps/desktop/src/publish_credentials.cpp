/*
 * Keeps the publishing credentials in one JSON file of the data folder: typed values are merged
 * into the stored ones, fields are cleared by name or by group, and each group's readiness is
 * reported. Every operation walks the kFields table, which ties each environment variable and its
 * two spellings to one StoredCredentials member and one group. Saving and clearing load the
 * current file first and stop when it cannot be read, is blank or does not parse, so such a file
 * is never overwritten. A missing file reads as empty credentials. A lookup by variable prefers
 * the environment over the file.
 */
#include "corv/desktop/publish_credentials.hpp"

#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"

namespace corv::desktop {
namespace {

// One row of the table; `member` is a pointer to member, so one loop can read or write the same
// field of any StoredCredentials, and `youtube` puts the row in the "youtube" group (true) or the
// "x" group (false).
struct CredentialField {
  std::string_view variable;
  std::string_view hyphenated;
  std::string_view underscored;
  std::string StoredCredentials::*member;
  bool youtube;
};

// Seven rows: three in the youtube group and four in the x group; every loop visits all of them,
// so their order only sets the order of visits.
constexpr std::array<CredentialField, 7> kFields{{
    {"CORVANTA_YOUTUBE_CLIENT_ID", "youtube-client-id", "youtube_client_id", &StoredCredentials::youtube_client_id,
     true},
    {"CORVANTA_YOUTUBE_CLIENT_SECRET", "youtube-client-secret", "youtube_client_secret",
     &StoredCredentials::youtube_client_secret, true},
    {"CORVANTA_YOUTUBE_REFRESH_TOKEN", "youtube-refresh-token", "youtube_refresh_token",
     &StoredCredentials::youtube_refresh_token, true},
    {"CORVANTA_X_API_KEY", "x-api-key", "x_api_key", &StoredCredentials::x_api_key, false},
    {"CORVANTA_X_API_SECRET", "x-api-secret", "x_api_secret", &StoredCredentials::x_api_secret, false},
    {"CORVANTA_X_ACCESS_TOKEN", "x-access-token", "x_access_token", &StoredCredentials::x_access_token, false},
    {"CORVANTA_X_ACCESS_TOKEN_SECRET", "x-access-token-secret", "x_access_token_secret",
     &StoredCredentials::x_access_token_secret, false},
}};

// Creates the parent folder, then replaces the file atomically with pretty JSON, created with mode
// 0600; either failure comes back prefixed with the file name.
std::expected<PublishCredentialStatus, std::string> write_credentials(const std::filesystem::path& path,
                                                                      const StoredCredentials& credentials) {
  if (auto made = create_folders(path.parent_path()); !made)
    return std::unexpected(fmt::format("{} could not be written: {}", kPublishCredentialsFileName, made.error()));
  // Secrets: readable by the owner only, from the first byte on.
  if (auto written = write_file_atomic(path, json::to_pretty(credentials), {}, 0600); !written)
    return std::unexpected(fmt::format("{} could not be written: {}", kPublishCredentialsFileName, written.error()));
  // Readiness is judged from the values just written, without reading the file back.
  return credential_readiness(credentials);
}

}  // namespace

std::filesystem::path publish_credentials_path(const std::filesystem::path& data_folder) {
  return data_folder / kPublishCredentialsFileName;
}

// The parser's error text is passed on unchanged; load_stored_credentials adds the file name.
std::expected<StoredCredentials, std::string> read_stored_credentials(std::string_view text) {
  auto credentials = json::from_text<StoredCredentials>(text);
  if (!credentials) return std::unexpected(credentials.error().text());
  return std::move(*credentials);
}

// An absent file is not an error; invalid UTF-8, a blank file and JSON that does not parse are,
// and their "was not replaced" wording tells the save and clear callers why they stopped.
std::expected<StoredCredentials, std::string> load_stored_credentials(const std::filesystem::path& path) {
  auto bytes = read_file_if_present(path);
  if (!bytes)
    return std::unexpected(fmt::format("{} could not be read: {}", kPublishCredentialsFileName, bytes.error()));
  // The read succeeded but found no file, so it reads as all fields empty.
  if (!*bytes) return StoredCredentials{};
  const std::string& text = **bytes;
  if (!text::is_valid_utf8(text))
    return std::unexpected(
        fmt::format("{} could not be read: stream did not contain valid UTF-8", kPublishCredentialsFileName));
  if (text::is_blank(text))
    return std::unexpected(fmt::format("{} is empty and was not replaced", kPublishCredentialsFileName));
  auto credentials = read_stored_credentials(text);
  if (!credentials)
    return std::unexpected(
        fmt::format("{} is damaged and was not replaced: {}", kPublishCredentialsFileName, credentials.error()));
  return credentials;
}

std::expected<PublishCredentialStatus, std::string> save_stored_credentials(const std::filesystem::path& path,
                                                                           const StoredCredentials& typed) {
  // CORV_TRY returns the load error at once, so a damaged file stays as it is.
  auto stored = CORV_TRY(load_stored_credentials(path));
  for (const auto& f : kFields) {
    // Only a value that is non-empty after trimming replaces the stored one; a blank typed field
    // keeps the stored value, so saving can never clear a field. For example, "  abc " is stored
    // as "abc", while "   " leaves the old key in place.
    auto value = text::trim(typed.*f.member);
    if (!value.empty()) stored.*f.member = std::string(value);
  }
  return write_credentials(path, stored);
}

std::expected<PublishCredentialStatus, std::string> clear_stored_credential(const std::filesystem::path& path,
                                                                           std::string_view name) {
  auto stored = CORV_TRY(load_stored_credentials(path));
  auto wanted = text::trim(name);
  bool known = false;
  for (const auto& f : kFields) {
    // The trimmed name "youtube" clears all three youtube rows and "x" clears all four x rows; any
    // other name clears the single row whose hyphenated or underscored spelling matches it
    // exactly, case included.
    bool destination = wanted == (f.youtube ? "youtube" : "x");
    if (destination || wanted == f.hyphenated || wanted == f.underscored) {
      (stored.*f.member).clear();
      known = true;
    }
  }
  // An unknown name returns an error before the write, so the file is not touched.
  if (!known) return std::unexpected(fmt::format("unknown credential {}", text::quoted_input(wanted)));
  return write_credentials(path, stored);
}

// Both groups start ready; a single blank field in a group marks the whole group not ready.
PublishCredentialStatus credential_readiness(const StoredCredentials& stored) {
  PublishCredentialStatus status{true, true};
  for (const auto& f : kFields) {
    if (!text::is_blank(stored.*f.member)) continue;
    (f.youtube ? status.youtube : status.x) = false;
  }
  return status;
}

std::expected<PublishCredentialStatus, std::string> publish_credential_status(const std::filesystem::path& data_folder) {
  return credential_readiness(CORV_TRY(load_stored_credentials(publish_credentials_path(data_folder))));
}

// The environment wins when the variable is set, is valid UTF-8 and is non-empty after trimming;
// otherwise the stored field whose variable matches exactly is used. For example,
// CORVANTA_X_API_KEY set to "  " falls through to the stored x_api_key. A variable that is not in
// the table can only come from the environment.
std::optional<std::string> credential_from_env(std::string_view variable, const StoredCredentials& stored) {
  std::string name(variable);
  if (const char* value = std::getenv(name.c_str()); value != nullptr && text::is_valid_utf8(value)) {
    auto trimmed = text::trim(value);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  for (const auto& f : kFields) {
    if (f.variable != variable) continue;
    auto trimmed = text::trim(stored.*f.member);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

bool credential_is_missing(std::string_view variable, const StoredCredentials& stored) {
  return !credential_from_env(variable, stored).has_value();
}

// Keeps the order of `variables`; a name given twice is reported twice.
std::vector<std::string> missing_credential_names(std::span<const std::string_view> variables,
                                                  const StoredCredentials& stored) {
  std::vector<std::string> missing;
  for (auto variable : variables)
    if (credential_is_missing(variable, stored)) missing.emplace_back(variable);
  return missing;
}

}  // namespace corv::desktop

CORV_JSON_INSTANTIATE(corv::desktop::StoredCredentials);
CORV_JSON_INSTANTIATE(corv::desktop::PublishCredentialStatus);
