// The feed check against a real local feed: the endpoints in order, what
// makes an endpoint fail, and what the check keeps.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "corv/updates/update_check.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "feed_peer.hpp"

namespace corv::testing {
namespace {

namespace fs = std::filesystem;
using desktop::UpdateStatus;

// Each test gets its own temporary folder holding the peer's feed folder and a home folder for the
// check to store its result in; the peer answers over plain http.
class FeedCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    peer_.emplace(FeedPeer::start(dir_ / "feed", false));
  }
  void TearDown() override {
    // Stops the peer at the end of each test, before the fixture's remaining members are
    // destroyed.
    peer_.reset();
  }
  // The home given to every check; the stored result lands under it, where update_check_path and
  // read_update_check look for it.
  fs::path home() const { return dir_ / "home"; }

  test_support::TempFolder temp_{"corv-feed"};
  fs::path dir_ = temp_.path();
  std::optional<FeedPeer> peer_;
};

// Builds a feed document with the notes every case expects; `version_json` is spliced in raw, so a
// caller passes it already quoted or as a bare number, and the default platforms carry the one
// entry whose url the cases expect as the artifact.
std::string feed(std::string version_json, std::string platforms = R"({"linux-x86_64":{"url":"https://d/c.bin"}})") {
  return R"({"version":)" + version_json + R"(,"notes":"Faster starts","platforms":)" + platforms + "}";
}

