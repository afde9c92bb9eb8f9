/*
 * Keeps the seven publishing credentials in one JSON state file and reports which destinations are
 * ready. Reads go through credentials_in, which turns each way the file can fail into one sentence
 * naming the file. Writes go through change_credentials, which reads, edits and writes the file
 * and returns the new readiness. kFields links each environment variable and its two clearing
 * names to a StoredCredentials member, so saving, clearing, readiness and lookup all walk the same
 * table. An environment value outranks the stored one only in credential_from_env; the status
 * looks at the file alone.
 */
#include "corv/publish/publish_credentials.hpp"

#include <array>
#include <functional>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/text.hpp"

namespace corv::desktop {
namespace {

// One credential: the environment variable that can supply it, the two names
// clear_stored_credential accepts, the member it is stored in, and whether it belongs to YouTube
// (true) or X (false).
struct CredentialField {
  std::string_view variable;
  std::string_view hyphenated;
  std::string_view underscored;
  std::string StoredCredentials::*member;
  bool youtube;
};

// Three YouTube entries and four X entries; the loops below visit them in this order, and
// readiness needs every entry of a destination to be non-blank.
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

// Checks run from the cheapest outward: size, read error, absence, UTF-8, blankness, then parsing.
// A file that does not exist gives seven empty values, so the first save or clear can create it. A
// blank or damaged file is an error, which change_credentials uses to refuse to replace it.
std::expected<StoredCredentials, std::string> credentials_in(const StateFile& file) {
  if (file.too_large) return std::unexpected(too_large_text(kPublishCredentialsFileName, kStateFileLimit));
  if (!file.unreadable.empty())
    return std::unexpected(fmt::format("{} could not be read: {}", kPublishCredentialsFileName, file.unreadable));
  if (!file.bytes) return StoredCredentials{};
  const std::string& text = *file.bytes;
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

// The one read-change-write of the file, under its lock against every other
// writer. A file that does not read is never replaced: its error is the answer.
std::expected<PublishCredentialStatus, std::string> change_credentials(
    const std::filesystem::path& path,
    const std::function<std::expected<void, std::string>(StoredCredentials&)>& change) {
  // Wraps causes that come from writing; errors from the reading or from the change are passed on
  // as they are.
  auto failed = [](const std::string& cause) {
    return std::unexpected(fmt::format("{} could not be written: {}", kPublishCredentialsFileName, cause));
  };
  // The data folder may not exist yet, because reading never creates it, so the first write has
  // to.
  if (auto made = create_folders(path.parent_path()); !made) return failed(made.error());
  StoredCredentials stored;
  std::optional<std::string> refused;  // the reading's or the change's own answer
  // Records the reason before handing it back, so that after update_state_file returns it can be
  // told apart from a write failure and returned unwrapped.
  auto refuse = [&](std::string why) {
    refused = why;
    return std::unexpected(std::move(why));
  };
  // Secrets: readable by the owner only, from the first byte on.
  auto written = update_state_file(path, {.readable = {}, .mode = 0600},
                                   [&](const StateFile& old) -> std::expected<std::optional<std::string>, std::string> {
                                     auto read = credentials_in(old);
                                     if (!read) return refuse(std::move(read).error());
                                     // Kept outside the callback so the readiness returned is that
                                     // of exactly what was written.
                                     stored = std::move(*read);
                                     if (auto changed = change(stored); !changed) return refuse(changed.error());
                                     return json::to_pretty(stored);
                                   });
  // Checked before written: a refused read or change is reported in its own words, such as
  // "unknown credential X", rather than as "could not be written".
  if (refused) return std::unexpected(*refused);
  if (!written) return failed(written.error());
  return credential_readiness(stored);
}

}  // namespace

std::filesystem::path publish_credentials_path(const std::filesystem::path& data_folder) {
  return data_folder / kPublishCredentialsFileName;
}

// Parse errors keep the JSON library's own text, such as the line and column of a duplicate field.
std::expected<StoredCredentials, std::string> read_stored_credentials(std::string_view text) {
  auto credentials = json::from_text<StoredCredentials>(text);
  if (!credentials) return std::unexpected(credentials.error().text());
  return std::move(*credentials);
}

std::expected<StoredCredentials, std::string> load_stored_credentials(const std::filesystem::path& path) {
  return credentials_in(load_state_file(path));
}

// Merges typed into what is stored. Each value is trimmed, and only a non-empty result replaces
// the stored one. So "  id-1 " stores "id-1", while "   " or "\t" leaves the stored value as it
// was; no value can be emptied this way.
std::expected<PublishCredentialStatus, std::string> save_stored_credentials(const std::filesystem::path& path,
                                                                           const StoredCredentials& typed) {
  return change_credentials(path, [&](StoredCredentials& stored) -> std::expected<void, std::string> {
    for (const auto& f : kFields) {
      auto value = text::trim(typed.*f.member);
      if (!value.empty()) stored.*f.member = std::string(value);
    }
    return {};
  });
}

// Accepts a destination ("youtube" or "x"), which empties all of its fields, or either name of one
// field. The name is trimmed but compared exactly, so "X" and a mix such as "x-access_token" are
// unknown.
std::expected<PublishCredentialStatus, std::string> clear_stored_credential(const std::filesystem::path& path,
                                                                           std::string_view name) {
  auto wanted = text::trim(name);
  // Worked out before the change so that an unknown name can be refused from inside it, where the
  // error becomes the answer.
  bool known = false;
  for (const auto& f : kFields) {
    bool destination = wanted == (f.youtube ? "youtube" : "x");
    known = known || destination || wanted == f.hyphenated || wanted == f.underscored;
  }
  return change_credentials(path, [&](StoredCredentials& stored) -> std::expected<void, std::string> {
    for (const auto& f : kFields) {
      bool destination = wanted == (f.youtube ? "youtube" : "x");
      if (destination || wanted == f.hyphenated || wanted == f.underscored) (stored.*f.member).clear();
    }
    if (!known) return std::unexpected(fmt::format("unknown credential {}", text::quoted_input(wanted)));
    return {};
  });
}

// A destination is ready only when every one of its fields is non-blank, and one blank field makes
// it false. Example: three YouTube values and only x_api_key set gives youtube=true x=false.
PublishCredentialStatus credential_readiness(const StoredCredentials& stored) {
  PublishCredentialStatus status{true, true};
  for (const auto& f : kFields) {
    if (!text::is_blank(stored.*f.member)) continue;
    (f.youtube ? status.youtube : status.x) = false;
  }
  return status;
}

// Reflects the file alone, without consulting environment variables. A file that cannot be read is
// an error rather than false.
std::expected<PublishCredentialStatus, std::string> publish_credential_status(const std::filesystem::path& data_folder) {
  return credential_readiness(CORV_TRY(load_stored_credentials(publish_credentials_path(data_folder))));
}

// An environment value wins when it is valid UTF-8 and not empty after trimming. Otherwise the
// trimmed stored value of the field with this variable is used. With " env-key " in the
// environment the answer is "env-key"; with "   " or invalid bytes it falls back to the file.
// nullopt means neither source has text, and a variable not in kFields can only come from the
// environment.
std::optional<std::string> credential_from_env(std::string_view variable, const EnvironmentValues& environment,
                                               const StoredCredentials& stored) {
  if (const std::string* value = environment.find(variable); value != nullptr && text::is_valid_utf8(*value)) {
    auto trimmed = text::trim(*value);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  for (const auto& f : kFields) {
    if (f.variable != variable) continue;
    auto trimmed = text::trim(stored.*f.member);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

bool credential_is_missing(std::string_view variable, const EnvironmentValues& environment,
                           const StoredCredentials& stored) {
  return !credential_from_env(variable, environment, stored).has_value();
}

// Returns the variables that neither source supplies, in the order given.
std::vector<std::string> missing_credential_names(std::span<const std::string_view> variables,
                                                  const EnvironmentValues& environment,
                                                  const StoredCredentials& stored) {
  std::vector<std::string> missing;
  for (auto variable : variables)
    if (credential_is_missing(variable, environment, stored)) missing.emplace_back(variable);
  return missing;
}

// The same filter as missing_credential_names, but the caller supplies the test; order is kept.
std::vector<std::string> missing_credential_fields(std::span<const std::string_view> names,
                                                   const std::function<bool(std::string_view)>& credential_is_missing) {
  std::vector<std::string> out;
  for (auto name : names)
    if (credential_is_missing(name)) out.emplace_back(name);
  return out;
}

}  // namespace corv::desktop

CORV_JSON_INSTANTIATE(corv::desktop::StoredCredentials);
CORV_JSON_INSTANTIATE(corv::desktop::PublishCredentialStatus);
