// The update commands and the updater service end to end: `corvanta invoke`
// for the commands, and a copy of the program driven through `corvanta repl`
// for check, download and install against a local https feed, signed with a
// throw-away key.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "feed_peer.hpp"
#include "minisign_signer.hpp"
#include "studio_cli.hpp"

namespace corv::testing {
namespace {

namespace fs = std::filesystem;

// Each test runs the real program against its own fresh home, so preferences and stored checks
// start empty.
class UpdateCommands : public StudioCli {};

TEST_F(UpdateCommands, PreferencesKeepWhatAChangeLeavesOut) {
  // Before anything is stored, the prefs come back as these defaults and the stored status is JSON
  // null.
  EXPECT_EQ(invoke("update_prefs").out,
            R"({"autoCheck":true,"autoDownload":false,"autoInstall":false,"dismissedVersion":""})");
  EXPECT_EQ(invoke("update_status").out, "null");

  auto r = invoke("set_update_prefs",
                  R"({"autoCheck":false,"autoDownload":true,"autoInstall":true,"dismissedVersion":"1.3.0"})");
  EXPECT_EQ(r.out, R"({"autoCheck":false,"autoDownload":true,"autoInstall":true,"dismissedVersion":"1.3.0"})");
  // The two switches alone keep the stored install switch and dismissed version.
  r = invoke("set_update_prefs", R"({"autoCheck":true,"autoDownload":false,"autoInstall":null})");
  EXPECT_EQ(r.out, R"({"autoCheck":true,"autoDownload":false,"autoInstall":true,"dismissedVersion":"1.3.0"})");
  // A missing autoInstall keeps the stored true, while an empty dismissedVersion is taken as given
  // and clears 1.3.0.
  r = invoke("set_update_prefs", R"({"autoCheck":true,"autoDownload":false,"dismissedVersion":""})");
  EXPECT_EQ(r.out, R"({"autoCheck":true,"autoDownload":false,"autoInstall":true,"dismissedVersion":""})");
  // The prefs file holds exactly the JSON the command answered.
  EXPECT_EQ(read_file(home_ / ".corvanta/update-prefs.json").value_or(""), r.out);

  // A wrongly typed field fails with exit code 1 and a message naming the field and the command.
  r = invoke("set_update_prefs", R"({"autoCheck":"yes","autoDownload":false})");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.out.starts_with(R"("invalid args `autoCheck` for command `set_update_prefs`)")) << r.out;
}

TEST_F(UpdateCommands, TheFeedCheckIsStoredAndEveryStatusCarriesTheBuildStamp) {
  auto peer = FeedPeer::start(home_ / "feed", false);
  peer.routes(json::Value(json::Value::Object{
      {"/latest.json", answer(200, R"({"version":"v0.2.0","notes":"Better","platforms":{}})")}}));
  // Endpoints are separated by a blank; the first, on port 1, fails and the second answers, so
  // feedUrl is the peer's address.
  Env env{{"CORVANTA_UPDATE_ENDPOINTS", "http://127.0.0.1:1/x " + peer.url("/latest.json")}};
  auto r = invoke("update_feed", "{}", env);
  ASSERT_EQ(r.code, 0) << r.out;
  // Installed 0.1.17 is this build's version, latest drops the v of v0.2.0, an empty platforms
  // object leaves artifactUrl empty, checkedAt must have 13 digits, and the commit and buildDate
  // stamps are matched only by form: 12 hex digits and a yyyy-mm-dd date.
  std::regex form(
      R"(\{"installed":"0\.1\.17","latest":"0\.2\.0","notes":"Better","artifactUrl":"","feedUrl":"http://127\.0\.0\.1:\d+/latest\.json","status":"available","error":"","checkedAt":\d{13},"commit":"[0-9a-f]{12}","buildDate":"\d{4}-\d\d-\d\d"\})");
  EXPECT_TRUE(std::regex_match(r.out, form)) << r.out;
  // The stored check comes back as it was answered.
  EXPECT_EQ(invoke("update_status").out, r.out);

  // An unreachable feed is a status, never an error.
  r = invoke("update_feed", "{}", {{"CORVANTA_UPDATE_ENDPOINTS", "http://127.0.0.1:1/latest.json"}});
  // Exit code 0 even though no endpoint answered; the failure is carried in status and error.
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(R"("status":"unavailable","error":"http://127.0.0.1:1/latest.json: )"), std::string::npos)
      << r.out;
}

// A copy of the program, so that an install replaces the copy.
class Updater : public StudioCli {
 protected:
  // The program is copied into home/bin and run from there, so an install overwrites the copy and
  // not the build's binary; original_ keeps the copy's bytes to show that a refused update changed
  // nothing. The feed is served over https with its own certificate.
  void SetUp() override {
    StudioCli::SetUp();
    program_ = home_ / "bin" / "corvanta";
    fs::create_directories(program_.parent_path());
    fs::copy_file(CORVANTA_BIN, program_);
    original_ = read_file(program_).value_or("");
    feed_.emplace(FeedPeer::start(home_ / "feed", true));
  }
  void TearDown() override {
    // Stops the feed before the base fixture tears down.
    feed_.reset();
    StudioCli::TearDown();
  }

  // Publishes `artifact` as version 9.9.9, with `signature` over it.
  void publish(std::string_view artifact, const std::string& signature, std::string url = {},
               json::Value::Object more_routes = {}) {
    // The artifact bytes become the peer's update.bin file; the signature goes into the platform
    // entry base64-encoded.
    feed_->write("update.bin", artifact);
    if (url.empty()) url = feed_->url("/update.bin");
    json::Value platform = json::Value::Object{{"url", json::Value(url)}, {"signature", json::Value(to_base64(signature))}};
    json::Value doc = json::Value::Object{{"version", json::Value("v9.9.9")},
                                          {"notes", json::Value("All new")},
                                          {"pub_date", json::Value("2026-01-02T03:04:05Z")},
                                          {"platforms", json::Value::Object{{"linux-x86_64", platform}}}};
    // insert_or_assign makes /latest.json always this document, even if `more_routes` named that
    // path.
    more_routes.insert_or_assign("/latest.json", answer(200, json::to_compact(doc)));
    feed_->routes(json::Value(std::move(more_routes)));
  }

  // Runs the lines through the copy's repl; answers its output lines.
  std::vector<std::string> repl(const std::vector<std::string>& lines, const std::string& pubkey) {
    std::string input;
    for (const auto& l : lines) input += l + "\n";
    // CORVANTA_CA_FILE points at the peer's own certificate so the copy accepts its https; each
    // input line gets its answer as a line of output, with download events on lines of their own.
    process::Command cmd{.program = program_.string(),
                         .args = {"repl"},
                         .stdin_data = input,
                         .timeout = std::chrono::seconds(60),
                         .env = {{"CORVANTA_HOME", home_.string()},
                                 {"NO_COLOR", "1"},
                                 {"CORVANTA_CA_FILE", feed_->cert().string()},
                                 {"CORVANTA_UPDATE_ENDPOINTS", feed_->url("/latest.json")},
                                 {"CORVANTA_UPDATE_PUBKEY", pubkey}}};
    auto r = process::run(cmd);
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    std::vector<std::string> out;
    if (!r) return out;
    std::istringstream s(r->out);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
  }

  static const inline std::vector<std::string> kWholeRoad = {
      "plugin:updater|check {}",
      R"(plugin:updater|download {"rid":1,"onEvent":"channel://t"})",
      R"(plugin:updater|install {"updateRid":1,"bytesRid":2,"restartAfterInstall":false})",
  };

  MinisignPair key_ = MinisignPair::make();
  fs::path program_;
  std::string original_;
  std::optional<FeedPeer> feed_;
};

// 300004 bytes in all, 4 leading bytes then 300000 of filler, more than one 256 KiB progress step.
const std::string kArtifact = std::string("\x7f" "ELF") + std::string(300000, 'n');

TEST_F(Updater, ASignedNewerBuildReplacesTheProgramFile) {
  publish(kArtifact, key_.sign(kArtifact));
  auto out = repl(kWholeRoad, key_.public_setting());
  ASSERT_GE(out.size(), 6u) << ::testing::PrintToString(out);
  // The check answers 9.9.9 without the feed's v, the feed's notes as body and its pub_date as
  // date.
  EXPECT_EQ(out[0],
            R"({"ok":true,"value":{"body":"All new","currentVersion":"0.1.17","date":"2026-01-02T03:04:05Z","rid":1,"version":"9.9.9"}})");
  EXPECT_EQ(out[1], R"({"event":"channel://t","payload":{"data":{"contentLength":300004},"event":"Started"}})");
  // Progress comes in steps of at least 256 KiB, the rest with the last one.
  std::uint64_t received = 0;
  const std::size_t finished = out.size() - 3;
  for (std::size_t i = 2; i < finished; ++i) {
    auto event = json::parse(out[i]);
    ASSERT_TRUE(event) << out[i];
    EXPECT_EQ(*(*event)["payload"]["event"].as_string(), "Progress");
    auto chunk = (*event)["payload"]["data"]["chunkLength"].as_u64().value_or(0);
    // Only the last Progress may be shorter than 262144 bytes: for 300004 bytes, a chunk of 262144
    // then 37860, or one chunk of everything, both pass.
    if (i + 1 < finished) {
      EXPECT_GE(chunk, 262144u);
    }
    received += chunk;
  }
  EXPECT_EQ(received, kArtifact.size());
  EXPECT_EQ(out[finished], R"({"event":"channel://t","payload":{"event":"Finished"}})");
  EXPECT_EQ(out[finished + 1], R"({"ok":true,"value":2})");
  EXPECT_EQ(out[finished + 2], R"({"ok":true,"value":null})");
  EXPECT_EQ(read_file(program_).value_or(""), kArtifact);
  struct stat st {};
  ASSERT_EQ(::stat(program_.c_str(), &st), 0);
  // The replaced file ends with mode 0755.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// A blank pubkey setting stands for a build without a key. Plain http is refused for the download
// both when the feed names it and when the https address redirects to it.
TEST_F(Updater, NothingUnverifiedIsEverInstalled) {
  auto other = MinisignPair::make();
  const std::string plain = "http://127.0.0.1:1/update.bin";
  struct Case {
    const char* what;
    std::string signature;
    std::string url;  // empty: the feed's own https address
    std::string pubkey;
    std::string error;  // of the download; "PREFIX*" matches a beginning
  };
  const Case cases[] = {
      {"signed with another key", other.sign(kArtifact), "", key_.public_setting(),
       "the update signature was made with another key than this build's"},
      {"signed over other bytes", key_.sign("\x7f" "ELF something else"), "", key_.public_setting(),
       "the update signature does not match the downloaded file"},
      {"a build without a public key", key_.sign(kArtifact), "", " ",
       "this build has no update public key, so no update signature can be checked"},
      {"a download over http", key_.sign(kArtifact), plain, key_.public_setting(),
       "the update did not download: " + plain + ": *"},
      {"a redirect to http", key_.sign(kArtifact), feed_->url("/moved"), key_.public_setting(),
       "the update did not download: " + feed_->url("/moved") + ": *"},
  };
  for (const auto& c : cases) {
    // Each case republishes and starts a new repl process, so resource ids start again at 1; the
    // /moved redirect route is present in every case.
    publish(kArtifact, c.signature, c.url, {{"/moved", redirect(plain)}});
    auto out = repl(kWholeRoad, c.pubkey);
    ASSERT_GE(out.size(), 3u) << c.what << ::testing::PrintToString(out);
    // The download's answer is the second-to-last line and the install's the last; the install
    // finds no resource 2 because the failed download never registered its bytes, and the program
    // copy stays byte for byte as it was.
    auto download = json::parse(out[out.size() - 2]);
    ASSERT_TRUE(download && download->get("error")) << c.what << ": " << out[out.size() - 2];
    std::string error = *(*download)["error"].as_string();
    if (c.error.ends_with('*'))
      EXPECT_TRUE(error.starts_with(c.error.substr(0, c.error.size() - 1))) << c.what << ": " << error;
    else
      EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(out.back(), R"({"ok":false,"error":"no downloaded update with the resource id 2"})") << c.what;
    EXPECT_EQ(read_file(program_).value_or(""), original_) << c.what;
  }
}

TEST_F(Updater, AFeedThatIsNotNewerOffersNothing) {
  // A feed at the running version 0.1.17 makes check answer null instead of an update.
  feed_->routes(json::Value::Object{{"/latest.json", answer(200, R"({"version":"0.1.17","platforms":{}})")}});
  auto out = repl({"plugin:updater|check {}"}, key_.public_setting());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], R"({"ok":true,"value":null})");
  // The feed itself is read over https only.
  auto plain = FeedPeer::start(home_ / "plain", false);
  plain.routes(json::Value::Object{{"/latest.json", answer(200, R"({"version":"9"})")}});
  // An invoke with no CORVANTA_CA_FILE, against a feed served over plain http: the check fails
  // with an error naming the feed's address.
  process::Command cmd{.program = program_.string(),
                       .args = {"invoke", "plugin:updater|check", "{}"},
                       .timeout = std::chrono::seconds(60),
                       .env = {{"CORVANTA_HOME", home_.string()},
                               {"CORVANTA_UPDATE_ENDPOINTS", plain.url("/latest.json")},
                               {"CORVANTA_UPDATE_PUBKEY", key_.public_setting()}}};
  auto r = process::run(cmd);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->out.starts_with(R"("the update feed could not be read: )" + plain.url("/latest.json"))) << r->out;
}

}  // namespace
}  // namespace corv::testing
