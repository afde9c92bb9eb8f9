/*
 * Tests the destination checks using tables of ffmpeg error texts, version banners and stream
 * addresses. A fixture writes a shell script in a temp folder that answers -protocols and -version
 * from files. For any other call the script logs its arguments and replays a planned stderr and
 * exit code, so the ffmpeg-driven checks run without a real server.
 */
#include "corv/capture/destination_test.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/capture/tcp.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::capture {
namespace {

namespace fs = std::filesystem;

// Flattens a result to "ok" or to the formatted error, so table rows compare as plain strings.
std::string outcome(const std::expected<void, CaptureError>& r) { return r ? "ok" : format_capture_error(r.error()); }

TEST(ClassifyPublishError, FfmpegTexts) {
  struct Case {
    std::string_view text;
    bool exit_ok;
    std::string answer;
  };
  const std::string certificate(kCertificateSentence);
  // Rows walk the branches of classify_publish_error in order: certificate words, clean exit,
  // RTMP-level answers, refused TLS connects, handshake detail, missing protocol and the blank
  // fallback.
  const Case cases[] = {
      {"[tls] Peer certificate failed verification\n", false, certificate},
      {"[tls] The certificate hostname does not match hostname\n", false, certificate},
      {"error:0A000086:SSL routines::certificate verify failed", false, certificate},
      {"self-signed certificate", true, certificate},  // a certificate word wins over exit code 0
      {"", true, "ok"},
      {"Server error: stream not found", false, "ok"},  // TLS stood, the RTMP server answered
      {"rtmps://h/live: Input/output error", false, "ok"},
      {"Cannot open connection tls://h:443: Connection refused", false,
       "capture failed: rtmps connect failed: Cannot open connection tls://h:443: Connection refused"},
      {"Cannot open connection tls://h:443\nerror in the ssl routines", false,
       std::string(kHandshakeSentence) + " error in the ssl routines"},
      {"Protocol not found: rtmps", false,
       "This FFmpeg has no TLS. RTMPS needs FFmpeg built with openssl, gnutls, mbedtls, or securetransport."},
      {"something odd happened", false, std::string(kHandshakeSentence) + " something odd happened"},
      {"   ", false, std::string(kHandshakeSentence)},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(classify_publish_error(c.text, c.exit_ok)), c.answer) << c.text;
}

TEST(TlsErrorDetail, PicksCutsAndMasks) {
  EXPECT_EQ(tls_error_detail("first\nTLS alert received\n"), "TLS alert received");
  EXPECT_EQ(tls_error_detail("\n  plain line \r\nother"), "plain line");
  std::string long_line = "ssl " + std::string(200, 'x');
  // A 204-character line is cut to its first 180 characters plus an ellipsis.
  EXPECT_EQ(tls_error_detail(long_line), long_line.substr(0, 180) + "\u2026");
  EXPECT_EQ(tls_error_detail("ssl: connect to h:443 failed"), "");
  // Masking drops the path segment after the app, where the stream key sits.
  EXPECT_EQ(tls_error_detail("ssl failure at rtmps://h/app/secretkey"), "ssl failure at rtmps://h/app");
}

TEST(FfmpegHostnameCheck, VersionLines) {
  // Each banner reuses an OpenSSL configuration line unless the row supplies its own.
  const std::string config = "\n  configuration: --prefix=/usr --enable-openssl --enable-gpl\n";
  const std::pair<std::string, bool> cases[] = {
      {"ffmpeg version 7.1 Copyright" + config, true},
      {"ffmpeg version n7.1 Copyright" + config, true},
      {"ffmpeg version N-112233-gabc Copyright" + config, true},
      {"built without a version line" + config, true},
      {"ffmpeg version 8.0 Copyright" + config, false},
      {"ffmpeg version 2024-05-01-git Copyright" + config, false},
      {"ffmpeg version 7.1 Copyright\n  configuration: --enable-gnutls\n", false},
      {"ffmpeg version 7.1 Copyright\n", false},
      {"ffmpeg version 99999999999.0" + config, true},  // does not fit 32 bits
  };
  for (const auto& [output, skips] : cases) EXPECT_EQ(ffmpeg_skips_hostname_check(output), skips) << output;
}

// An ffmpeg stand-in: answers -protocols and -version from files, and for
// anything else records its arguments and prints the planned error text.
class FakeFfmpeg : public ::testing::Test {
 protected:
  // The script branches on its second argument because the first is always -hide_banner. Other
  // runs write one argument per line to "args", sleep 30 seconds if a "sleep" file exists, then
  // replay "stderr" and exit with the code in "exit".
  void SetUp() override {
    program_ = (dir_ / "ffmpeg").string();
    std::ofstream(program_) << "#!/bin/sh\n"
                               "d=$(dirname \"$0\")\n"
                               "case \"$2\" in\n"
                               "  -protocols) cat \"$d/protocols\"; exit 0;;\n"
                               "  -version) cat \"$d/version\"; exit 0;;\n"
                               "esac\n"
                               "printf '%s\\n' \"$@\" > \"$d/args\"\n"
                               "[ -f \"$d/sleep\" ] && sleep 30\n"
                               "cat \"$d/stderr\" >&2\n"
                               "exit $(cat \"$d/exit\")\n";
    ::chmod(program_.c_str(), 0755);
    // Defaults are rtmps listed, a gnutls build, empty stderr and exit 1; each test overwrites
    // single files with plan.
    plan("protocols", "Supported file protocols:\nInput:\n  rtmp\n  rtmps\nOutput:\n  rtmps\n");
    plan("version", "ffmpeg version 5.1.6-0+deb12u1\n  configuration: --enable-gnutls\n");
    plan("stderr", "");
    plan("exit", "1");
  }

