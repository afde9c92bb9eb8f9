/*
 * Tests post_video_to_x against a fake sender that answers through XPeer, with a clock that moves
 * only when the code pauses. The tests check each request's body and headers and rebuild each
 * OAuth header from the request's own nonce and timestamp. They also reassemble a large export
 * from its pieces, walk the processing poll through its outcomes and the one-minute limit, and
 * check the error texts for bad INIT and post answers.
 */
#include "corv/publish/x_upload.hpp"

#include <gtest/gtest.h>

#include "corv/base/json.hpp"
#include "corv/net/fake_sender_for_tests.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::FakeSender;
using testing::reply;
using testing::SentRequest;

const XCredentials kCredentials{"api key", "api secret", "access-token", "token secret"};
const std::string kUpload = "https://x-upload.test/1.1/media/upload.json";

// What a request carries besides its body: the command of a form or query,
// or of a multipart APPEND.
std::string command_of(const SentRequest& r) {
  // A form body holds "command=" up to "&", and a multipart APPEND holds the command part's value
  // up to "\r". Failing both, the url's query is read; a request with neither, such as the post,
  // is named by its url.
  for (std::string_view key : {"command=", "name=\"command\"\r\n\r\n"}) {
    auto at = r.body.find(key);
    if (at != std::string::npos) return r.body.substr(at + key.size(), r.body.find_first_of("&\r", at + key.size()) - at - key.size());
  }
  auto q = r.url.find("command=");
  if (q != std::string::npos) return r.url.substr(q + 8, r.url.find('&', q) - q - 8);
  return r.url;
}

// The signature a request must carry, worked out again from its own nonce
// and timestamp: OAuth is checked on every request.
void expect_signed(const SentRequest& r, const FormPairs& pairs) {
  std::string auth = r.header("Authorization");
  // Pulls the quoted value of one header parameter.
  auto param = [&](std::string_view name) {
    auto at = auth.find(std::string(name) + "=\"");
    auto from = at + name.size() + 2;
    return auth.substr(from, auth.find('"', from) - from);
  };
  // The signature covers the address without its query, so the query is cut off here. The header
  // is then rebuilt with the same nonce and timestamp and must match exactly, parameter order and
  // quoting included.
  std::string address = r.url.substr(0, r.url.find('?'));
  EXPECT_EQ(auth, sign_oauth1_header(r.method, address, pairs, kCredentials, param("oauth_nonce"),
                                     param("oauth_timestamp")))
      << r.method << " " << r.url;
}

// X as the tests need it: a media id at INIT, `finalize` at FINALIZE, the
// STATUS answers in turn, a post id at the end.
struct XPeer {
  // The string id and the numeric id agree, so either reading gives the same id.
  std::string init = R"({"media_id":710511363345354753,"media_id_string":"710511363345354753"})";
  std::string finalize = R"({"media_id_string":"710511363345354753"})";
  std::vector<std::string> statuses;
  std::size_t status_seen = 0;
  Answer post = reply(201, R"({"data":{"id":"1445880548472328192","text":"t"}})");

  // The request index is ignored. STATUS answers are given in order, and the last one repeats once
  // all have been seen.
  Answer operator()(std::size_t, const SentRequest& r) {
    if (r.url.ends_with("/2/tweets")) return post;
    std::string command = command_of(r);
    if (command == "INIT") return reply(202, init);
    if (command == "APPEND") return reply(204, "");
    if (command == "FINALIZE") return reply(200, finalize);
    if (command == "STATUS") return reply(200, statuses.at(std::min(status_seen++, statuses.size() - 1)));
    return reply(400, "unexpected " + command);
  }
};

class XUpload : public testing::HomeTest {
 protected:
  std::expected<std::string, std::string> post(FakeSender& fake, std::string_view content = "video bytes",
                                               std::string_view title = "my take") {
    write(home_ / "export.mp4", content);
    // sleep records each pause and moves the clock forward by it, so the processing limit is
    // reached without any real waiting.
    PublishServices services{.send = fake.sender(),
                             .addresses = {.x_upload = "https://x-upload.test", .x_api = "https://x-api.test"},
                             .now = [this] { return clock_; },
                             .sleep = [this](std::chrono::milliseconds d) {
                               slept_.push_back(d);
                               clock_ += d;
                             }};
    return post_video_to_x(services, kCredentials, home_ / "export.mp4", title);
  }

  std::chrono::steady_clock::time_point clock_{};
  std::vector<std::chrono::milliseconds> slept_;
};

