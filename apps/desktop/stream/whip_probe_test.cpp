/*
 * Checks the WHIP probe against a local HTTP stub that answers each request as the case says and
 * records what it received. The cases cover the fixed offer's shape, how a Location is resolved,
 * which hosts count as loopback, the verdict for each status, the clean-up DELETE, refusals made
 * before any request, and the request time limit.
 */
#include "corv/stream/whip_probe.hpp"

#include <gtest/gtest.h>

#include "corv/capture/stream_address.hpp"
#include "http_stub.hpp"

namespace corv::desktop {
namespace {

using corv::testing::HttpStub;
using corv::testing::StubRequest;
using corv::testing::StubResponse;

TEST(WhipOffer, IsTheFixedTwelveLines) {
  // The offer is exactly 316 bytes and ends twelve lines with CRLF.
  EXPECT_EQ(kWhipOffer.size(), 316u);
  std::size_t lines = 0;
  // Counts each "\r\n" in turn, stepping two bytes past every match.
  for (std::size_t at = kWhipOffer.find("\r\n"); at != std::string_view::npos; at = kWhipOffer.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 12u);
}

TEST(ResolveWhipLocation, AgainstTheEndpoint) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"/res/1", "https://h:8443/whip/ep?x=1", "https://h:8443/res/1?x=1"},
      {"/res/1?y=2", "https://h/whip/ep?x=1", "https://h/res/1?y=2"},
      {"/res/1?", "https://h/whip/ep?x=1", "https://h/res/1"},
      {"res/2", "https://h/whip/ep", "https://h/whip/res/2"},
      {"./a/../b/./c/", "https://h/whip/", "https://h/whip/b/c"},
      {"../../../x", "https://h/a/b", "https://h/x"},
      {" https://other/r#frag ", "https://h/whip", "https://other/r"},
      {"//cdn.example/r", "https://h/whip", "https://cdn.example/r"},
      {"", "https://h/whip?x=1", "https://h/whip?x=1"},
      {"", "https://h", "https://h/"},
      {"r", "no-scheme", "r"},
  };
  for (const auto& [location, endpoint, target] : cases)
    EXPECT_EQ(resolve_whip_location(location, endpoint), target) << location << " against " << endpoint;
}

TEST(LoopbackAddress, Hosts) {
  const std::pair<std::string_view, bool> cases[] = {
      {"http://127.0.0.1:8080/w", true}, {"http://127.9.9.9/w", true},  {"http://localhost/w", true},
      {"http://[::1]:80/w", true},       {"http://u:p@localhost/", true}, {"http://128.0.0.1/w", false},
      {"http://example.com/w", false},   {"http://localhost.evil.example/", false}, {"http://[::2]/", false},
  };
  for (const auto& [address, loopback] : cases) EXPECT_EQ(is_loopback_address(address), loopback) << address;
}

TEST(WhipProbe, OfferThenCleanUpAtTheResolvedLocation) {
  HttpStub stub([](const StubRequest& r) {
    // The relative Location "../session/7" against "/rtc/whip" resolves to "/rtc/" plus
    // "../session/7", which is "/session/7".
    if (r.method == "POST") return StubResponse{201, {{"Location", "../session/7"}}, "v=0\r\n"};
    return StubResponse{200, {}, ""};
  });
  // The fragment is dropped and the "bearer" key is taken out of the query and decoded from
  // "se%2Fcret" to "se/cret".
  auto outcome = test_whip_destination(stub.base() + "/rtc/whip?room=a&bearer=se%2Fcret#frag", "env-key-unused", WhipProbeSetup{});
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.status, 201);
  EXPECT_EQ(outcome.message, "WHIP endpoint answered 201. Nothing was published.");

  auto seen = stub.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/rtc/whip?room=a");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer se/cret");  // the address's own key wins
  EXPECT_EQ(seen[0].header("content-type"), "application/sdp");
  EXPECT_EQ(seen[0].header("accept"), "application/sdp");
  EXPECT_EQ(seen[0].body, kWhipOffer);
  EXPECT_EQ(seen[1].method, "DELETE");
  // The DELETE keeps the endpoint's remaining query, since the Location has none of its own, and
  // sends the same key.
  EXPECT_EQ(seen[1].target, "/session/7?room=a");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer se/cret");
  EXPECT_EQ(seen[1].body, "");
}

