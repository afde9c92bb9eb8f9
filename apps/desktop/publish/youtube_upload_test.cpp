/*
 * Drives upload_to_youtube through a FakeSender that records each request in `sent` and answers by
 * the request's index. YouTubePeer supplies a good token, session and upload answer, and its
 * `override` can swap in one other answer. The fixture writes the export into the test home, then
 * uploads it with credentials that need form-encoding. The tests pin the exact shape of all three
 * requests, how titles are cut and escaped, where each failure stops and how many requests went
 * out, and the empty and missing export cases.
 */
#include "corv/publish/youtube_upload.hpp"

#include <gtest/gtest.h>

#include "corv/net/fake_sender_for_tests.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using testing::Answer;
using testing::FakeSender;
using testing::no_reply;
using testing::reply;
using testing::SentRequest;

// Hosts under .test keep every request inside the fake. Only the OAuth and upload addresses matter
// to this upload.
const ServiceAddresses kAddresses{.google_oauth = "https://oauth.test",
                                  .youtube_upload = "https://upload.test",
                                  .x_upload = "https://x-upload.test",
                                  .x_api = "https://x-api.test",
                                  .share = "https://share.test"};

// The three answers of a good upload; `override` replaces one of them.
struct YouTubePeer {
  // By default no index is overridden, so the three canned answers apply.
  std::function<std::optional<Answer>(std::size_t, const SentRequest&)> override = [](auto, const auto&) {
    return std::optional<Answer>();
  };
  // The index i counts requests from 0. Any index from 2 on gets the video answer.
  Answer operator()(std::size_t i, const SentRequest& r) const {
    if (auto a = override(i, r)) return *a;
    if (i == 0) return reply(200, R"({"access_token":"ya29.token","expires_in":3599})");
    // The header name is lower case here and upper case in the redirect case, yet the upload finds
    // it both times. This shows that header lookup ignores case.
    if (i == 1) return reply(200, "", {{"location", "https://upload.test/session?upload_id=u1"}});
    return reply(200, R"({"kind":"youtube#video","id":"vid-1"})");
  }
};

class YouTubeUpload : public testing::HomeTest {
 protected:
  // The default 10-byte content gives Content-Length "10" and the range "bytes 0-9/10".
  std::expected<std::string, std::string> upload(FakeSender& fake, std::string_view title = "my take",
                                                 std::string_view content = "0123456789") {
    write(home_ / "export.mp4", content);
    // The space, the "&" and the "/" in these credentials must come out as %20, %26 and %2F in the
    // token form.
    return upload_to_youtube({.send = fake.sender(), .addresses = kAddresses}, "client id", "client&secret",
                             "refresh/token", home_ / "export.mp4", title);
  }
};

TEST_F(YouTubeUpload, TokenThenResumableSessionThenTheWholeFile) {
  FakeSender fake{YouTubePeer{}};
  EXPECT_EQ(upload(fake).value_or("<error>"), "Uploaded to YouTube as a private video. https://youtu.be/vid-1");
  // Exactly three requests: token, session start, file.
  ASSERT_EQ(fake.sent.size(), 3u);

  const auto& token = fake.sent[0];
  EXPECT_EQ(token.method, "POST");
  EXPECT_EQ(token.url, "https://oauth.test/token");
  EXPECT_EQ(token.headers, (std::vector<http::Header>{{"Content-Type", "application/x-www-form-urlencoded"}}));
  EXPECT_EQ(token.body,
            "client_id=client%20id&client_secret=client%26secret&refresh_token=refresh%2Ftoken&grant_type=refresh_token");

  const auto& start = fake.sent[1];
  EXPECT_EQ(start.url, "https://upload.test/upload/youtube/v3/videos?uploadType=resumable&part=snippet,status");
  EXPECT_EQ(start.headers, (std::vector<http::Header>{{"Authorization", "Bearer ya29.token"},
                                                      {"Content-Type", "application/json; charset=UTF-8"},
                                                      {"X-Upload-Content-Length", "10"},
                                                      {"X-Upload-Content-Type", "video/mp4"}}));
  EXPECT_EQ(start.body,
            R"({"snippet":{"description":"Uploaded from Corvanta","title":"my take"},"status":{"privacyStatus":"private"}})");

  const auto& put = fake.sent[2];
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.url, "https://upload.test/session?upload_id=u1");
  EXPECT_EQ(put.headers, (std::vector<http::Header>{{"Authorization", "Bearer ya29.token"},
                                                    {"Content-Type", "video/mp4"},
                                                    {"Content-Length", "10"},
                                                    {"Content-Range", "bytes 0-9/10"}}));
  EXPECT_EQ(put.body, "0123456789");
  // Every request must carry the secret flag.
  for (const auto& r : fake.sent) EXPECT_TRUE(r.secret) << r.url;
}

