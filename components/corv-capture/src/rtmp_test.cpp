#include "corv/capture/rtmp.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "corv/capture/tcp.hpp"

namespace corv::capture {
namespace {

using namespace std::chrono_literals;

// A one-connection server on 127.0.0.1 running `script` on the accepted
// socket, and the client's connected socket with short time-outs.
class Exchange {
 public:
  explicit Exchange(std::function<void(int)> script) {
    listener_ = Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), len), 0);
    EXPECT_EQ(::listen(listener_.get(), 1), 0);
    EXPECT_EQ(::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
    server_ = std::thread([this, script = std::move(script)] {
      Socket peer(::accept(listener_.get(), nullptr, nullptr));
      script(peer.get());
    });
    auto found = resolve_host("127.0.0.1", ntohs(addr.sin_port));
    auto connected = connect_within(found->front(), 2s);
    EXPECT_TRUE(connected) << connected.error();
    client_ = std::move(*connected);
    set_socket_timeouts(client_.get(), 300ms);
  }
  ~Exchange() {
    client_.reset();
    server_.join();
  }
  int fd() const { return client_.get(); }

 private:
  Socket listener_;
  Socket client_;
  std::thread server_;
};

std::string read_exactly(int fd, std::size_t n) {
  std::string out(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd, out.data() + got, n - got, 0);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  return out;
}

void send_text(int fd, std::string_view bytes) { ASSERT_TRUE(write_all(fd, bytes)); }

std::string server_hello(char version) {
  std::string s(3073, '\0');
  s[0] = version;
  for (std::size_t i = 1; i < s.size(); ++i) s[i] = static_cast<char>(i * 7);
  return s;
}

// Plays the server's side of a good handshake and checks the client's.
void serve_handshake(int fd) {
  std::string c0c1 = read_exactly(fd, 1537);
  EXPECT_EQ(c0c1, std::string(1, '\x03') + std::string(1536, '\0'));
  std::string hello = server_hello('\x03');
  send_text(fd, hello);
  EXPECT_EQ(read_exactly(fd, 1536), hello.substr(1, 1536));  // C2 echoes S1
}

std::string failure_of(const std::expected<void, CaptureError>& r) {
  if (r) return "ok";
  EXPECT_EQ(r.error().kind, CaptureError::Kind::failed);
  return format_capture_error(r.error());
}

TEST(RtmpHandshake, ServerFaults) {
  struct Case {
    std::string_view name;
    std::function<void(int)> server;
    std::string_view answer;
  };
  const Case cases[] = {
      {"wrong version, and no C2 follows",
       [](int fd) {
         read_exactly(fd, 1537);
         send_text(fd, server_hello('\x06'));
         char c;
         EXPECT_EQ(::recv(fd, &c, 1, 0), 0);  // the client closes without sending C2
       },
       "capture failed: rtmp server version 6 is not 3"},
      {"early close",
       [](int fd) {
         read_exactly(fd, 1537);
         send_text(fd, server_hello('\x03').substr(0, 100));
       },
       "capture failed: rtmp S0/S1/S2 closed after 100 bytes"},
      {"silence", [](int fd) { read_exactly(fd, 1538); }, "capture failed: rtmp S0/S1/S2 timed out"},
      {"stops halfway",
       [](int fd) {
         read_exactly(fd, 1537);
         send_text(fd, server_hello('\x03').substr(0, 100));
         read_exactly(fd, 1);
       },
       "capture failed: rtmp S0/S1/S2: Resource temporarily unavailable (os error 11)"},
  };
  for (const auto& c : cases) {
    Exchange ex(c.server);
    EXPECT_EQ(failure_of(rtmp_handshake(ex.fd())), c.answer) << c.name;
  }
}

std::string amf_reply(std::initializer_list<std::string_view> strings) {
  std::string body = std::string(12, '\x00');  // stands for a chunk header
  for (auto s : strings) body += amf0_string(s);
  return body;
}