TEST(WhipProbe, StatusVerdictsAndTheEnvironmentKey) {
  struct Case {
    int status;
    bool ok;
    std::string message;
  };
  const Case cases[] = {
      {200, false, "WHIP endpoint answered 200."},
      {401, true, "WHIP endpoint answered 401. Nothing was published."},
      {404, true, "WHIP endpoint answered 404. Nothing was published."},
      {500, false, "WHIP endpoint answered 500."},
      {201, true, "WHIP endpoint answered 201. Nothing was published."},  // no Location: nothing to delete
  };
  for (const auto& c : cases) {
    HttpStub stub([&](const StubRequest&) { return StubResponse{c.status, {}, ""}; });
    // The key's outer spaces are trimmed before it becomes the Bearer token.
    auto outcome = test_whip_destination(stub.base() + "/whip", " k/ey ", WhipProbeSetup{});
    EXPECT_EQ(outcome, (WhipProbeOutcome{c.ok, static_cast<std::uint16_t>(c.status), c.message, outcome.elapsed_ms}));
    auto seen = stub.requests();
    // No case gives a Location, so each makes exactly one request, with no DELETE.
    ASSERT_EQ(seen.size(), 1u) << c.status;
    EXPECT_EQ(seen[0].target, "/whip");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer k/ey");
  }

  HttpStub stub([](const StubRequest&) { return StubResponse{404, {}, ""}; });
  (void)test_whip_destination(stub.base() + "/whip", std::nullopt, WhipProbeSetup{});
  // The stub reports "(none)" for a header that was not sent, so a probe without a key sends no
  // Authorization.
  EXPECT_EQ(stub.requests().at(0).header("authorization"), "(none)");
}

TEST(WhipProbe, FailuresWithoutAnAnswer) {
  struct Case {
    std::string address;
    std::optional<std::string_view> key;
    std::string message;
  };
  const Case cases[] = {
      {"rtmp://h/live", std::nullopt, "WHIP needs an https:// endpoint."},
      {"https://h/whip", "a key", std::string(capture::kKeyRefused)},
      {"http://192.0.2.1/whip", "k", "WHIP over http:// would send the key unencrypted. Use an https:// endpoint. Nothing was published."},
      {"http://192.0.2.1/whip?authorization=k", std::nullopt,
       "WHIP over http:// would send the key unencrypted. Use an https:// endpoint. Nothing was published."},
  };
  for (const auto& c : cases) {
    auto outcome = test_whip_destination(c.address, c.key, WhipProbeSetup{});
    EXPECT_FALSE(outcome.ok) << c.address;
    EXPECT_EQ(outcome.status, 0) << c.address;
    EXPECT_EQ(outcome.message, c.message) << c.address;
  }
  // Nothing listens: the Go Live view's words, naming the host, not libcurl's.
  const std::pair<std::string, std::string> closed_ports[] = {
      {"http://127.0.0.1:1/whip", "Couldn't reach 127.0.0.1. Check the URL."},
      {"http://u:p@[::1]:1/whip", "Couldn't reach ::1. Check the URL."},
  };
  for (const auto& [address, message] : closed_ports) {
    auto closed = test_whip_destination(address, std::nullopt, WhipProbeSetup{});
    EXPECT_EQ(closed, (WhipProbeOutcome{false, 0, message, closed.elapsed_ms})) << address;
  }
}

TEST(WhipProbe, SlowEndpointEndsAfterEightSeconds) {
  // The stub waits 9.5 seconds, longer than the 8-second limit, so the probe times out with no
  // status.
  HttpStub stub([](const StubRequest&) { return StubResponse{201, {}, "", std::chrono::milliseconds(9500)}; });
  auto outcome = test_whip_destination(stub.base() + "/whip", std::nullopt, WhipProbeSetup{});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.message.find("timed out"), std::string::npos) << outcome.message;
  // The elapsed bounds allow some slack around 8 seconds and stay below the stub's delay.
  EXPECT_GE(outcome.elapsed_ms, 7900u);
  EXPECT_LT(outcome.elapsed_ms, 9400u);
}

}  // namespace
}  // namespace corv::desktop
