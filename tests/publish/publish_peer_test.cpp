// YouTube, X and the share service over real https on 127.0.0.1: the
// publishing peer of tests/peers checks X's OAuth signature on every request
// and logs what it received, so each test asserts the exact requests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "corv/net/digest.hpp"
#include "corv/net/http_client.hpp"
#include "corv/media/media_probe.hpp"
#include "corv/publish/publish_credentials.hpp"
#include "corv/publish/publish_take.hpp"
#include "corv/publish/share_session.hpp"
#include "corv/publish/sharing.hpp"
#include "corv/publish/x_upload.hpp"
#include "corv/publish/youtube_upload.hpp"
#include "corv/session/app_session.hpp"
#include "corv/publish/sign_in.hpp"
#include "corv/ipc/task_runtime.hpp"
#include "corv/test_support/scoped_env.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "../support/publish_peer.hpp"

namespace corv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string sha256_hex(const std::string& bytes) { return desktop::hex_lower(desktop::sha256(bytes)); }

// The body of a logged request when it was text.
std::string body_of(const json::Value& request) {
  const std::string* text = request["body"].as_string();
  return text ? *text : "<not text: " + json::to_compact(request["body"]) + ">";
}

class PublishPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_.emplace("corv-publish");
    folder_ = temp_->path();
    make_test_certificate(folder_);
    // Read where a session is built from the environment, as at start-up.
    ca_file_.emplace("CORVANTA_CA_FILE", (folder_ / "cert.pem").string());
  }
  static void TearDownTestSuite() {
    ca_file_.reset();
    temp_.reset();
  }
  void SetUp() override {
    home_ = folder_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(home_ / ".corvanta");
  }

  // The HTTP client trusting the peer's certificate.
  static desktop::http::Sender trusted() { return desktop::http::sender({.ca_file = (folder_ / "cert.pem").string()}); }

  desktop::PublishServices services(const PublishPeer& peer) const {
    return {.send = trusted(),
            .addresses = {.google_oauth = peer.base(),
                          .youtube_upload = peer.base(),
                          .x_upload = peer.base(),
                          .x_api = peer.base(),
                          .share = peer.base()},
            .now = [] { return std::chrono::steady_clock::now(); },
            .sleep = [](std::chrono::milliseconds) {}};
  }

  static inline std::optional<test_support::TempFolder> temp_;
  static inline std::optional<test_support::ScopedEnv> ca_file_;
  static inline fs::path folder_;
  fs::path home_;
};

// A take of one second made by ffmpeg from its test sources.
void make_lavfi_take(const fs::path& take) {
  auto made = process::run({.program = "ffmpeg",
                            .args = {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=25",
                                     "-f", "lavfi", "-i", "sine=frequency=440", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                                     "yuv420p", "-c:a", "aac", "-shortest", "-y", take.string()},
                            .timeout = std::chrono::seconds(60)});
  ASSERT_TRUE(made && made->success()) << (made ? made->err : made.error());
}