TEST_F(FeedCheck, TheFirstUsableEndpointWins) {
  const FeedPeer& p = *peer_;
  // One check per case against the same endpoints /a, /b and /c; `running` is the installed
  // version passed in, and `artifact` is the expected download address, empty when the feed gives
  // none usable for this platform.
  struct Case {
    const char* what;
    const char* running;
    json::Value::Object routes;
    std::string status;
    std::string latest;
    std::string winner;  // the path whose address is feedUrl
    std::string artifact;
  };
  // Versions compare by value, not by text: running 1.2.0 against a feed of "1.2" is up-to-date,
  // and latest keeps the feed's spelling "1.2"; a leading v is dropped ("v1.3.0" gives 1.3.0); a
  // feed below the running build is "newer"; and 0.1.17-rc2 counts as available over 0.1.17.
  const Case cases[] = {
      {"the first endpoint", "1.2.9", {{"/a", answer(200, feed(R"("v1.3.0")"))}}, "available", "1.3.0", "/a",
       "https://d/c.bin"},
      {"equal versions", "1.2.0", {{"/a", answer(200, feed(R"("1.2")"))}}, "up-to-date", "1.2", "/a",
       "https://d/c.bin"},
      {"a newer build", "0.1.18", {{"/a", answer(200, feed(R"("0.1.17")"))}}, "newer", "0.1.17", "/a",
       "https://d/c.bin"},
      {"a numbered suffix", "0.1.17", {{"/a", answer(200, feed(R"("0.1.17-rc2")"))}}, "available", "0.1.17-rc2",
       "/a", "https://d/c.bin"},
      {"an HTML page and an error first",
       "1.0.0",
       {{"/a", answer(200, "<!doctype html><p>hi</p>")},
        {"/b", answer(500, "oops")},
        {"/c", answer(200, feed(R"("2.0.0")"))}},
       "available",
       "2.0.0",
       "/c",
       "https://d/c.bin"},
      {"a redirect to the document", "1.0.0",
       {{"/a", redirect(p.url("/doc"))}, {"/doc", answer(200, feed(R"("1.1")"))}}, "available", "1.1", "/a",
       "https://d/c.bin"},
      {"no entry for this platform", "1.0.0",
       {{"/a", answer(200, feed(R"("1.1")", R"({"windows-x86_64":{"url":"https://w"}})"))}}, "available", "1.1",
       "/a", ""},
      {"an entry without an address", "1.0.0",
       {{"/a", answer(200, feed(R"("1.1")", R"({"linux-x86_64":{"url":7}})"))}}, "available", "1.1", "/a", ""},
  };
  // Each case rewrites routes.json, so a path the case leaves out has no route; the check stops at
  // the first endpoint giving a usable document, and a redirect is credited to the address asked
  // for (/a, not /doc).
  for (const auto& c : cases) {
    p.routes(json::Value(c.routes));
    std::vector<std::string> endpoints{p.url("/a"), p.url("/b"), p.url("/c")};
    UpdateStatus s = desktop::check_update_feed(home(), c.running, endpoints, desktop::http::ClientSetup{});
    EXPECT_EQ(s.status, c.status) << c.what;
    EXPECT_EQ(s.installed, c.running) << c.what;
    EXPECT_EQ(s.latest, c.latest) << c.what;
    EXPECT_EQ(s.feed_url, p.url(c.winner)) << c.what;
    EXPECT_EQ(s.artifact_url, c.artifact) << c.what;
    EXPECT_EQ(s.error, "") << c.what;
    EXPECT_EQ(s.notes, "Faster starts") << c.what;
  }
  // Each try is a plain GET with no headers of the program's own.
  for (const auto& r : p.requests()) {
    // The log spans every case above, so these checks cover every try the checks made, failed ones
    // included.
    EXPECT_EQ(*r["method"].as_string(), "GET");
    ASSERT_TRUE(r["headers"].as_object());
    // Only a host header may appear; any other header name fails here.
    for (const auto& [name, value] : *r["headers"].as_object()) EXPECT_EQ(name, "host");
  }
}

TEST_F(FeedCheck, OnlyTheLastFailureIsKept) {
  const FeedPeer& p = *peer_;
  // An address on port 1 of loopback, where the case expects the connection itself to fail; only
  // the start of its error is checked.
  const std::string closed = "http://127.0.0.1:1/latest.json";
  struct Case {
    const char* what;
    json::Value::Object routes;
    std::vector<std::string> endpoints;
    std::string error;  // "PREFIX*" matches a beginning
  };
  // feed_url stays the first endpoint even when it failed, and error holds only the last
  // endpoint's failure: in the second case the 404 from /a and the numeric version from /b leave
  // no trace once the closed address fails. A redirect's error names the final address and, in
  // parentheses, the one asked for.
  const Case cases[] = {
      {"all answer 404, the last through a redirect",
       {{"/a", answer(404, "")}, {"/b", answer(404, "")}, {"/c", redirect(p.url("/gone"))}, {"/gone", answer(404, "")}},
       {p.url("/a"), p.url("/b"), p.url("/c")},
       p.url("/gone") + ": status code 404 (redirected from " + p.url("/c") + ")"},
      {"a version given as a number, then no connection",
       {{"/a", answer(404, "")}, {"/b", answer(200, R"({"version":2})")}},
       {p.url("/a"), p.url("/b"), closed},
       closed + ": *"},
      {"a version of blanks", {{"/a", answer(200, R"({"version":"   "})")}}, {p.url("/a")}, "update feed has no version"},
      {"a version of a lone v", {{"/a", answer(200, R"({"version":"v"})")}}, {p.url("/a")}, "update feed has no version"},
      {"an HTML page",
       {{"/a", answer(200, "<html></html>")}},
       {p.url("/a")},
       "update feed was not json: expected value at line 1 column 1"},
      {"a document with something after it",
       {{"/a", answer(200, R"({"version":"1"} x)")}},
       {p.url("/a")},
       "update feed was not json: trailing characters at line 1 column 17"},
  };
  // Column 17 in the last case: {"version":"1"} takes 15 columns and the blank the 16th, so the x
  // sits at 17. Blanks or a lone v both count as no version at all.
  for (const auto& c : cases) {
    p.routes(json::Value(c.routes));
    UpdateStatus s = desktop::check_update_feed(home(), "1.0.0", c.endpoints, desktop::http::ClientSetup{});
    EXPECT_EQ(s.status, "unavailable") << c.what;
    EXPECT_EQ(s.feed_url, c.endpoints.front()) << c.what;
    EXPECT_EQ(s.latest, "") << c.what;
    // A trailing * makes the expectation a prefix match, for errors whose rest comes from the
    // system.
    if (c.error.ends_with('*'))
      EXPECT_TRUE(s.error.starts_with(c.error.substr(0, c.error.size() - 1))) << c.what << ": " << s.error;
    else
      EXPECT_EQ(s.error, c.error) << c.what;
  }
}

// The /slow route holds its answer for 20000 ms; finishing under 15 s with /good's version shows
// the check dropped /slow well before that delay and moved on to the next endpoint.
TEST_F(FeedCheck, AnEndpointThatKeepsSilentGivesUpAfterEightSeconds) {
  const FeedPeer& p = *peer_;
  p.routes(json::Value(json::Value::Object{
      {"/slow", json::Value::Object{{"status", json::Value::from_i64(200)},
                                    {"body", json::Value(feed(R"("9")"))},
                                    {"delayMs", json::Value::from_i64(20000)}}},
      {"/good", answer(200, feed(R"("1.1")"))}}));
  auto started = std::chrono::steady_clock::now();
  UpdateStatus s = desktop::check_update_feed(home(), "1.0.0", std::vector<std::string>{p.url("/slow"), p.url("/good")}, desktop::http::ClientSetup{});
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(s.feed_url, p.url("/good"));
  EXPECT_EQ(s.latest, "1.1");
  EXPECT_LT(took, std::chrono::seconds(15));
}

TEST_F(FeedCheck, EveryCheckReplacesTheStoredOne) {
  const FeedPeer& p = *peer_;
  p.routes(json::Value(json::Value::Object{{"/a", answer(200, feed(R"("1.1")"))}}));
  auto first = desktop::check_update_feed(home(), "1.0.0", std::vector<std::string>{p.url("/a")}, desktop::http::ClientSetup{});
  // The stored file is compact JSON with its keys in sorted order and checkedAt equal to the
  // returned value, so the whole text can be compared.
  EXPECT_EQ(read_file(desktop::update_check_path(home())).value_or(""),
            R"({"artifactUrl":"https://d/c.bin","checkedAt":)" + std::to_string(first.checked_at) +
                R"(,"error":"","feedUrl":")" + p.url("/a") +
                R"(","installed":"1.0.0","latest":"1.1","notes":"Faster starts","status":"available"})");
  // Emptying the routes leaves /a without a route, so the second check fails and must overwrite
  // the first check's stored "available" result.
  p.routes(json::Value(json::Value::Object{}));
  auto second = desktop::check_update_feed(home(), "1.0.0", std::vector<std::string>{p.url("/a")}, desktop::http::ClientSetup{});
  auto stored = desktop::read_update_check(home());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, "unavailable");
  EXPECT_EQ(stored->checked_at, second.checked_at);
  // checked_at does not go backwards from one check to the next.
  EXPECT_GE(second.checked_at, first.checked_at);
}

}  // namespace
}  // namespace corv::testing