// There are three titles. 150 ASCII letters are cut to 100. 100 two-byte UTF-8 sequences (200
// bytes) pass whole, which shows the limit counts characters. Quotes come out escaped in the JSON.
TEST_F(YouTubeUpload, TitlesAreCutToAHundredCharactersNotBytes) {
  std::string long_title(150, 't');
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xC3\xA9";
  for (const auto& [title, sent] : {std::pair{long_title, long_title.substr(0, 100)}, std::pair{wide, wide},
                                    std::pair{std::string(" \"quoted\" "), std::string(R"( \"quoted\" )")}}) {
    FakeSender fake{YouTubePeer{}};
    ASSERT_TRUE(upload(fake, title));
    // The title is the snippet's last key, so the match includes the closing brace.
    EXPECT_NE(fake.sent[1].body.find("\"title\":\"" + sent + "\"}"), std::string::npos) << fake.sent[1].body;
  }
}

// Each case replaces the answer at one index and checks both the error text and that no later
// request was sent.
TEST_F(YouTubeUpload, EachFailureEndsTheUploadWhereItHappens) {
  struct Case {
    const char* what;
    std::size_t at;  // which request answers differently
    Answer answer;
    std::string expected;
    std::size_t requests;  // how many were sent in all
  };
  // The token cases stop after 1 request, the session cases after 2 and the upload cases after 3.
  // "token no JSON" expects the JSON parser's own message.
  const Case cases[] = {
      {"token refused", 0, reply(400, R"(  {"error":"invalid_grant"}  )"), R"(HTTP 400: {"error":"invalid_grant"})", 1},
      {"token unreachable", 0, no_reply("Could not resolve host: oauth.test"), "Could not resolve host: oauth.test", 1},
      {"token redirected", 0, reply(302, "moved"), "HTTP 302: moved", 1},
      {"token without one", 0, reply(200, R"({"access_token":7})"), "YouTube did not return an access token", 1},
      {"token an array", 0, reply(200, "[]"), "YouTube did not return an access token", 1},
      {"token no JSON", 0, reply(200, "<html>"), "expected value at line 1 column 1", 1},
      {"plain http session", 1, reply(200, "", {{"Location", "http://upload.test/s"}}),
       "YouTube did not return an upload URL", 2},
      {"short session", 1, reply(200, "", {{"Location", "https:/"}}), "YouTube did not return an upload URL", 2},
      {"no session", 1, reply(200, "{}"), "YouTube did not return an upload URL", 2},
      {"start refused", 1, reply(403, "quota"), "HTTP 403: quota", 2},
      {"upload not JSON", 2, reply(200, "  <html>done</html> "), "YouTube upload did not return a video id: <html>done</html>",
       3},
      {"upload without id", 2, reply(201, R"({"id":null})"), R"(YouTube upload did not return a video id: {"id":null})", 3},
      {"upload refused", 2, reply(500, "backend"), "HTTP 500: backend", 3},
  };
  for (const auto& c : cases) {
    YouTubePeer peer;
    // Captures the case by reference. The loop variable outlives the upload call made with this
    // peer.
    peer.override = [&c](std::size_t i, const SentRequest&) {
      return i == c.at ? std::optional<Answer>(c.answer) : std::nullopt;
    };
    FakeSender fake{peer};
    auto got = upload(fake);
    EXPECT_EQ(got ? "<ok>" : got.error(), c.expected) << c.what;
    EXPECT_EQ(fake.sent.size(), c.requests) << c.what;
  }
  // A redirect status at the start still counts when it names the session.
  YouTubePeer peer;
  peer.override = [](std::size_t i, const SentRequest&) {
    // A 308 with an https Location still leads to a successful upload.
    return i == 1 ? std::optional<Answer>(reply(308, "", {{"LOCATION", "https://upload.test/session?upload_id=u1"}}))
                  : std::nullopt;
  };
  FakeSender fake{peer};
  EXPECT_TRUE(upload(fake));
}

// The token request is sent before the empty export is found, so exactly 1 request is recorded.
TEST_F(YouTubeUpload, AnEmptyExportStopsAfterTheToken) {
  FakeSender fake{YouTubePeer{}};
  EXPECT_EQ(upload(fake, "t", "").error(), "the export is empty");
  EXPECT_EQ(fake.sent.size(), 1u);

  // A fresh fake, with a path that was never written, checks the read error sentence.
  FakeSender missing{YouTubePeer{}};
  auto got = upload_to_youtube({.send = missing.sender(), .addresses = kAddresses}, "a", "b", "c",
                               home_ / "nothing.mp4", "t");
  EXPECT_EQ(got.error(), "could not read " + (home_ / "nothing.mp4").string() + ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace corv::desktop
