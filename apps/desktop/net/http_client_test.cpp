/*
 * Runs send() against a local stub server to check how failures are described: a peer silent past
 * the stall limit gets the stall sentence, an overall time limit reached first keeps libcurl's own
 * message, and each failure carries its kind.
 */
#include "corv/net/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "http_stub.hpp"
#include "tcp_ports.hpp"

namespace corv::desktop::http {
namespace {

using namespace std::chrono_literals;

// The peer answers only after the stall limit has passed.
TEST(HttpClient, AStalledPeerEndsWithAClearSentence) {
  testing::HttpStub peer([](const testing::StubRequest&) {
    return testing::StubResponse{.status = 200, .headers = {}, .body = "late", .delay = 3s};
  });
  // With a one-second stall limit and no overall limit, nothing arrives for a second, so stalled()
  // sees a connected transfer past 1000 ms and the sentence names 8 bytes and 1 second.
  auto sent = send({.method = "GET", .url = peer.base() + "/slow", .stall_limit = 1s}, {});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().description, "the connection stalled: less than 8 bytes a second moved for 1 seconds");
}

TEST(HttpClient, TheOverallTimeLimitIsNotCalledAStall) {
  testing::HttpStub peer([](const testing::StubRequest&) {
    return testing::StubResponse{.status = 200, .headers = {}, .body = "late", .delay = 1500ms};
  });
  // 300 ms is below any stall limit, which is at least one second, so the time-out keeps libcurl's
  // words.
  auto sent = send({.method = "GET", .url = peer.base() + "/slow", .timeout = 300ms}, {});
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().description.starts_with("Operation timed out")) << sent.error().description;
}

// Only a peer that could not be connected to is Unreachable; its sentence is
// libcurl's own, as before.
TEST(HttpClient, FailuresCarryTheirKind) {
  testing::HttpStub peer([](const testing::StubRequest& r) {
    if (r.target == "/slow") return testing::StubResponse{.status = 200, .headers = {}, .body = "late", .delay = 3s};
    return testing::StubResponse{.status = 404, .headers = {}, .body = "gone"};
  });
  // A port found free has nothing listening, so connecting fails and the error is Unreachable.
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::free_tcp_port()) + "/";
  const struct {
    Request request;
    ErrorKind kind;
    std::string starts;
  } cases[] = {
      {{.method = "GET", .url = closed}, ErrorKind::Unreachable, "Failed to connect to 127.0.0.1 port "},
      {{.method = "GET", .url = peer.base() + "/gone"}, ErrorKind::Failed, "HTTP status 404"},
      {{.method = "GET", .url = peer.base() + "/slow", .stall_limit = 1s}, ErrorKind::Failed, "the connection stalled"},
      {{.method = "GET", .url = "ftp://127.0.0.1/"}, ErrorKind::Failed, ""},
  };
  // The ftp case checks only the kind: its empty prefix matches any sentence, and send()'s
  // protocol list refuses that scheme.
  for (const auto& c : cases) {
    auto sent = send(c.request, {});
    ASSERT_FALSE(sent) << c.request.url;
    EXPECT_EQ(sent.error().kind, c.kind) << c.request.url << ": " << sent.error().description;
    EXPECT_TRUE(sent.error().description.starts_with(c.starts)) << sent.error().description;
  }
}

}  // namespace
}  // namespace corv::desktop::http
