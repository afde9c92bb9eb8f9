// The publishing, credential, share and sign-in commands through the real
// program (`corvanta invoke`), with the share service played by the
// publishing peer of tests/peers and stand-in programs on PATH that note
// their arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>
#include <thread>

#include "corv/base/fs.hpp"
#include "../support/publish_peer.hpp"
#include "../support/studio_cli.hpp"

namespace corv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777u) : 0u;
}

class PublishCli : public StudioCli {
 protected:
  void SetUp() override {
    StudioCli::SetUp();
    fs::create_directories(home_ / "bin");
    // The stand-ins write their name and each argument on a line of the log.
    for (const char* name : {"xdg-open", "ffmpeg", "ffprobe", "curl"})
      write_program(name, fmt::format("printf '{} %s\\n' \"$@\" >> \"{}\"", name, (home_ / "arguments.log").string()));
  }

  void write_program(const std::string& name, const std::string& body) {
    fs::path path = home_ / "bin" / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }

  // Every variable that could lead a test astray is blanked, the stand-ins
  // come first on PATH, and the log says everything it has.
  Env env(const Env& extra = {}) const {
    const char* path = std::getenv("PATH");
    Env e{{"PATH", (home_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
          {"FFMPEG_PATH", (home_ / "bin" / "ffmpeg").string()},
          {"SPDLOG_LEVEL", "trace"}};
    for (const char* v : {"CORVANTA_YOUTUBE_CLIENT_ID", "CORVANTA_YOUTUBE_CLIENT_SECRET", "CORVANTA_YOUTUBE_REFRESH_TOKEN",
                          "CORVANTA_X_API_KEY", "CORVANTA_X_API_SECRET", "CORVANTA_X_ACCESS_TOKEN",
                          "CORVANTA_X_ACCESS_TOKEN_SECRET", "CORVANTA_GOOGLE_OAUTH_BASE", "CORVANTA_YOUTUBE_UPLOAD_BASE",
                          "CORVANTA_X_UPLOAD_BASE", "CORVANTA_X_API_BASE", "CORVANTA_SHARE_BASE"})
      e.emplace_back(v, "");
    for (const auto& kv : extra) e.push_back(kv);
    return e;
  }

  // One command; its standard error is kept for the secrets test.
  Answer run(std::string_view command, std::string args, const Env& extra = {}) {
    Env e{{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}, {"CORVANTA_CA_FILE", ""}};
    for (const auto& kv : env(extra)) {
      std::erase_if(e, [&](const auto& p) { return p.first == kv.first; });
      e.push_back(kv);
    }
    auto r = process::run({.program = CORVANTA_BIN,
                           .args = {"invoke", std::string(command), std::move(args)},
                           .timeout = std::chrono::seconds(60),
                           .env = std::move(e)});
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    if (!r) return {};
    logs_ += r->err;
    answers_ += r->out;
    std::string out = r->out;
    if (out.ends_with('\n')) out.pop_back();
    return {r->exit_code, std::move(out)};
  }

  std::string arguments() const { return read_file(home_ / "arguments.log").value_or(""); }
  fs::path credentials() const { return home_ / ".corvanta" / "publish-credentials.json"; }

  std::string logs_;
  std::string answers_;
};

TEST_F(PublishCli, CredentialsAreStoredMergedAndClearedButNeverShown) {
  EXPECT_EQ(run("publish_credential_status", "{}").out, R"({"youtube":false,"x":false})");
  EXPECT_FALSE(fs::exists(home_ / ".corvanta" / "publish-credentials.json"));

  auto r = run("save_publish_credentials",
               R"({"credentials":{"youtubeClientId":" id-1 ","xApiKey":"key","theme":[1],"youtubeRefreshToken":"  "}})");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, R"({"youtube":false,"x":false})");
  EXPECT_EQ(read_file(credentials()).value_or(""),
            "{\n  \"youtubeClientId\": \"id-1\",\n  \"youtubeClientSecret\": \"\",\n  \"youtubeRefreshToken\": \"\",\n"
            "  \"xApiKey\": \"key\",\n  \"xApiSecret\": \"\",\n  \"xAccessToken\": \"\",\n  \"xAccessTokenSecret\": \"\"\n}");
  EXPECT_EQ(mode_of(credentials()), 0600u);

  EXPECT_EQ(run("save_publish_credentials", R"({"credentials":["", "secret-2", "refresh-3"]})").out,
            R"({"youtube":true,"x":false})");
  EXPECT_EQ(run("publish_credential_status", "{}").out, R"({"youtube":true,"x":false})");
  EXPECT_EQ(run("clear_publish_credential", R"({"field":" youtube_client_secret "})").out,
            R"({"youtube":false,"x":false})");
  r = run("clear_publish_credential", R"({"field":"YouTube"})");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, R"("unknown credential YouTube")");

