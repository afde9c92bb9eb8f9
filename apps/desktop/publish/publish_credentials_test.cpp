/*
 * Checks the credential file end to end in a temporary home. It covers what saving writes and with
 * which mode, that unreadable files are reported and left byte for byte as they were, which names
 * clearing accepts, and how environment and stored values combine for publishing. status_text
 * flattens a status or its error into one comparable string.
 */
#include "corv/publish/publish_credentials.hpp"

#include <gtest/gtest.h>

#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {


class Credentials : public testing::HomeTest {
 protected:
  std::filesystem::path file() const { return publish_credentials_path(data()); }
};

std::string status_text(const std::expected<PublishCredentialStatus, std::string>& s) {
  if (!s) return "error: " + s.error();
  return fmt::format("youtube={} x={}", s->youtube, s->x);
}

TEST_F(Credentials, SavingWritesEveryKeyTrimmedReadableByTheOwnerOnly) {
  // Asking for the status of a missing file gives all false and does not create the data folder.
  EXPECT_EQ(status_text(publish_credential_status(data())), "youtube=false x=false");
  EXPECT_FALSE(std::filesystem::exists(data()));

  StoredCredentials typed;
  typed.youtube_client_id = "  id-1 ";
  typed.youtube_client_secret = "s\"ec\\ret\t";
  typed.youtube_refresh_token = "tök\x01";
  // Only YouTube is ready: all three of its fields now have text, and X has none.
  EXPECT_EQ(status_text(save_stored_credentials(file(), typed)), "youtube=true x=false");
  EXPECT_EQ(read(file()),
            "{\n"
            "  \"youtubeClientId\": \"id-1\",\n"
            "  \"youtubeClientSecret\": \"s\\\"ec\\\\ret\",\n"
            "  \"youtubeRefreshToken\": \"tök\\u0001\",\n"
            "  \"xApiKey\": \"\",\n"
            "  \"xApiSecret\": \"\",\n"
            "  \"xAccessToken\": \"\",\n"
            "  \"xAccessTokenSecret\": \"\"\n"
            "}");
  EXPECT_EQ(mode_of(file()), 0600u);

  // Blank values keep what is stored; values with blanks around them replace it.
  StoredCredentials more;
  more.youtube_client_id = "   ";
  more.x_api_key = " key ";
  more.x_api_secret = "sec";
  more.x_access_token = "tok";
  more.x_access_token_secret = "\t";
  // X stays false because x_access_token_secret was only a tab and so was never stored.
  EXPECT_EQ(status_text(save_stored_credentials(file(), more)), "youtube=true x=false");
  auto stored = load_stored_credentials(file());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->youtube_client_id, "id-1");
  EXPECT_EQ(stored->x_api_key, "key");
  EXPECT_EQ(stored->x_access_token_secret, "");
}

// Every unreadable content must fail the status, a save and a clear with the same error and keep
// the file unchanged. Every readable content must let the status and a save through.
TEST_F(Credentials, FilesThatAreNotCredentialsAreNeverReplaced) {
  const std::string empty = "publish-credentials.json is empty and was not replaced";
  const std::string damaged = "publish-credentials.json is damaged and was not replaced: ";
  struct Case {
    std::string content;
    std::string error;  // "" reads; a text ending in ": " is a prefix
  };
  // The damaged cases include a null value, a duplicate key, a leading byte order mark, trailing
  // text, and an array with more entries than the seven fields. Unknown keys are ignored, and an
  // empty object or array reads as seven empty values.
  const Case cases[] = {
      {"", empty},
      {" \n\t\u3000 ", empty},  // Unicode white space counts too
      {"null", damaged},
      {"7", damaged},
      {R"({"xApiKey": null})", damaged},
      {R"({"xApiKey": "a", "xApiKey": "b"})", damaged + "duplicate field `xApiKey` at line 1 column 26"},
      {"\xEF\xBB\xBF{}", damaged},
      {R"({"xApiKey": "a"} x)", damaged},
      {R"(["a","b","c","d","e","f","g","h"])", damaged},
      {"{\"xApiKey\": \"\xff\"}", "publish-credentials.json could not be read: stream did not contain valid UTF-8"},
      {"{}", ""},
      {"[]", ""},
      {R"({"xApiKey": "k", "theme": {"deep": [1]}})", ""},
      {R"(["yid", "ysecret"])", ""},
  };
  for (const auto& c : cases) {
    write(file(), c.content);
    auto status = publish_credential_status(data());
    auto saved = save_stored_credentials(file(), StoredCredentials{.youtube_client_id = "new"});
    if (c.error.empty()) {
      EXPECT_TRUE(status) << c.content;
      EXPECT_TRUE(saved) << c.content;
      continue;
    }
    // Clearing is tried only where reading fails, since a clear of readable content would be
    // allowed to write.
    auto cleared = clear_stored_credential(file(), "x");
    for (const auto* outcome : {&status, &saved, &cleared}) {
      ASSERT_FALSE(*outcome) << c.content;
      if (c.error.ends_with(": ")) EXPECT_TRUE(outcome->error().starts_with(c.error)) << outcome->error();
      else EXPECT_EQ(outcome->error(), c.error);
    }
    EXPECT_EQ(read(file()), c.content) << "the file was replaced";
  }
  // An array is read by position, so the second element lands in youtube_client_secret.
  write(file(), R"(["yid", "ysecret"])");
  EXPECT_EQ(load_stored_credentials(file())->youtube_client_secret, "ysecret");
  write(file(), "7");
  // The full damaged message carries the parser's own text after the colon.
  EXPECT_EQ(load_stored_credentials(file()).error(),
            "publish-credentials.json is damaged and was not replaced: invalid type: integer `7`, expected struct "
            "StoredCredentials at line 1 column 1");
}