TEST_F(PublishPeerTest, YouTubeRefreshResumableStartAndTheWholeFile) {
  auto peer = PublishPeer::start(folder_);
  ASSERT_TRUE(peer);
  std::string video = "not really a video, but ten and more bytes";
  std::ofstream(home_ / "export.mp4") << video;
  auto done = desktop::upload_to_youtube(services(*peer), "yt-client-id", "yt-client-secret", "yt-refresh-token",
                                         home_ / "export.mp4", "A take");
  EXPECT_EQ(done.value_or(done.error()), "Uploaded to YouTube as a private video. https://youtu.be/dQw4w9WgXcQ");

  auto got = peer->requests();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(json::to_compact(got[0]),
            R"({"body":"client_id=yt-client-id&client_secret=yt-client-secret&refresh_token=yt-refresh-token&grant_type=refresh_token",)"
            R"("headers":[["Content-Type","application/x-www-form-urlencoded"],["Content-Length","109"]],"method":"POST","url":"/token"})");
  EXPECT_EQ(*got[1]["url"].as_string(), "/upload/youtube/v3/videos?uploadType=resumable&part=snippet,status");
  EXPECT_EQ(header_lines(got[1]),
            (std::vector<std::string>{"Authorization: Bearer ya29.peer-access-token",
                                      "Content-Type: application/json; charset=UTF-8", "X-Upload-Content-Length: 42",
                                      "X-Upload-Content-Type: video/mp4", "Content-Length: 106"}));
  EXPECT_EQ(body_of(got[1]),
            R"({"snippet":{"description":"Uploaded from Corvanta","title":"A take"},"status":{"privacyStatus":"private"}})");
  EXPECT_EQ(fmt::format("{} {}", *got[2]["method"].as_string(), *got[2]["url"].as_string()),
            "PUT /upload/session-1?upload_id=xa298sd_f");
  EXPECT_EQ(header_lines(got[2]),
            (std::vector<std::string>{"Authorization: Bearer ya29.peer-access-token", "Content-Type: video/mp4",
                                      "Content-Length: 42", "Content-Range: bytes 0-41/42"}));
  EXPECT_EQ(json::to_compact(got[2]["body"]), fmt::format(R"({{"sha256":"{}","size":42}})", sha256_hex(video)));
}

TEST_F(PublishPeerTest, YouTubeFailuresAsThePeerGivesThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"token400", R"(HTTP 400: {"error":"invalid_grant","error_description":"Bad Request"})"},
      {"locationHttp", "YouTube did not return an upload URL"},
      {"idNotJson", "YouTube upload did not return a video id: <html>not json</html>"},
  };
  std::ofstream(home_ / "export.mp4") << "bytes";
  for (const auto& [fail, sentence] : cases) {
    auto peer = PublishPeer::start(folder_, fail);
    ASSERT_TRUE(peer);
    auto done = desktop::upload_to_youtube(services(*peer), "yt-client-id", "yt-client-secret", "yt-refresh-token",
                                           home_ / "export.mp4", "t");
    EXPECT_EQ(done ? "<ok>" : done.error(), sentence) << fail;
  }
}

TEST_F(PublishPeerTest, XChunkedUploadProcessingAndThePostAllSigned) {
  auto peer = PublishPeer::start(folder_, "xProcessing");
  ASSERT_TRUE(peer);
  std::string video(5 * 1024 * 1024 + 17, 'v');
  std::ofstream(home_ / "export.mp4", std::ios::binary) << video;
  auto done = desktop::post_video_to_x(services(*peer),
                                       {"x-api-key", "x-api-secret", "x-access-token", "x-access-token-secret"},
                                       home_ / "export.mp4", "my first take");
  EXPECT_EQ(done.value_or(done.error()),
            "Posted on X. The post is public. https://x.com/i/web/status/1445880548472328192");

  auto got = peer->requests();
  EXPECT_EQ(peer->lines(),
            (std::vector<std::string>{"POST /1.1/media/upload.json", "POST /1.1/media/upload.json",
                                      "POST /1.1/media/upload.json", "POST /1.1/media/upload.json",
                                      "GET /1.1/media/upload.json?command=STATUS&media_id=710511363345354753",
                                      "GET /1.1/media/upload.json?command=STATUS&media_id=710511363345354753",
                                      "POST /2/tweets"}));
  for (const auto& r : got) EXPECT_EQ(header_lines(r).front(), "Authorization: OAuth <valid>") << json::to_compact(r);
  EXPECT_EQ(body_of(got[0]),
            "command=INIT&total_bytes=5242897&media_type=video%2Fmp4&media_category=tweet_video");
  const std::string first(4 * 1024 * 1024, 'v');
  const std::string rest(1024 * 1024 + 17, 'v');
  EXPECT_EQ(json::to_compact(got[1]["body"]),
            fmt::format(R"({{"fields":{{"command":"APPEND","media_id":"710511363345354753","segment_index":"0"}},)"
                        R"("media":{{"sha256":"{}","size":4194304}}}})",
                        sha256_hex(first)));
  EXPECT_EQ(json::to_compact(got[2]["body"]),
            fmt::format(R"({{"fields":{{"command":"APPEND","media_id":"710511363345354753","segment_index":"1"}},)"
                        R"("media":{{"sha256":"{}","size":1048593}}}})",
                        sha256_hex(rest)));
  EXPECT_EQ(header_lines(got[1])[1], "Content-Type: multipart/form-data; boundary=corvanta-x-upload");
  EXPECT_EQ(body_of(got[3]), "command=FINALIZE&media_id=710511363345354753");
  EXPECT_EQ(body_of(got[6]), R"({"media":{"media_ids":["710511363345354753"]},"text":"my first take"})");
}