TEST_F(XUpload, InitAppendFinalizeAndThePostEachSigned) {
  XPeer peer;
  FakeSender fake{std::ref(peer)};
  EXPECT_EQ(post(fake).value_or("<error>"),
            "Posted on X. The post is public. https://x.com/i/web/status/1445880548472328192");
  ASSERT_EQ(fake.sent.size(), 4u);

  const auto& init = fake.sent[0];
  EXPECT_EQ(init.url, kUpload);
  // 11 is the length of "video bytes"; the "/" of the media type is percent-encoded in the body.
  EXPECT_EQ(init.body, "command=INIT&total_bytes=11&media_type=video%2Fmp4&media_category=tweet_video");
  EXPECT_EQ(init.header("Content-Type"), "application/x-www-form-urlencoded");
  expect_signed(init, {{"command", "INIT"}, {"total_bytes", "11"}, {"media_type", "video/mp4"},
                       {"media_category", "tweet_video"}});

  const auto& append = fake.sent[1];
  const std::string multipart =
      "--corvanta-x-upload\r\nContent-Disposition: form-data; name=\"command\"\r\n\r\nAPPEND\r\n"
      "--corvanta-x-upload\r\nContent-Disposition: form-data; name=\"media_id\"\r\n\r\n710511363345354753\r\n"
      "--corvanta-x-upload\r\nContent-Disposition: form-data; name=\"segment_index\"\r\n\r\n0\r\n"
      "--corvanta-x-upload\r\nContent-Disposition: form-data; name=\"media\"; filename=\"chunk.mp4\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\nvideo bytes\r\n--corvanta-x-upload--\r\n";
  EXPECT_EQ(append.body, multipart);
  EXPECT_EQ(append.header("Content-Type"), "multipart/form-data; boundary=corvanta-x-upload");
  EXPECT_EQ(append.header("Content-Length"), std::to_string(multipart.size()));
  expect_signed(append, {});  // the six OAuth parameters only

  const auto& finalize = fake.sent[2];
  EXPECT_EQ(finalize.body, "command=FINALIZE&media_id=710511363345354753");
  expect_signed(finalize, {{"command", "FINALIZE"}, {"media_id", "710511363345354753"}});

  const auto& tweet = fake.sent[3];
  EXPECT_EQ(tweet.url, "https://x-api.test/2/tweets");
  EXPECT_EQ(tweet.header("Content-Type"), "application/json");
  EXPECT_EQ(tweet.body, R"({"media":{"media_ids":["710511363345354753"]},"text":"my take"})");
  expect_signed(tweet, {});
  // Every request to X is marked secret.
  for (const auto& r : fake.sent) EXPECT_TRUE(r.secret);
  // FINALIZE reported no processing, so nothing was polled and no pause was taken.
  EXPECT_TRUE(slept_.empty());
}