  r = run("save_publish_credentials", R"({"credentials":{"xApiKey":5}})");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            R"("invalid args `credentials` for command `save_publish_credentials`: invalid type: integer `5`, expected a string")");
  EXPECT_EQ(run("save_publish_credentials", "{}").out,
            R"("invalid args `credentials` for command `save_publish_credentials`: command save_publish_credentials missing required key credentials")");
}

TEST_F(PublishCli, BlankAndDamagedFilesAreNeverReplaced) {
  fs::create_directories(home_ / ".corvanta");
  const std::pair<std::string, std::string> files[] = {
      {" \n\t ", R"("publish-credentials.json is empty and was not replaced")"},
      {R"({"xApiKey": null})", R"("publish-credentials.json is damaged and was not replaced: invalid type: null, expected a string at line 1 column 16")"},
  };
  for (const auto& [content, answer] : files) {
    std::ofstream(credentials()) << content;
    for (const auto& [command, args] : std::vector<std::pair<std::string, std::string>>{
             {"publish_credential_status", "{}"},
             {"save_publish_credentials", R"({"credentials":{"xApiKey":"new"}})"},
             {"clear_publish_credential", R"({"field":"x"})"},
             {"publish_take", R"({"path":"/nothing.mov","destination":"x","clips":[]})"}}) {
      auto r = run(command, args, {{"CORVANTA_X_API_KEY", "k"}, {"CORVANTA_X_API_SECRET", "s"},
                                   {"CORVANTA_X_ACCESS_TOKEN", "t"}, {"CORVANTA_X_ACCESS_TOKEN_SECRET", "u"}});
      EXPECT_EQ(r.code, 1) << command;
      EXPECT_EQ(r.out, answer) << command;
    }
    EXPECT_EQ(read_file(credentials()).value_or(""), content);
  }
}

TEST_F(PublishCli, PublishTakeAnswersBlockedOrChecksTheTake) {
  auto r = run("publish_take", R"({"path":"/no/such.mov","destination":" x ","clips":[]})");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            R"({"destination":"x","state":"blocked","detail":"Direct X upload is blocked. Set CORVANTA_X_API_KEY, )"
            R"(CORVANTA_X_API_SECRET, CORVANTA_X_ACCESS_TOKEN, CORVANTA_X_ACCESS_TOKEN_SECRET on this computer. Nothing was posted."})");
  EXPECT_EQ(run("publish_take", R"({"path":"/no/such.mov","destination":"Vimeo","clips":[]})").out,
            R"("choose YouTube or X")");
  EXPECT_EQ(run("publish_take", R"({"path":"/no/such.mov","destination":"x"})").out,
            R"("invalid args `clips` for command `publish_take`: command publish_take missing required key clips")");

  const Env youtube{{"CORVANTA_YOUTUBE_CLIENT_ID", "id"}, {"CORVANTA_YOUTUBE_CLIENT_SECRET", "secret"},
                    {"CORVANTA_YOUTUBE_REFRESH_TOKEN", "refresh"}};
  std::ofstream(home_ / "take.mov") << "take";
  const std::string take = json_text((home_ / "take.mov").string());
  const std::pair<std::string, std::string> cases[] = {
      {R"({"path":"/no/such.mov","destination":"YouTube","clips":[]})", R"("that take is not on disk")"},
      {fmt::format(R"({{"path":{},"destination":"youtube","clips":[]}})", json_text(home_.string())),
       R"("that take is not on disk")"},
      {fmt::format(R"({{"path":{},"destination":"youtube","clips":[{{"id":" ","startMs":0,"endMs":5}}]}})", take),
       R"("a clip needs an id")"},
      {fmt::format(R"({{"path":{},"destination":"youtube","clips":[["a",9,3]]}})", take),
       R"("a clip has to end after it starts")"},
      {fmt::format(R"({{"path":{},"destination":"youtube","clips":[]}})", take),
       json_text("ffmpeg wrote nothing for " + (home_ / "take-export.mp4").string())},
  };
  for (const auto& [args, answer] : cases) EXPECT_EQ(run("publish_take", args, youtube).out, answer) << args;
  // A take of unknown length is published whole, as one clip of 1 ms.
  EXPECT_NE(arguments().find("ffmpeg -ss\nffmpeg 0.000\nffmpeg -to\nffmpeg 0.001\n"), std::string::npos)
      << arguments();
  // The real ffmpeg on a file that is no video: its last error line, and no
  // export left beside the take.
  Env real = youtube;
  real.emplace_back("FFMPEG_PATH", "/usr/bin/ffmpeg");
  auto failed = run("publish_take", fmt::format(R"({{"path":{},"destination":"youtube","clips":[]}})", take), real);
  EXPECT_NE(failed.out.find("Invalid data found when processing input"), std::string::npos) << failed.out;
  for (const auto& entry : fs::directory_iterator(home_))
    EXPECT_EQ(entry.path().filename().string().find("take-export"), std::string::npos) << entry.path();
}