TEST(RtmpConnectProbe, SendsChunkSizeAndConnectThenReadsTheVerdict) {
  struct Case {
    std::string_view name;
    std::vector<std::string> replies;  // each sent by a write of its own
    bool close_after = false;
    std::string_view answer;
  };
  std::string result = amf_reply({"_result", "NetConnection.Connect.Success"});
  const Case cases[] = {
      {"_result split across two reads", {result.substr(0, 14), result.substr(14)}, false, "ok"},
      {"_result and _error", {amf_reply({"_result", "_error"})}, false, "capture failed: rtmp server returned _error"},
      {"onStatus with level error", {amf_reply({"onStatus", "error"})}, false,
       "capture failed: rtmp server returned _error"},
      {"onStatus", {amf_reply({"onStatus", "status"})}, false, "ok"},
      {"only control messages",
       {std::string("\x02\x00\x00\x00\x00\x00\x04\x05\x00\x00\x00\x00\x00\x26\x25\xa0", 16)},
       false,
       "capture failed: rtmp server did not confirm the command"},
      {"closes", {}, true, "capture failed: rtmp server closed the session"},
  };
  for (const auto& c : cases) {
    Exchange ex([&](int fd) {
      serve_handshake(fd);
      EXPECT_EQ(read_exactly(fd, 16), std::string("\x02\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00\x00\x00\x00\x10\x00", 16));
      std::string body = connect_command_body("live", "rtmp://127.0.0.1/live");
      EXPECT_EQ(read_exactly(fd, 12 + body.size()), encode_rtmp_message(3, 20, body, 4096));
      for (const auto& r : c.replies) {
        send_text(fd, r);
        std::this_thread::sleep_for(30ms);
      }
      if (c.close_after) return;
      read_exactly(fd, 1);  // waits for the client to hang up
    });
    ASSERT_TRUE(rtmp_handshake(ex.fd())) << c.name;
    EXPECT_EQ(failure_of(rtmp_connect_probe(ex.fd(), "live", "rtmp://127.0.0.1/live")), c.answer) << c.name;
  }
}

TEST(RtmpEncoding, ConnectBodyAndChunks) {
  std::string body = connect_command_body("app", "rtmp://h/app");
  EXPECT_EQ(body.size(), 70u + 3 + 12);
  EXPECT_EQ(body.substr(0, 10), std::string("\x02\x00\x07" "connect", 10));
  EXPECT_EQ(body.substr(body.size() - 5), std::string("\x01\x00\x00\x00\x09", 5));

  std::string long_app(5000, 'a');
  std::string big = connect_command_body(long_app, "rtmp://h/" + long_app);
  std::string wire = encode_rtmp_message(3, 20, big, 4096);
  ASSERT_GT(big.size(), 8192u);
  EXPECT_EQ(wire.size(), 12 + big.size() + 2);
  std::string header = std::string("\x03\x00\x00\x00", 4);
  header += static_cast<char>(big.size() >> 16);
  header += static_cast<char>(big.size() >> 8);
  header += static_cast<char>(big.size());
  header += '\x14';
  EXPECT_EQ(wire.substr(0, 8), header);
  EXPECT_EQ(static_cast<unsigned char>(wire[12 + 4096]), 0xC3);
  EXPECT_EQ(static_cast<unsigned char>(wire[12 + 4096 + 1 + 4096]), 0xC3);
  EXPECT_EQ(encode_rtmp_message(2, 1, "", 128).size(), 12u);

  std::string huge(70000, 'x');
  EXPECT_EQ(amf0_string(huge).substr(0, 3), "\x02\xff\xff");
  EXPECT_EQ(amf0_string(huge).size(), 3u + 65535);
}

TEST(RtmpEncoding, SplitAddress) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"rtmp://host:1935/app/key", "app", "rtmp://host:1935/app"},
      {"rtmps://host:443/app/key", "app", "rtmp://host:443/app"},
      {"rtmp://host", "live", "rtmp://host/live"},
      {"rtmp://host//a//b", "a", "rtmp://host/a"},
  };
  for (const auto& [address, app, tc_url] : cases) {
    auto t = split_rtmp_url(address);
    EXPECT_EQ(t.app, app) << address;
    EXPECT_EQ(t.tc_url, tc_url) << address;
  }
}

TEST(RtmpEncoding, ReplyVerdicts) {
  EXPECT_EQ(scan_connect_reply(amf0_string("_res")), ConnectVerdict::undecided);  // fewer than 9 bytes
  EXPECT_EQ(scan_connect_reply(amf0_string("_error")), ConnectVerdict::refused);
  EXPECT_EQ(scan_connect_reply(std::string(9, 'x')), ConnectVerdict::undecided);
  EXPECT_EQ(scan_connect_reply(amf0_string("_result")), ConnectVerdict::confirmed);
  EXPECT_EQ(scan_connect_reply("_result plain"), ConnectVerdict::undecided);  // not an AMF0 string
}

}  // namespace
}  // namespace corv::capture