  void plan(const std::string& name, std::string_view content) { std::ofstream(dir_ / name) << content; }

  test_support::TempFolder temp_{"corv-ffmpeg"};
  fs::path dir_ = temp_.path();
  std::string program_;
};

TEST_F(FakeFfmpeg, RtmpsVerdicts) {
  // rtmps_verdict is called directly rather than through check_ffmpeg_rtmps, whose per-process
  // cache would hide each plan change.
  EXPECT_EQ(rtmps_verdict(program_), std::nullopt);

  plan("version", "ffmpeg version 7.1\n configuration: --enable-openssl\n");
  EXPECT_EQ(rtmps_verdict(program_),
            "This FFmpeg does not check RTMPS hostnames (" + program_ +
                "). An OpenSSL build older than FFmpeg 8 accepts a trusted certificate for another name. RTMPS "
                "needs FFmpeg 8 or newer, or a build with gnutls, mbedtls, or securetransport.");

  // "rtmpsx" is not an exact "rtmps" line, so TLS counts as missing.
  plan("protocols", "Input:\n  rtmp\n  rtmpsx\n");
  EXPECT_EQ(rtmps_verdict(program_), "This FFmpeg has no TLS (" + program_ + "). " + std::string(kTlsLibrarySentence));

  std::string missing = (dir_ / "nope").string();
  EXPECT_EQ(rtmps_verdict(missing), "This FFmpeg could not be started (" + missing +
                                        "): No such file or directory (os error 2). " +
                                        std::string(kTlsLibrarySentence));
}

TEST_F(FakeFfmpeg, TlsCheckArgumentsAndSentences) {
  plan("stderr", "[tls @ 0x1] Peer certificate failed verification\n");
  EXPECT_EQ(outcome(check_rtmps_tls("rtmps://h:443/app", program_)), kCertificateSentence);
  // Checks the exact argument list ffmpeg receives, one argument per line.
  EXPECT_EQ(read_file(dir_ / "args").value_or(""),
            "-hide_banner\n-loglevel\nerror\n-rw_timeout\n5000000\n-tls_verify\n1\n-i\nrtmps://h:443/app\n-t\n0\n-f\n"
            "null\n-\n");

  plan("stderr", "");
  plan("exit", "0");
  EXPECT_EQ(outcome(check_rtmps_tls("rtmps://h:443/app", program_)), "ok");

  // Invalid UTF-8 on stderr is discarded, so with exit 1 the result is the bare handshake
  // sentence.
  plan("stderr", "\xff\xfe broken\n");  // standard error that is not UTF-8 reads as empty
  plan("exit", "1");
  EXPECT_EQ(outcome(check_rtmps_tls("rtmps://h:443/app", program_)), kHandshakeSentence);
}

// With the sleep file present the script outlasts the 8 second TLS limit; the check must return
// well before the script's 30 seconds end.
TEST_F(FakeFfmpeg, SilentServerEndsAfterTheLimit) {
  plan("sleep", "");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(outcome(check_rtmps_tls("rtmps://h:443/app", program_)),
            "TLS failed. The RTMPS server did not finish the certificate check.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Each address fails on its scheme or in parsing, before ffmpeg or the network is used; the scheme
// match is case-sensitive.
TEST(TestRtmpDestination, RefusalsBeforeAnyConnection) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"RTMP://h/live", "stream url must be rtmp:// or rtmps://"},
      {"https://h/whip", "stream url must be rtmp:// or rtmps://"},
      {"rtmp:///live", "rtmp url is missing a host"},
      {"rtmp://h:99999/live", "bad rtmp port 99999"},
  };
  for (const auto& [address, answer] : cases) {
    auto r = test_rtmp_destination(address, "/nonexistent/ffmpeg");
    ASSERT_FALSE(r) << address;
    EXPECT_EQ(format_capture_error(r.error()), answer) << address;
  }
}

// Binding to port 0 takes a free port from the system; closing the socket without listening leaves
// a port that refuses connections.
TEST(TestRtmpDestination, ClosedPort) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::getsockname(s.get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int port = ntohs(addr.sin_port);
  s.reset();  // bound once, now nobody listens there
  auto r = test_rtmp_destination("rtmp://127.0.0.1:" + std::to_string(port) + "/live/key", "ffmpeg");
  ASSERT_FALSE(r);
  EXPECT_EQ(format_capture_error(r.error()),
            "capture failed: rtmp connect to 127.0.0.1:" + std::to_string(port) +
                ": Connection refused (os error 111)");
}

// check_stream_url does not trim, so a leading space fails the scheme test; an unbracketed host
// with several colons is refused by the address parser.
TEST(CheckStreamUrl, PublisherAddressCheck) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"http://h/whip", "ok"},
      {"https://", "ok"},
      {"rtmp://h/live/key", "ok"},
      {"rtmp:/", "stream url must be rtmp://, rtmps://, or an http WHIP endpoint"},
      {" rtmp://h/live", "stream url must be rtmp://, rtmps://, or an http WHIP endpoint"},  // not trimmed
      {"srt://h:9000", "stream url must be rtmp://, rtmps://, or an http WHIP endpoint"},
      {"rtmp://a:b:c/live", "put an IPv6 host in brackets, like rtmp://[2001:db8::1]/live"},
  };
  for (const auto& [address, answer] : cases)
    EXPECT_EQ(outcome(check_stream_url(address, "ffmpeg")), answer) << address;
}

}  // namespace
}  // namespace corv::capture