TEST_F(PublishCli, ShareLastThroughTheShareService) {
  auto peer = PublishPeer::start(home_);
  ASSERT_TRUE(peer);
  const Env ca{{"CORVANTA_CA_FILE", peer->certificate().string()}};
  std::ofstream(home_ / "take.mp4") << "take bytes";
  const std::string take = json_text((home_ / "take.mp4").string());

  auto r = run("share_last",
               fmt::format(R"({{"baseUrl":{},"token":"desktop-token-1","email":" friend@example.com ","path":{}}})",
                           json_text(peer->base() + "/"), take),
               ca);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, R"("https://share.example/s/abc")");
  auto session = home_ / ".corvanta" / "share-session.json";
  EXPECT_EQ(read_file(session).value_or(""),
            fmt::format(R"({{"base":"{}","desktop_token":"desktop-token-1","token":"session-token-1"}})", peer->base()));
  EXPECT_EQ(mode_of(session), 0600u);

  // The stored session serves without a token; the newest take of the library.
  std::ofstream(home_ / ".corvanta" / "newest.webm") << "newest";
  std::ofstream(home_ / ".corvanta" / "newest.webm.json")
      << fmt::format(R"({{"path":{},"scene":"screen","created_unix_ms":5}})", json_text((home_ / ".corvanta" / "newest.webm").string()));
  r = run("share_last", fmt::format(R"({{"baseUrl":{},"token":null,"email":"friend@example.com"}})", json_text(peer->base())),
          ca);
  EXPECT_EQ(r.out, R"("https://share.example/s/abc")");
  auto got = peer->requests();
  EXPECT_EQ(json::to_compact(got.at(got.size() - 4)["body"]),
            R"("{\"contentType\":\"video/webm\",\"filename\":\"newest.webm\",\"size\":6}")");

  const std::pair<std::string, std::string> refused[] = {
      {R"({"baseUrl":"  ","token":"t","email":"a@b.c"})", R"("a Corvanta base URL is required")"},
      {R"({"baseUrl":"https://elsewhere.test","email":"a@b.c"})", R"("a desktop token is required")"},
      {fmt::format(R"({{"baseUrl":{},"email":"you@corvanta.invalid"}})", json_text(peer->base())),
       R"("Enter an email address. Corvanta will not send the share to a placeholder.")"},
      {fmt::format(R"({{"baseUrl":"http://192.0.2.1","token":"desktop-token-1","email":"a@b.c","path":{}}})", take),
       R"("transport: refused to send a secret over a connection that is not https")"},
  };
  for (const auto& [args, answer] : refused) EXPECT_EQ(run("share_last", args, ca).out, answer) << args;
  // Without the test's certificate, nothing is trusted.
  r = run("share_last", fmt::format(R"({{"baseUrl":{},"token":"another","email":"a@b.c","path":{}}})",
                                    json_text(peer->base()), take));
  EXPECT_TRUE(r.out.starts_with(R"("transport: SSL certificate problem)")) << r.out;
}

TEST_F(PublishCli, BeginDesktopAuthOpensTheSignInPage) {
  auto opened = [&](std::size_t lines) {
    for (int i = 0; i < 250; ++i) {
      auto log = arguments();
      if (static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')) >= lines) return log;
      std::this_thread::sleep_for(20ms);
    }
    return arguments();
  };
  auto r = run("begin_desktop_auth", "{}", {{"CORVANTA_SHARE_BASE", " https://share.test/ "}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "null");
  auto log = opened(1);
  EXPECT_TRUE(log.starts_with("xdg-open https://share.test/auth/desktop-login?state=")) << log;
  EXPECT_EQ(log.size(), std::string("xdg-open https://share.test/auth/desktop-login?state=").size() + 33) << log;

  EXPECT_EQ(run("begin_desktop_auth", R"({"baseUrl":" http://127.0.0.1:9/app// "})").out, "null");
  EXPECT_NE(opened(2).find("\nxdg-open http://127.0.0.1:9/app/auth/desktop-login?state="), std::string::npos);

  for (const char* base : {"http://share.example", "javascript:alert(1)", "https://", "-x"})
    EXPECT_EQ(run("begin_desktop_auth", fmt::format(R"({{"baseUrl":"{}"}})", base)).out,
              R"("The sign-in page needs an https address.")")
        << base;
  fs::remove(home_ / "bin" / "xdg-open");
  r = run("begin_desktop_auth", "{}", {{"PATH", (home_ / "bin").string()}});
  EXPECT_EQ(r.out, R"x("could not open the sign-in page: No such file or directory (os error 2)")x");
}

TEST_F(PublishCli, SecretsReachNoLogAnswerOrArgumentList) {
  auto peer = PublishPeer::start(home_);
  ASSERT_TRUE(peer);
  const Env env{{"CORVANTA_CA_FILE", peer->certificate().string()},
                {"CORVANTA_X_API_SECRET", "env-x-api-secret-7d1e"},
                {"CORVANTA_X_ACCESS_TOKEN_SECRET", "env-x-token-secret-90ab"}};
  const std::vector<std::string> secrets{"stored-yt-secret-41c2", "stored-yt-refresh-8e5f", "stored-x-key-02aa",
                                         "stored-x-token-6b3d",  "env-x-api-secret-7d1e",  "env-x-token-secret-90ab",
                                         "desktop-token-1",      "session-token-1"};
  std::ofstream(home_ / "take.mp4") << "take";
  const std::string take = json_text((home_ / "take.mp4").string());

  run("save_publish_credentials",
      R"({"credentials":{"youtubeClientId":"yt-id","youtubeClientSecret":"stored-yt-secret-41c2",)"
      R"("youtubeRefreshToken":"stored-yt-refresh-8e5f","xApiKey":"stored-x-key-02aa","xAccessToken":"stored-x-token-6b3d"}})",
      env);
  run("publish_credential_status", "{}", env);
  run("publish_take", fmt::format(R"({{"path":{},"destination":"x","clips":[]}})", take), env);
  run("publish_take", fmt::format(R"({{"path":{},"destination":"youtube","clips":[]}})", take), env);
  EXPECT_EQ(run("share_last",
                fmt::format(R"({{"baseUrl":{},"token":"desktop-token-1","email":"a@b.c","path":{}}})",
                            json_text(peer->base()), take),
                env)
                .code,
            0);
  run("share_last", fmt::format(R"({{"baseUrl":{},"email":"a@b.c","path":{}}})", json_text(peer->base()), take), env);
  run("begin_desktop_auth", fmt::format(R"({{"baseUrl":{}}})", json_text(peer->base())), env);
  run("clear_publish_credential", R"({"field":"x"})", env);
  std::this_thread::sleep_for(200ms);  // the opener runs on its own

  EXPECT_NE(arguments().find("xdg-open " + peer->base() + "/auth/desktop-login?state="), std::string::npos);
  for (const auto& secret : secrets) {
    EXPECT_EQ(logs_.find(secret), std::string::npos) << secret << " in the log:\n" << logs_;
    EXPECT_EQ(answers_.find(secret), std::string::npos) << secret << " in an answer:\n" << answers_;
    EXPECT_EQ(arguments().find(secret), std::string::npos) << secret << " in an argument list:\n" << arguments();
  }
}

}  // namespace
}  // namespace corv::testing