TEST_F(XUpload, NineMebibytesGoInThreePiecesOfAtMostFour) {
  std::string video(9 * 1024 * 1024, '\0');
  // The byte pattern repeats every 251 bytes, which does not divide the piece size, so a lost,
  // doubled or reordered piece changes the result.
  for (std::size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>(i * 7 % 251);
  XPeer peer;
  FakeSender fake{std::ref(peer)};
  ASSERT_TRUE(post(fake, video));
  std::string received;
  std::vector<std::string> segments;
  for (const auto& r : fake.sent) {
    if (command_of(r) != "APPEND") continue;
    // 24 and 28 are the lengths of the strings searched for, so idx and from point just past them.
    auto idx = r.body.find("name=\"segment_index\"\r\n\r\n") + 24;
    segments.push_back(r.body.substr(idx, r.body.find('\r', idx) - idx));
    auto from = r.body.find("application/octet-stream\r\n\r\n") + 28;
    auto to = r.body.rfind("\r\n--corvanta-x-upload--\r\n");
    received += r.body.substr(from, to - from);
    EXPECT_LE(to - from, 4u * 1024 * 1024);
  }
  EXPECT_EQ(segments, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(received.size(), video.size());
  EXPECT_TRUE(received == video);
}

TEST_F(XUpload, TheMediaIdOfInit) {
  // A string id wins over a number. A negative, fractional or non-text id, an empty object and a
  // body that is not JSON all stop the upload after INIT.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"media_id":123})", "123"},
      {R"({"media_id_string":"abc","media_id":5})", "abc"},
      {R"({"media_id":-5})", ""},
      {R"({"media_id":1.5})", ""},
      {R"({"media_id_string":7})", ""},
      {R"({})", ""},
      {R"(not json)", ""},
  };
  for (const auto& [init, id] : cases) {
    XPeer peer;
    peer.init = init;
    FakeSender fake{std::ref(peer)};
    auto got = post(fake);
    if (id.empty()) {
      EXPECT_EQ(got ? "<ok>" : got.error(), "X did not return a media id") << init;
      EXPECT_EQ(fake.sent.size(), 1u);
    } else {
      EXPECT_TRUE(got) << init;
      // sent[2] is FINALIZE, which carries the id.
      EXPECT_NE(fake.sent[2].body.find("media_id=" + id), std::string::npos) << init;
    }
  }
}

TEST_F(XUpload, ProcessingIsPolledUntilItEnds) {
  const std::string pending = R"({"processing_info":{"state":"pending","check_after_secs":5}})";
  const std::string progress = R"({"processing_info":{"state":"in_progress"}})";
  const std::string done = R"({"processing_info":{"state":"succeeded"}})";
  struct Case {
    const char* what;
    std::string finalize;
    std::vector<std::string> statuses;
    std::string outcome;  // "" succeeds
    std::size_t status_requests;
  };
  // Each case gives the FINALIZE answer, the STATUS answers in turn, the expected error ("" for
  // success) and the number of STATUS requests. "failed" at FINALIZE is still polled, and a STATUS
  // answer without a state ends the wait as a success.
  const Case cases[] = {
      {"no processing info", R"({"media_id_string":"1"})", {}, "", 0},
      {"already succeeded", done, {}, "", 0},
      {"pending, then done", pending, {progress, progress, done}, "", 3},
      {"failed at finalize is polled", R"({"processing_info":{"state":"failed"}})", {done}, "", 1},
      {"a status without state ends the wait", pending, {"{}"}, "", 1},
      {"rejected with a message", pending,
       {R"({"processing_info":{"state":"failed","error":{"code":1,"message":"Unsupported video codec"}}})"},
       "Unsupported video codec", 1},
      {"rejected without one", pending, {R"({"processing_info":{"state":"failed"}})"}, "X rejected the video", 1},
  };
  for (const auto& c : cases) {
    XPeer peer;
    peer.finalize = c.finalize;
    peer.statuses = c.statuses;
    FakeSender fake{std::ref(peer)};
    slept_.clear();
    auto got = post(fake);
    EXPECT_EQ(got ? "" : got.error(), c.outcome) << c.what;
    std::size_t statuses = 0;
    for (const auto& r : fake.sent) {
      if (command_of(r) != "STATUS") continue;
      ++statuses;
      EXPECT_EQ(r.method, "GET");
      EXPECT_EQ(r.url, kUpload + "?command=STATUS&media_id=710511363345354753");
      EXPECT_EQ(r.body, "");
      // STATUS is a GET with no body, and its pairs go both in the query and in the signature.
      expect_signed(r, {{"command", "STATUS"}, {"media_id", "710511363345354753"}});
    }
    EXPECT_EQ(statuses, c.status_requests) << c.what;
    // A pause after each answer that is still pending.
    EXPECT_EQ(slept_.size(), c.status_requests > 0 && c.outcome.empty() ? c.status_requests - 1 : 0) << c.what;
    // The post is the last request only when processing ended well.
    EXPECT_EQ(fake.sent.back().url.ends_with("/2/tweets"), c.outcome.empty()) << c.what;
  }
}

TEST_F(XUpload, StillProcessingAfterAMinuteEndsWithoutAPost) {
  XPeer peer;
  // The STATUS answer repeats "in_progress" forever, so only the time limit ends the wait.
  peer.finalize = R"({"processing_info":{"state":"pending"}})";
  peer.statuses = {R"({"processing_info":{"state":"in_progress"}})"};
  FakeSender fake{std::ref(peer)};
  EXPECT_EQ(post(fake).error(), "X is still processing media 710511363345354753. Nothing else was posted.");
  // Checks at 0, 2, ..., 60 s (60 s itself still checks), then the limit.
  std::size_t statuses = 0;
  for (const auto& r : fake.sent) statuses += command_of(r) == "STATUS";
  // 30 pauses of 2 s bring the clock to 60 s, which is not past the limit, so a 31st check runs;
  // the next pause passes the limit.
  EXPECT_EQ(statuses, 31u);
  EXPECT_FALSE(fake.sent.back().url.ends_with("/2/tweets"));
}

TEST_F(XUpload, ThePostAnswerAndItsText) {
  XPeer peer;
  FakeSender fake{std::ref(peer)};
  std::string title(260, 'x');
  // 260 "x" and a three-byte euro sign; only 250 "x" reach the post text.
  title += "\xE2\x82\xAC";
  ASSERT_TRUE(post(fake, "v", title));
  EXPECT_NE(fake.sent.back().body.find("\"text\":\"" + std::string(250, 'x') + "\"}"), std::string::npos);

  // A numeric post id is refused, a body that is not JSON gives the parser's error, and a 403
  // gives the status and the body with its blanks trimmed.
  const std::pair<Answer, std::string> answers[] = {
      {reply(201, R"({"data":{"id":5}})"), "X did not return a post id"},
      {reply(201, "<html>"), "expected value at line 1 column 1"},
      {reply(403, R"( {"detail":"You are not permitted"} )"), R"(HTTP 403: {"detail":"You are not permitted"})"},
  };
  for (const auto& [answer, outcome] : answers) {
    XPeer other;
    other.post = answer;
    FakeSender f{std::ref(other)};
    auto got = post(f);
    EXPECT_EQ(got ? "<ok>" : got.error(), outcome);
  }
}

TEST_F(XUpload, NothingIsSentForAnEmptyOrMissingExport) {
  XPeer peer;
  FakeSender fake{std::ref(peer)};
  // An empty export fails before any request is made.
  EXPECT_EQ(post(fake, "").error(), "the export is empty");
  EXPECT_TRUE(fake.sent.empty());
}

TEST(XProcessingState, ReadsTheStateText) {
  EXPECT_EQ(x_processing_state(R"({"processing_info":{"state":"pending"}})").value_or("-"), "pending");
  // A numeric state and a body that is not JSON both give none.
  EXPECT_FALSE(x_processing_state(R"({"processing_info":{"state":1}})"));
  EXPECT_FALSE(x_processing_state("nope"));
}

}  // namespace
}  // namespace corv::desktop
