/*
 * Covers the request helpers shared by the uploads: how a failed status or request becomes a
 * sentence, which addresses may receive a secret, that a secret request elsewhere is refused
 * before sending, and OAuth 1 signing with its nonce and timestamp.
 */
#include "corv/publish/publish_requests.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include "corv/net/http_client.hpp"
#include "corv/publish/x_upload.hpp"
#include "corv/net/fake_sender_for_tests.hpp"

namespace corv::desktop {
namespace {

using testing::reply;

// Bodies of 2xx answers come back exactly, spaces included. Others are trimmed and then cut to 300
// characters, not bytes, so 300 three-byte characters stay whole. A body of only spaces, or of
// bytes that are not UTF-8, leaves just the prefix.
TEST(PublishRequests, StatusOutsideTwoHundredsBecomesOneSentence) {
  const std::string letters(1000, 'a');
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\xE2\x82\xAC";  // 300 three-byte characters
  struct Case {
    long status;
    std::string body;
    std::string expected;  // "=" prefix: the body itself
  };
  const Case cases[] = {
      {200, "  {\"ok\":1} ", "=  {\"ok\":1} "},
      {204, "", "="},
      {304, "\n not modified \n", "HTTP 304: not modified"},
      {404, letters, "HTTP 404: " + letters.substr(0, 300)},
      {500, std::string(300, ' '), "HTTP 500: "},
      {302, "  " + wide + "tail", "HTTP 302: " + wide},
      {503, "\xff\xfe", "HTTP 503: "},  // a body that is not text counts as empty
  };
  for (const auto& c : cases) {
    http::Response r{c.status, {}, c.body};
    auto got = response_body_or_error(r);
    if (c.expected.starts_with('=')) EXPECT_EQ(got.value_or("<error>"), c.expected.substr(1)) << c.status;
    else EXPECT_EQ(got ? "<ok>" : got.error(), c.expected) << c.status;
  }
}

// reply builds a failed result that carries a response, whose body is trimmed as above. An error
// with no response passes its description through.
TEST(PublishRequests, FailedRequestsUseTheAnswerWhenThereIsOne) {
  EXPECT_EQ(http_error_text(reply(400, " {\"error\":\"invalid_grant\"} ").error()), R"(HTTP 400: {"error":"invalid_grant"})");
  EXPECT_EQ(http_error_text(http::Error{"Could not connect to server", std::nullopt}), "Could not connect to server");
}

// Secrets may go over https in any letter case, or over plain http only to a loopback host. The
// host is the part after any user info. Other schemes, missing hosts and malformed addresses are
// refused.
TEST(SecretAddresses, HttpsOrThisComputer) {
  const std::pair<const char*, bool> cases[] = {
      {"https://upload.twitter.com/1.1/media/upload.json", true},
      {"HTTPS://Example.com", true},
      {"http://127.0.0.1:8080/token", true},
      {"http://127.1/x", true},  // libcurl's reading of 127.0.0.1
      {"http://localhost/x", true},
      {"http://[::1]:9/x", true},
      {"http://example.com/token", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://127.0.0.1@example.com/", false},  // user info, then the real host
      {"ftp://127.0.0.1/", false},
      {"https://", false},
      {"//example.com/x", false},
      {"example.com", false},
      {"https://exa mple.com", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(http::secret_may_go_to(url), allowed) << url;
}

TEST(SecretAddresses, ARequestMarkedSecretIsNotSentElsewhere) {
  // Marked secret and addressed over plain http to a host that is not this computer, so send
  // refuses it itself.
  auto sent = http::send({.method = "POST", .url = "http://192.0.2.1/token", .headers = {}, .body = std::string("x"),
                          .secret = true},
                         {});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().description, "refused to send a secret over a connection that is not https");
  // The refusal carries no response, so http_error_text would report the description.
  EXPECT_FALSE(sent.error().response);
}

// The worked example of X's documentation on creating a signature.
TEST(OAuth1, SignsXsPublishedExample) {
  const XCredentials credentials{"xvz1evFS4wEEPTGEFPHBog", "kAzPIfP79Ty20p7aeg5IA8N2EOpkZ0VliBBeS8T7aCc",
                                 "370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb",
                                 "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE"};
  const FormPairs pairs{{"status", "Hello Ladies + Gentlemen, a signed OAuth request!"}, {"include_entities", "true"}};
  const std::string address = "https://api.twitter.com/1.1/statuses/update.json";
  const std::string nonce = "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg";
  // The method is given in lower case to show that the base string upper-cases it. The parameters,
  // oauth fields included, appear sorted, and their encoded values are encoded again inside the
  // base.
  EXPECT_EQ(oauth1_signature_base("post", address, pairs, credentials, nonce, "1318622958"),
            "POST&https%3A%2F%2Fapi.twitter.com%2F1.1%2Fstatuses%2Fupdate.json&include_entities%3Dtrue%26"
            "oauth_consumer_key%3Dxvz1evFS4wEEPTGEFPHBog%26oauth_nonce%3DkYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg%26"
            "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1318622958%26oauth_token%3D370773112-"
            "GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb%26oauth_version%3D1.0%26status%3DHello%2520Ladies%2520%252B%2520"
            "Gentlemen%252C%2520a%2520signed%2520OAuth%2520request%2521");
  // The header lists the oauth fields alphabetically, each value percent-encoded and quoted, with
  // the signature among them. The form pairs themselves do not appear in the header.
  EXPECT_EQ(sign_oauth1_header("POST", address, pairs, credentials, nonce, "1318622958"),
            R"(OAuth oauth_consumer_key="xvz1evFS4wEEPTGEFPHBog", )"
            R"(oauth_nonce="kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg", )"
            R"(oauth_signature="hCtSmYh%2BiHYCEqBWrE7C7hYmtUk%3D", oauth_signature_method="HMAC-SHA1", )"
            R"(oauth_timestamp="1318622958", oauth_token="370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb", )"
            R"(oauth_version="1.0")");
}

TEST(OAuth1, NonceAndTimestampAreFreshHexAndDecimal) {
  // Two nonces from one process must differ, be lowercase hex and begin with the process id in
  // hex. The timestamp must parse as decimal seconds later than a fixed past point.
  auto a = make_oauth_nonce();
  auto b = make_oauth_nonce();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_TRUE(a.starts_with(fmt::format("{:x}", static_cast<std::uint32_t>(::getpid())))) << a;
  auto seconds = std::stoll(unix_seconds_text());
  EXPECT_GT(seconds, 1700000000);
}

}  // namespace
}  // namespace corv::desktop
