#include "corv/net/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "http_stub.hpp"

namespace corv::desktop::http {
namespace {

using namespace std::chrono_literals;

// The peer answers only after the stall limit has passed.
TEST(HttpClient, AStalledPeerEndsWithAClearSentence) {
  testing::HttpStub peer([](const testing::StubRequest&) {
    return testing::StubResponse{.status = 200, .headers = {}, .body = "late", .delay = 3s};
  });
  auto sent = send({.method = "GET", .url = peer.base() + "/slow", .stall_limit = 1s});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().description, "the connection stalled: less than 8 bytes a second moved for 1 seconds");
}

TEST(HttpClient, TheOverallTimeLimitIsNotCalledAStall) {
  testing::HttpStub peer([](const testing::StubRequest&) {
    return testing::StubResponse{.status = 200, .headers = {}, .body = "late", .delay = 1500ms};
  });
  auto sent = send({.method = "GET", .url = peer.base() + "/slow", .timeout = 300ms});
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().description.starts_with("Operation timed out")) << sent.error().description;
}

}  // namespace
}  // namespace corv::desktop::http