// Each case starts from all seven fields set, then clears by one name and checks what stays ready.
// Surrounding white space in the name is trimmed, but case and the choice of hyphens or
// underscores have to match.
TEST_F(Credentials, ClearingByDestinationOrByEitherNameOfAField) {
  StoredCredentials all{"a", "b", "c", "d", "e", "f", "g"};
  struct Case {
    const char* name;
    const char* status;
  };
  const Case cases[] = {
      {" x ", "youtube=true x=false"},
      {"youtube", "youtube=false x=true"},
      {"youtube-refresh-token", "youtube=false x=true"},
      {"x_access_token_secret", "youtube=true x=false"},
      {"x-access_token", "error: unknown credential x-access_token"},
      {"X", "error: unknown credential X"},
      {"  YouTube\n", "error: unknown credential YouTube"},
      {"", "error: unknown credential "},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(save_stored_credentials(file(), all));
    EXPECT_EQ(status_text(clear_stored_credential(file(), c.name)), c.status) << c.name;
  }
  // On a missing file, a clear writes seven empty values.
  std::filesystem::remove(file());
  EXPECT_EQ(status_text(clear_stored_credential(file(), "x-api-key")), "youtube=false x=false");
  // value_or(all) makes a failed load show up as a mismatch instead of passing.
  EXPECT_EQ(load_stored_credentials(file()).value_or(all), StoredCredentials{});
}

TEST_F(Credentials, TheEnvironmentWinsForPublishingOnly) {
  // This struct, not the file, is what the lookups below see. The file gets only x_api_secret,
  // which is why the status at the end is false for X.
  StoredCredentials stored{"", "", "", "", " stored-secret ", "   ", ""};
  ASSERT_TRUE(save_stored_credentials(file(), StoredCredentials{.x_api_secret = "stored-secret"}));
  const EnvironmentValues environment(
      {{"CORVANTA_X_API_KEY", " env-key "}, {"CORVANTA_X_API_SECRET", "   "}, {"CORVANTA_X_ACCESS_TOKEN", "\xff"}});
  EXPECT_EQ(credential_from_env("CORVANTA_X_API_KEY", environment, stored).value_or("-"), "env-key");
  EXPECT_EQ(credential_from_env("CORVANTA_X_API_SECRET", environment, stored).value_or("-"), "stored-secret");
  // Invalid UTF-8 in the environment is ignored and the stored value is blank, so nothing is
  // found.
  EXPECT_FALSE(credential_from_env("CORVANTA_X_ACCESS_TOKEN", environment, stored));
  const std::string_view names[] = {"CORVANTA_X_API_KEY", "CORVANTA_X_API_SECRET", "CORVANTA_X_ACCESS_TOKEN",
                                    "CORVANTA_X_ACCESS_TOKEN_SECRET"};
  // The key comes from the environment and the secret from the struct; the other two have no text
  // anywhere.
  EXPECT_EQ(missing_credential_names(names, environment, stored),
            (std::vector<std::string>{"CORVANTA_X_ACCESS_TOKEN", "CORVANTA_X_ACCESS_TOKEN_SECRET"}));
  // The status shows only what is stored.
  EXPECT_EQ(status_text(publish_credential_status(data())), "youtube=false x=false");
}

// The predicate is asked about each listed name, and the result keeps the list's order.
TEST(ShellText, MissingCredentialFieldsKeepOrder) {
  auto missing = [](std::string_view name) { return name != "CORVANTA_X_API_SECRET"; };
  EXPECT_EQ(missing_credential_fields(kXCredentialNames, missing),
            (std::vector<std::string>{"CORVANTA_X_API_KEY", "CORVANTA_X_ACCESS_TOKEN", "CORVANTA_X_ACCESS_TOKEN_SECRET"}));
  EXPECT_TRUE(missing_credential_fields(kYouTubeCredentialNames, [](std::string_view) { return false; }).empty());
}

}  // namespace
}  // namespace corv::desktop