TEST_F(PublishPeerTest, XRefusesAWrongSignatureAndRejectsAVideo) {
  std::ofstream(home_ / "export.mp4") << "v";
  auto peer = PublishPeer::start(folder_);
  ASSERT_TRUE(peer);
  auto wrong = desktop::post_video_to_x(services(*peer), {"x-api-key", "not-the-secret", "x-access-token", "x-access-token-secret"},
                                        home_ / "export.mp4", "t");
  EXPECT_EQ(wrong ? "<ok>" : wrong.error(), R"(HTTP 401: {"errors":[{"message":"Could not authenticate you"}]})");
  EXPECT_EQ(header_lines(peer->requests().at(0)).front(), "Authorization: OAuth <invalid>");

  auto failing = PublishPeer::start(folder_, "xStatusFailed");
  ASSERT_TRUE(failing);
  auto rejected = desktop::post_video_to_x(services(*failing),
                                           {"x-api-key", "x-api-secret", "x-access-token", "x-access-token-secret"},
                                           home_ / "export.mp4", "t");
  EXPECT_EQ(rejected ? "<ok>" : rejected.error(), "Unsupported video codec");
  EXPECT_EQ(failing->lines().back().substr(0, 3), "GET");
}

TEST_F(PublishPeerTest, PublishingALavfiTakeExportsBesideItThenUploads) {
  auto peer = PublishPeer::start(folder_);
  ASSERT_TRUE(peer);
  fs::create_directories(home_ / "takes");
  make_lavfi_take(home_ / "takes" / "demo-take.mp4");
  ASSERT_TRUE(desktop::save_stored_credentials(desktop::publish_credentials_path(home_ / ".corvanta"),
                                               {"yt-client-id", "yt-client-secret", "yt-refresh-token", "", "", "", ""}));
  auto outcome = desktop::publish_take(services(*peer), desktop::studio_take_export("ffmpeg"), home_ / ".corvanta",
                                       (home_ / "takes" / "demo-take.mp4").string(), "YouTube", {{"c1", 200, 700}});
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(json::to_compact(*outcome),
            R"({"destination":"youtube","state":"posted","detail":"Uploaded to YouTube as a private video. https://youtu.be/dQw4w9WgXcQ"})");

  auto exported = read_file(home_ / "takes" / "demo-take-export.mp4");
  ASSERT_TRUE(exported);
  auto got = peer->requests();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_NE(body_of(got[1]).find(R"("title":"demo take")"), std::string::npos);
  EXPECT_EQ(json::to_compact(got[2]["body"]),
            fmt::format(R"({{"sha256":"{}","size":{}}})", sha256_hex(*exported), exported->size()));
  // The export holds the half second that was chosen.
  auto length = desktop::probe_media_duration(home_ / "takes" / "demo-take-export.mp4", "ffmpeg");
  ASSERT_TRUE(length);
  EXPECT_NEAR(static_cast<double>(*length), 500.0, 120.0);
}

TEST_F(PublishPeerTest, ShareFlowWithExchangeAndItsCleanUps) {
  std::ofstream(home_ / "take.mp4") << "take bytes";
  const auto data = home_ / ".corvanta";
  {
    auto peer = PublishPeer::start(folder_);
    ASSERT_TRUE(peer);
    // The peer's certificate is trusted through the client's setup alone.
    auto untrusted = desktop::http::send({.method = "GET", .url = peer->base() + "/"}, {});
    ASSERT_FALSE(untrusted);
    EXPECT_FALSE(untrusted.error().response) << untrusted.error().description;
    auto link = desktop::share_take(trusted(), data, home_ / "take.mp4", peer->base() + "/",
                                    "desktop-token-1", "friend@example.com");
    EXPECT_EQ(link.value_or(link.error()), "https://share.example/s/abc");
    EXPECT_EQ(peer->lines(), (std::vector<std::string>{"POST /api/auth/desktop-exchange", "POST /api/upload",
                                                       "PUT /bucket/object-1?X-Sig=abc", "POST /api/videos",
                                                       "POST /api/share"}));
    auto got = peer->requests();
    EXPECT_EQ(header_lines(got[0]),
              (std::vector<std::string>{"Content-Type: application/json", "Content-Length: 27"}));
    EXPECT_EQ(body_of(got[0]), R"({"token":"desktop-token-1"})");
    const std::string cookie = "Cookie: __Secure-better-auth.session_token=session-token-1";
    EXPECT_EQ(header_lines(got[1]), (std::vector<std::string>{"Content-Type: application/json", cookie,
                                                              "Content-Length: 59"}));
    EXPECT_EQ(body_of(got[1]), R"({"contentType":"video/mp4","filename":"take.mp4","size":10})");
    EXPECT_EQ(header_lines(got[2]), (std::vector<std::string>{"Content-Type: video/mp4", "Content-Length: 10"}));
    EXPECT_EQ(body_of(got[3]), R"({"duration":0,"title":"Corvanta","url":"https://cdn.example/object-1"})");
    EXPECT_EQ(body_of(got[4]), R"({"email":"friend@example.com","videoId":"vid 7/x"})");
  }
  {
    auto peer = PublishPeer::start(folder_, "transfer403");
    ASSERT_TRUE(peer);
    auto link = desktop::share_take(trusted(), data, home_ / "take.mp4", peer->base(), "desktop-token-1",
                                    "friend@example.com");
    EXPECT_EQ(link ? "<ok>" : link.error(), "http 403: <Error>AccessDenied</Error>");
    // (Another peer, another base: a session of its own.) The abort names the upload.
    EXPECT_EQ(peer->lines(), (std::vector<std::string>{"POST /api/auth/desktop-exchange", "POST /api/upload",
                                                       "PUT /bucket/object-1?X-Sig=abc", "POST /api/upload/abort"}));
    EXPECT_EQ(json::to_compact(peer->requests().back()["body"]), R"("{\"key\":\"object-1\"}")");
  }
  {
    auto peer = PublishPeer::start(folder_, "share500");
    ASSERT_TRUE(peer);
    auto link = desktop::share_take(trusted(), data, home_ / "take.mp4", peer->base(), "desktop-token-1",
                                    "friend@example.com");
    EXPECT_EQ(link ? "<ok>" : link.error(), "http 500: mail is down");
    EXPECT_EQ(peer->lines().back(), "DELETE /api/videos/vid%207%2Fx");
    EXPECT_EQ(header_lines(peer->requests().back()),
              (std::vector<std::string>{"Cookie: __Secure-better-auth.session_token=session-token-1"}));
  }
  {
    auto peer = PublishPeer::start(folder_);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(desktop::save_share_session(data, peer->base(), "desktop-token-1", "stale-session"));
    auto link = desktop::share_take(trusted(), data, home_ / "take.mp4", peer->base(), "desktop-token-1",
                                    "friend@example.com");
    EXPECT_EQ(link ? "<ok>" : link.error(), "The saved login expired. Sign in again before sharing.");
  }
}

// An application handle that keeps the events it was asked to send.
class RecordingApp : public shell::AppHandle {
 public:
  [[nodiscard]] bool has_window(std::string_view) const override { return true; }
  bool emit(std::string_view event, const json::Value& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event) + " " + json::to_compact(payload));
    changed_.notify_all();
    return true;
  }
  bool emit_to(std::string_view, std::string_view event, const json::Value& payload) override {
    return emit(event, payload);
  }
  void request_exit(int) override {}
  [[nodiscard]] std::string version() const override { return "0"; }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

TEST_F(PublishPeerTest, TheSignInCallbackIsExchangedAndOnlyAStoredSignInIsAnnounced) {
  auto peer = PublishPeer::start(folder_);
  ASSERT_TRUE(peer);
  // A stand-in browser opener that notes the page it was asked to open.
  fs::create_directories(home_ / "bin");
  std::ofstream(home_ / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << (home_ / "opened").string()
                                            << "\"\n";
  fs::permissions(home_ / "bin" / "xdg-open", fs::perms::owner_all);
  test_support::ScopedEnv path("PATH", (home_ / "bin").string() + ":" + std::getenv("PATH"));

  RecordingApp app;
  {
    shell::TaskRuntime tasks(1, 2);
    shell::AppSession session(desktop::AppPaths::under(home_), desktop::StudioState{}, home_, std::nullopt,
                              desktop::ServiceAddresses{.share = peer->base()});
    shell::CommandContext context{session, app, tasks};

    auto opened_state = [&]() -> std::string {
      for (int i = 0; i < 200; ++i) {
        auto text = read_file(home_ / "opened").value_or("");
        auto at = text.rfind("state=");
        if (at != std::string::npos && text.ends_with('\n')) return text.substr(at + 6, 32);
        std::this_thread::sleep_for(20ms);
      }
      return "";
    };
    ASSERT_TRUE(shell::begin_desktop_auth(session, std::nullopt));
    std::string state = opened_state();
    ASSERT_EQ(state.size(), 32u);
    EXPECT_EQ(read_file(home_ / "opened").value_or(""), peer->base() + "/auth/desktop-login?state=" + state + "\n");

    // A wrong state, then the right one twice: one sign-in.
    auto link = [&](std::string_view s) { return "brightquarry://auth?token=desktop-token-1&state=" + std::string(s); };
    shell::on_auth_deep_link(context, json::Value(json::Value::Array{json::Value(link("nope"))}));
    shell::on_auth_deep_link(context, json::Value(json::Value::Array{json::Value(link(state)), json::Value(link(state))}));
    tasks.join();
  }
  EXPECT_EQ(app.events(), std::vector<std::string>{R"(desktop-auth "desktop-token-1")"});
  EXPECT_EQ(peer->lines(), std::vector<std::string>{"POST /api/auth/desktop-exchange"});
  EXPECT_EQ(read_file(home_ / ".corvanta" / "share-session.json").value_or(""),
            fmt::format(R"({{"base":"{}","desktop_token":"desktop-token-1","token":"session-token-1"}})", peer->base()));

  // A failed exchange is dropped like a bad link: no event, the session stays.
  RecordingApp quiet;
  {
    shell::TaskRuntime tasks(1, 2);
    shell::AppSession session(desktop::AppPaths::under(home_), desktop::StudioState{}, home_, std::nullopt,
                              desktop::ServiceAddresses{.share = peer->base()});
    shell::CommandContext context{session, quiet, tasks};
    ASSERT_TRUE(shell::begin_desktop_auth(session, peer->base()));
    session.sign_in.with([](shell::PendingSignIn& p) { p.state = "0123456789abcdef0123456789abcdef"; });
    shell::on_auth_deep_link(context, json::Value(json::Value::Array{
                                          json::Value("brightquarry://auth?token=unknown&state=0123456789abcdef0123456789abcdef")}));
    tasks.join();
  }
  EXPECT_TRUE(quiet.events().empty());
  EXPECT_EQ(peer->lines().back(), "POST /api/auth/desktop-exchange");
  EXPECT_NE(read_file(home_ / ".corvanta" / "share-session.json").value_or("").find("session-token-1"),
            std::string::npos);
}

}  // namespace
}  // namespace corv::testing
