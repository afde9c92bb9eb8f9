// The live-stream commands through the real program against real local
// peers: Debian's ffmpeg listening for RTMP, nginx with its RTMP module, raw
// socket stubs, an OpenSSL TLS server, a WHIP stub, and stand-ins for
// ffmpeg, lk and xdg-open on PATH.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <thread>

#include "corv/base/fs.hpp"
#include "../support/http_stub.hpp"
#include "../support/local_peer.hpp"
#include "../support/studio_cli.hpp"
#include "../support/tcp_ports.hpp"

namespace corv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kKey = "zq-SECRET-key-4711";

// Serves one connection on 127.0.0.1 with `script`.
class OneConnection {
 public:
  explicit OneConnection(std::function<void(int)> script) {
    // Binds loopback with port 0 so the kernel picks a free port, then reads the chosen port back
    // with getsockname. listen runs before the constructor returns, so a client may connect at
    // once; the single backlog slot is enough for the one connection served.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread accepts exactly one connection, hands the socket to `script`, and closes it when
    // the script returns. A script that simply returns therefore acts as a server closing the
    // session.
    thread_ = std::thread([this, script = std::move(script)] {
      int fd = ::accept(listener_, nullptr, nullptr);
      // accept fails when the destructor shuts the listener down before any client came, so the
      // thread ends without running the script.
      if (fd < 0) return;
      script(fd);
      ::close(fd);
    });
  }
  // shutdown wakes an accept that is still blocked, so join cannot hang when the program never
  // connected. The listener is closed only after join, so the thread never uses a closed
  // descriptor.
  ~OneConnection() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Loops because recv may return fewer bytes than asked. It stops early on peer close or error and
// returns only what arrived: asking for 1537 when the peer sends 100 and closes yields a 100-byte
// string.
std::string read_some_bytes(int fd, std::size_t n) {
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

// The temporary ofstream is flushed and closed at the end of its statement, so the whole body is
// on disk before chmod makes it executable.
void write_script(const fs::path& path, std::string_view body) {
  std::ofstream(path) << body;
  ::chmod(path.c_str(), 0755);
}

class StreamCli : public StudioCli {
 protected:
  void SetUp() override {
    StudioCli::SetUp();
    bin_ = home_ / "bin";
    fs::create_directories(bin_);
    // Stand-ins record their arguments, one per line, each call closed by "--".
    write_script(bin_ / "lk", R"(#!/bin/sh
d=$(dirname "$0")
printf '%s\n' "$@" -- >> "$d/lk.args"
name=$2
[ "$2 $3" = "list --id" ] && name=list-id
[ -f "$d/$name.out" ] && cat "$d/$name.out"
[ -f "$d/$name.err" ] && cat "$d/$name.err" >&2
exit $(cat "$d/$name.exit" 2>/dev/null || echo 0)
)");
    write_script(bin_ / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/xdg-open.args\"\n");
  }

  Answer run(std::string_view command, std::string args = "{}", Env extra = {}) {
    extra.emplace_back("PATH", bin_.string() + ":" + std::getenv("PATH"));
    extra.emplace_back("CORVANTA_STREAM_KEY", std::string(kKey));
    auto answer = invoke(command, std::move(args), extra);
    answers_ += answer.out + "\n";
    return answer;
  }

  void plan_lk(const std::string& name, std::string_view out, int exit_code = 0, std::string_view err = "") {
    std::ofstream(bin_ / (name + ".out")) << out;
    std::ofstream(bin_ / (name + ".err")) << err;
    std::ofstream(bin_ / (name + ".exit")) << exit_code;
  }
  // Empty when lk has not run since the args file was last removed.
  std::string lk_calls() { return read_file(bin_ / "lk.args").value_or(""); }

  // json_text quotes and escapes the URL, so URLs with spaces or brackets still form a valid
  // argument object; the doubled braces are fmt escapes for literal braces.
  static std::string url_args(std::string_view url) { return fmt::format(R"({{"url":{}}})", json_text(url)); }

  fs::path bin_;
  std::string answers_;  // every answer of the test, for the key search
};

TEST_F(StreamCli, RtmpAgainstFfmpegAndNginx) {
  // A real ffmpeg acts as a listening RTMP server that discards whatever it receives.
  int port = free_tcp_port();
  auto ffmpeg = LocalPeer::start(
      {"sh", "-c",
       fmt::format("echo ready; exec ffmpeg -nostdin -hide_banner -loglevel error -listen 1 -f flv -i "
                   "rtmp://127.0.0.1:{}/live -f null -",
                   port)},
      true);
  ASSERT_TRUE(ffmpeg) << ffmpeg.error();
  ASSERT_TRUE(wait_for_listener(port));
  // The leading and trailing spaces in the URL are tolerated; the answer names the address without
  // them.
  auto r = run("test_stream", url_args(fmt::format(" rtmp://127.0.0.1:{}/live ", port)));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, fmt::format(R"("Connected to 127.0.0.1:{}/live. Nothing was published.")", port));

  int nginx_port = free_tcp_port();
  fs::path prefix = home_ / "nginx";
  fs::create_directories(prefix / "logs");
  // nginx runs in the foreground as a single process, so LocalPeer owns it. Its pid and logs live
  // under the test home, where the key search can read them.
  std::ofstream(prefix / "nginx.conf") << fmt::format(R"(load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
daemon off;
master_process off;
pid {0}/nginx.pid;
error_log {0}/logs/error.log info;
events {{}}
rtmp {{ server {{ listen 127.0.0.1:{1}; application live {{ live on; }} }} }}
)",
                                                      prefix.string(), nginx_port);
  auto nginx = LocalPeer::start({"sh", "-c",
                                 fmt::format("echo ready; exec nginx -p {0} -c {0}/nginx.conf -e {0}/logs/error.log",
                                             prefix.string())},
                                true);
  ASSERT_TRUE(nginx) << nginx.error();
  ASSERT_TRUE(wait_for_listener(nginx_port));
  r = run("test_stream", url_args(fmt::format("rtmp://127.0.0.1:{}/live", nginx_port)));
  EXPECT_EQ(r.out, fmt::format(R"("Connected to 127.0.0.1:{}/live. Nothing was published.")", nginx_port));
  // The server only knows the application "live", so an unknown application makes it end the
  // session.
  r = run("test_stream", url_args(fmt::format("rtmp://127.0.0.1:{}/nope/other", nginx_port)));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, R"("capture failed: rtmp server closed the session")");

  // The test client greets the server and never names a stream: the key
  // reaches neither server.
  std::string log = read_file(prefix / "logs" / "error.log").value_or("");
  // The log shows the client reached the RTMP connect step for the right application.
  EXPECT_NE(log.find("connect: app='live'"), std::string::npos) << log;
  EXPECT_EQ(log.find(kKey), std::string::npos);
  EXPECT_EQ(answers_.find(kKey), std::string::npos) << answers_;
}

TEST_F(StreamCli, RtmpServerFaultsAndAddressRefusals) {
  {
    // Reads C0+C1 (1 + 1536 bytes) and answers with S0+S1+S2 (1 + 1536 + 1536 = 3073) whose
    // version byte is 6. Waiting for one more byte keeps the socket open until the client gives
    // up, so the answer comes from the version check and not from a closed connection.
    OneConnection wrong_version([](int fd) {
      read_some_bytes(fd, 1537);
      std::string hello(3073, '\0');
      hello[0] = '\x06';
      ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
      read_some_bytes(fd, 1);
    });
    auto r = run("test_stream", url_args(fmt::format("rtmp://127.0.0.1:{}/live", wrong_version.port())));
    EXPECT_EQ(r.out, R"("capture failed: rtmp server version 6 is not 3")");
  }
  {
    // Sends only 100 of the 3073 handshake bytes, then closes when the script returns; the answer
    // reports that count.
    OneConnection early_close([](int fd) {
      read_some_bytes(fd, 1537);
      std::string part(100, '\x03');
      ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    });
    auto r = run("test_stream", url_args(fmt::format("rtmp://127.0.0.1:{}/live", early_close.port())));
    EXPECT_EQ(r.out, R"("capture failed: rtmp S0/S1/S2 closed after 100 bytes")");
  }
  // Nothing listens on this port here, so the connect is refused. The user:pw part of the URL does
  // not appear in the answer.
  int closed = free_tcp_port();
  auto r = run("test_stream", url_args(fmt::format("rtmp://user:pw@127.0.0.1:{}/live", closed)));
  EXPECT_EQ(r.out, fmt::format(R"j("capture failed: rtmp connect to 127.0.0.1:{}: Connection refused (os error 111)")j",
                               closed));

  // Each malformed address must give exit code 1 and exactly this sentence. The last case shows
  // the scheme comparison is case-sensitive.
  const std::pair<std::string_view, std::string_view> refusals[] = {
      {"rtmp:///live", "rtmp url is missing a host"},
      {"rtmp://[::1/live", "rtmp IPv6 host is missing a closing bracket"},
      {"rtmp://[::1]x/live", "bad rtmp host [::1]x"},
      {"rtmp://::1/live", "put an IPv6 host in brackets, like rtmp://[2001:db8::1]/live"},
      {"rtmp://h:65536/live", "bad rtmp port 65536"},
      {"RTMP://h/live", "stream url must be rtmp:// or rtmps://"},
  };
  for (const auto& [url, sentence] : refusals) {
    r = run("test_stream", url_args(url));
    EXPECT_EQ(r.code, 1) << url;
    EXPECT_EQ(r.out, json_text(sentence)) << url;
  }
  // A key that an RTMP address cannot carry is refused before anything connects.
  r = invoke("test_stream", url_args("rtmp://h/live"), {{"CORVANTA_STREAM_KEY", "a/b"}});
  EXPECT_EQ(r.out, R"("CORVANTA_STREAM_KEY has a character that cannot be added to the address. The key was not saved.")");
}

// ffmpeg stand-in for the RTMPS check: answers -protocols and -version, and
// records the TLS check's arguments before printing the planned text.
class RtmpsCli : public StreamCli {
 protected:
  void SetUp() override {
    StreamCli::SetUp();
    write_script(bin_ / "fake-ffmpeg", R"(#!/bin/sh
d=$(dirname "$0")
case "$2" in
  -protocols) cat "$d/protocols"; exit 0;;
  -version) cat "$d/version"; exit 0;;
esac
printf '%s\n' "$@" -- >> "$d/ffmpeg.args"
cat "$d/tls.err" >&2
exit 1
)");
    // "rtmps" under the input protocols makes this ffmpeg look TLS-capable.
    std::ofstream(bin_ / "protocols") << "Supported file protocols:\nInput:\n  rtmps\n";
    std::ofstream(bin_ / "version") << "ffmpeg version 5.1.6\n  configuration: --enable-gnutls\n";
  }
  Answer check(const std::string& url, std::string_view tls_err) {
    std::ofstream(bin_ / "tls.err") << tls_err;
    return run("test_stream", url_args(url), {{"FFMPEG_PATH", (bin_ / "fake-ffmpeg").string()}});
  }
};

TEST_F(RtmpsCli, TlsSentencesAndTheKeyStaysOutOfFfmpeg) {
  // Only a listening TCP port is needed; the response is never used.
  HttpStub tcp([](const StubRequest&) { return StubResponse{}; });  // something to connect to
  std::string url = fmt::format("rtmps://viewer:pw@127.0.0.1:{}/app", tcp.port());
  // Each entry maps stderr from the TLS check to the expected sentence. An empty sentence means
  // the text is not a TLS failure, so the check counts as a connection.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"[tls @ 0x1] Peer certificate failed verification\n",
       "TLS certificate was rejected. The server certificate is untrusted, expired, or does not match the host. "
       "RTMPS keeps certificate checks on."},
      {"[tls @ 0x1] The certificate does not match hostname\n",
       "TLS certificate was rejected. The server certificate is untrusted, expired, or does not match the host. "
       "RTMPS keeps certificate checks on."},
      {"[tls] A TLS fatal alert has been received.\n",
       "TLS failed. The RTMPS server did not complete a TLS handshake. [tls] A TLS fatal alert has been received."},
      {"Server error: Stream not found\n", ""},
  };
  for (const auto& [err, sentence] : cases) {
    auto r = check(url, err);
    if (sentence.empty()) {
      EXPECT_EQ(r.out, fmt::format(R"("Connected to 127.0.0.1:{}/app. Nothing was published.")", tcp.port()));
    } else {
      EXPECT_EQ(r.out, json_text(sentence)) << err;
    }
  }
  std::string args = read_file(bin_ / "ffmpeg.args").value_or("");
  // The recorded arguments keep certificate checks on, drop the viewer:pw credentials from the URL
  // and ask for zero duration.
  EXPECT_NE(args.find(fmt::format("-tls_verify\n1\n-i\nrtmps://127.0.0.1:{}/app\n-t\n0\n", tcp.port())),
            std::string::npos)
      << args;
  EXPECT_EQ(args.find(kKey), std::string::npos);
  EXPECT_EQ(args.find("viewer"), std::string::npos);

  // Without rtmps among the input protocols, the answer names the ffmpeg path and the TLS
  // libraries it lacks.
  std::ofstream(bin_ / "protocols") << "Input:\n  rtmp\n";
  auto r = check(url, "");
  EXPECT_EQ(r.out, json_text("This FFmpeg has no TLS (" + (bin_ / "fake-ffmpeg").string() +
                             "). RTMPS needs FFmpeg built with openssl, gnutls, mbedtls, or securetransport."));
}

// Every stream command that sees the key, then a search of every answer,
// every file the program and the stand-ins wrote (arguments, stored files),
// and what an RTMP server received.
TEST_F(RtmpsCli, TheKeyIsInNoAnswerArgumentListFileOrWire) {
  std::string wire;
  {
    // Reads C0+C1, replies with a full 3073-byte handshake of version 3, then reads C2 (1536
    // bytes) plus up to 216 more, where the connect command begins.
    OneConnection rtmp([&wire](int fd) {
      wire = read_some_bytes(fd, 1537);
      std::string hello(3073, '\x03');
      ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
      wire += read_some_bytes(fd, 1536 + 16 + 200);
    });
    // Leaving this block runs the destructor, which joins the server thread, so wire is complete
    // before it is searched below.
    run("test_stream", url_args(fmt::format("rtmp://127.0.0.1:{}/live", rtmp.port())));
  }
  HttpStub tcp([](const StubRequest&) { return StubResponse{404, {}, ""}; });
  check(fmt::format("rtmps://127.0.0.1:{}/app", tcp.port()), "Peer certificate failed verification\n");
  // Saved addresses carry the key in an RTMP path and in a WHIP query; the stored file is later
  // checked to hold neither.
  run("save_stream_preset", fmt::format(R"({{"name":"A","url":"rtmp://h/live/{}"}})", kKey));
  run("save_stream_preset", fmt::format(R"({{"name":"B","url":"{}/whip?authorization={}"}})", tcp.base(), kKey));
  // The key is in both the URL and the result text being remembered.
  run("remember_stream_test",
      fmt::format(R"j({{"url":"rtmp://h/live","result":"failed at rtmp://h/live/{} ({})"}})j", kKey, kKey));
  run("test_all_stream_presets", "{}", {{"FFMPEG_PATH", (bin_ / "fake-ffmpeg").string()}});
  // start_stream is refused on this system, but it still sees the environment's key.
  run("start_stream", url_args("rtmp://h/live"));
  run("start_stream", url_args(tcp.base() + "/whip"));
  // The planned lk output carries a different stream key, so only kKey is searched for.
  plan_lk("create", "IngressID: IN\nURL: https://lk/w Stream Key: other\n");
  run("create_livekit_ingress");
  run("list_stream_presets");

  // The AMF string marker 0x02 and the two-byte length 5 before "tcUrl" show the connect command
  // was sent, so the wire check below is not vacuous.
  EXPECT_NE(wire.find("\x02\x00\x05tcUrl"), std::string::npos);  // the connect command did go out
  EXPECT_EQ(wire.find(kKey), std::string::npos);
  EXPECT_EQ(answers_.find(kKey), std::string::npos) << answers_;
  // Counting files guards against a search that found nothing to read.
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(home_)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::string content = read_file(entry.path()).value_or("");
    EXPECT_EQ(content.find(kKey), std::string::npos) << entry.path() << ":\n" << content;
  }
  // These files must exist, so the search covered the store and both argument logs.
  EXPECT_TRUE(fs::exists(home_ / ".corvanta" / "stream-presets.json"));
  EXPECT_TRUE(fs::exists(bin_ / "ffmpeg.args"));
  EXPECT_TRUE(fs::exists(bin_ / "lk.args"));
  EXPECT_GT(files, 5u);
}

TEST_F(StreamCli, RtmpsAgainstARealTlsServerWithAnUntrustedCertificate) {
  fs::path cert = home_ / "cert.pem";
  fs::path key = home_ / "key.pem";
  auto made = process::run({.program = "openssl",
                            .args = {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(), "-out",
                                     cert.string(), "-days", "1", "-subj", "/CN=127.0.0.1"},
                            .timeout = 60s});
  ASSERT_TRUE(made && made->success());
  int port = free_tcp_port();
  auto server = LocalPeer::start({"sh", "-c",
                                  fmt::format("echo ready; exec openssl s_server -accept 127.0.0.1:{} -cert {} -key {} "
                                              "-quiet",
                                              port, cert.string(), key.string())},
                                 true);
  ASSERT_TRUE(server) << server.error();
  ASSERT_TRUE(wait_for_listener(port));
  auto r = run("test_stream", url_args(fmt::format("rtmps://127.0.0.1:{}/live", port)));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, R"("TLS certificate was rejected. The server certificate is untrusted, expired, or does not match the host. RTMPS keeps certificate checks on.")");
}

TEST_F(StreamCli, WhipTestSendsTheKeyOnlyForTheTestedAddress) {
  // POST answers 201 with a session Location; any other method gets 200.
  HttpStub whip([](const StubRequest& r) {
    if (r.method == "POST") return StubResponse{201, {{"Location", "/whip/session/1"}}, ""};
    return StubResponse{200, {}, ""};
  });
  // The fragment is dropped and the query is kept, as the targets below show.
  auto r = run("test_stream", url_args(whip.base() + "/whip/endpoint?room=a#frag"));
  EXPECT_EQ(r.out, R"("WHIP endpoint answered 201. Nothing was published.")");
  auto seen = whip.requests();
  // One POST carrying the SDP offer, then one DELETE to the Location that ends the session.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/whip/endpoint?room=a");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer " + std::string(kKey));
  EXPECT_EQ(seen[0].header("content-type"), "application/sdp");
  EXPECT_TRUE(seen[0].body.starts_with("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\n")) << seen[0].body;
  // The offer's exact size is pinned, so any change to the SDP shows here.
  EXPECT_EQ(seen[0].body.size(), 316u);
  EXPECT_EQ(seen[1].method, "DELETE");
  // The DELETE goes to the Location path with the tested address's query appended.
  EXPECT_EQ(seen[1].target, "/whip/session/1?room=a");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer " + std::string(kKey));

  // A saved destination is tested as stored, without the environment's key.
  r = run("save_stream_preset", fmt::format(R"({{"name":"Whip","url":{}}})", json_text(whip.base() + "/whip/endpoint?authorization=old")));
  EXPECT_EQ(r.code, 0) << r.out;
  r = run("test_all_stream_presets");
  EXPECT_NE(r.out.find(R"("lastTest":"WHIP endpoint answered 201. Nothing was published.")"), std::string::npos) << r.out;
  seen = whip.requests();
  // Two requests from the earlier test plus the POST and DELETE of the preset test; the preset
  // request carries no bearer from the environment's key.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].target, "/whip/endpoint");
  EXPECT_EQ(seen[2].header("authorization"), "(none)");

  // Never over plain http to another machine.
  r = run("test_stream", url_args("http://192.0.2.7/whip"));
  EXPECT_EQ(r.out, R"("WHIP over http:// would send the key unencrypted. Use an https:// endpoint. Nothing was published.")");
  EXPECT_EQ(answers_.find(kKey), std::string::npos) << answers_;
}

TEST_F(StreamCli, SavedDestinationsThroughTheCommands) {
  // An empty store lists as an empty array, and testing all of it yields the same.
  EXPECT_EQ(run("list_stream_presets").out, "[]");
  EXPECT_EQ(run("test_all_stream_presets").out, "[]");
  int closed = free_tcp_port();
  // The credentials and the key in the path are stripped from the stored address, which becomes
  // stored_url.
  std::string url = fmt::format("rtmp://me:pw@127.0.0.1:{}/live/{}", closed, kKey);
  // The name's surrounding spaces are trimmed.
  auto r = run("save_stream_preset", fmt::format(R"({{"name":" Main ","url":{}}})", json_text(url)));
  ASSERT_EQ(r.code, 0) << r.out;
  // The id is generated, so it is read back from the answer.
  std::string id = json::parse(r.out).value().as_array()->front()["id"].as_string()->c_str();
  std::string stored_url = fmt::format("rtmp://127.0.0.1:{}/live", closed);
  EXPECT_EQ(r.out, fmt::format(R"([{{"id":"{}","name":"Main","url":"{}","lastTest":"","lastTestUnixMs":0}}])", id, stored_url));

  // The stored result is trimmed, the full URL in it is replaced by the stored address, and the
  // value after bearer= is masked.
  r = run("remember_stream_test",
          fmt::format(R"({{"url":{},"result":"  went to {} and bearer=xyz  "}})", json_text(url), url));
  auto list = json::parse(r.out).value();
  EXPECT_EQ(*list.as_array()->front()["lastTest"].as_string(),
            fmt::format("went to {} and bearer=***", stored_url));
  // A result for an unknown address changes nothing; the answer is the same list.
  EXPECT_EQ(run("remember_stream_test", R"({"url":"rtmp://nobody/live","result":"x"})").out, r.out);

  // The only preset points at a closed port, so the refused connect becomes its lastTest.
  r = run("test_all_stream_presets");
  list = json::parse(r.out).value();
  EXPECT_EQ(*list.as_array()->front()["lastTest"].as_string(),
            fmt::format("capture failed: rtmp connect to 127.0.0.1:{}: Connection refused (os error 111)", closed));
  EXPECT_EQ(run("list_stream_presets").out, r.out);

  std::string file = read_file(home_ / ".corvanta" / "stream-presets.json").value_or("");
  // The file is pretty-printed with two-space indentation and no trailing newline.
  EXPECT_TRUE(file.starts_with("[\n  {\n    \"id\": \"" + id + "\",\n    \"name\": \"Main\",\n")) << file;
  EXPECT_TRUE(file.ends_with("\n  }\n]")) << file;

  const std::pair<std::string, std::string> refused[] = {
      {R"({"name":"x","url":"ftp://h"})",
       R"("Enter an rtmp://, rtmps://, or https:// address before saving a destination.")"},
      {R"({"name":" ","url":"rtmp://h/live"})", R"("Name the destination.")"},
  };
  for (const auto& [args, answer] : refused) EXPECT_EQ(run("save_stream_preset", args).out, answer);
  // The first save adds "Second". Saving that name with Main's address then matches two different
  // entries and is refused.
  r = run("save_stream_preset", R"({"name":"Second","url":"https://w.example/whip"})");
  r = run("save_stream_preset", fmt::format(R"({{"name":"Second","url":{}}})", json_text(url)));
  EXPECT_EQ(r.out, R"("That name and address belong to two different destinations.")");

  // A truncated file makes both commands refuse, and the damaged file is left untouched.
  std::ofstream(home_ / ".corvanta" / "stream-presets.json", std::ios::trunc) << "[{";
  for (auto command : {"list_stream_presets", "test_all_stream_presets"}) {
    r = run(command);
    EXPECT_EQ(r.out, R"("stream-presets.json is damaged and was not replaced: EOF while parsing an object at line 1 column 2")");
  }
  EXPECT_EQ(read_file(home_ / ".corvanta" / "stream-presets.json").value_or(""), "[{");
  EXPECT_EQ(answers_.find(kKey), std::string::npos) << answers_;
}

TEST_F(StreamCli, StreamStartStopKeyAndStats) {
  // Only the start of each answer is compared, because the invalid-args text goes on with details.
  const std::pair<std::string, std::string> cases[] = {
      {url_args("  "), R"("a stream URL is required")"},
      {url_args("rtmp://h/live"), R"("unsupported: publishing a live stream needs capture, and this operating system has no capture backend")"},
      {url_args("https://h/whip"), R"("unsupported: publishing a live stream needs capture, and this operating system has no capture backend")"},
      {url_args("srt://h:9000"), R"("stream url must be rtmp://, rtmps://, or an http WHIP endpoint")"},
      {url_args("rtmp://a:b:c/live"), R"("put an IPv6 host in brackets, like rtmp://[2001:db8::1]/live")"},
      {R"({"url":"rtmp://h/live","longEdge":1920.5})", R"j("invalid args)j"},
  };
  for (const auto& [args, answer] : cases) {
    auto r = run("start_stream", args);
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_TRUE(r.out.starts_with(answer)) << args << " -> " << r.out;
  }
  // Stopping with nothing running still answers "stopped", and the stats are all zero.
  EXPECT_EQ(run("stop_stream").out, R"("stopped")");
  EXPECT_EQ(run("stream_stats").out, R"({"reconnecting":false,"retries":0,"bitrateKbps":0,"droppedFrames":0})");

  // Blank keys are missing, surrounding spaces are trimmed, and an inner space or a slash makes
  // the key unusable.
  const std::pair<std::string, std::string> keys[] = {
      {"", "missing"}, {"  ", "missing"}, {" abc ", "available"}, {"a b", "unusable"}, {"a/b", "unusable"}};
  for (const auto& [value, status] : keys)
    EXPECT_EQ(invoke("stream_key_status", "{}", {{"CORVANTA_STREAM_KEY", value}}).out, json_text(status)) << value;
  EXPECT_EQ(run("stream_key_status").out, R"("available")");
}

TEST_F(StreamCli, LivekitThroughTheTool) {
  // With nothing saved, every field is empty or zero.
  EXPECT_EQ(run("livekit_ingress_saved").out, R"({"ingress_id":"","name":"","created_ms":0})");

  // The ingress id is the first word after "IngressID:", so "extra" is dropped. The URL and the
  // stream key are read from one line.
  plan_lk("create", "IngressID: IN_new extra\nURL: https://lk.example/w Stream Key: sk_ingress\n");
  auto r = run("create_livekit_ingress");
  EXPECT_EQ(r.out, R"({"ingress_id":"IN_new","url":"https://lk.example/w","stream_key":"sk_ingress","saved":true,"save_error":null})");
  // The request names "corvanta" for every field left unset, with transcoding off.
  EXPECT_EQ(lk_calls(),
            "ingress\ncreate\n"
            R"({"enable_transcoding":false,"input_type":"WHIP_INPUT","name":"corvanta","participant_identity":"corvanta","participant_name":"corvanta","room_name":"corvanta"})"
            "\n--\n");
  std::string saved = read_file(home_ / ".corvanta" / "livekit-ingress.json").value_or("");
  EXPECT_NE(saved.find(R"(,"ingress_id":"IN_new","name":"corvanta","room":"corvanta","url":"https://lk.example/w"})"),
            std::string::npos)
      << saved;
  // The saved file never holds the stream key.
  EXPECT_EQ(saved.find("sk_ingress"), std::string::npos);
  auto saved_answer = json::parse(run("livekit_ingress_saved").out).value();
  // The saved creation time is reused below for IN_new, whose list entry has no created_at.
  std::uint64_t created = saved_answer["created_ms"].as_u64().value_or(0);
  EXPECT_GT(created, 0u);

  // Removing the log means lk_calls below shows only the calls made after this point.
  fs::remove(bin_ / "lk.args");
  // One item nests its status in an object and the other gives a plain string; the answer takes
  // both.
  plan_lk("list", R"({"items":[{"ingress_id":"IN_new","url":"u","name":"corvanta","room_name":"r","state":{"status":"ENDPOINT_INACTIVE"},"input_type":1},
                                {"ingress_id":"IN_old","state":"ENDPOINT_PUBLISHING","created_at":"2024-05-01T10:00:00Z"}]})");
  // Unknown arguments are ignored.
  r = run("list_livekit_ingresses", R"({"ignored":1})");
  EXPECT_EQ(r.out, fmt::format(R"([{{"ingress_id":"IN_new","name":"corvanta","state":"ENDPOINT_INACTIVE","created_ms":{},"transcoding":false}},{{"ingress_id":"IN_old","name":"","state":"ENDPOINT_PUBLISHING","created_ms":1714557600000,"transcoding":true}}])",
                               created));

  plan_lk("list-id", R"({"items":[{"ingress_id":"IN_new","state":{"status":"ENDPOINT_BUFFERING","error":""},"enable_transcoding":true}]})");
  // The id is trimmed before it is passed to lk.
  r = run("livekit_ingress_status", R"({"id":" IN_new "})");
  EXPECT_EQ(r.out, R"({"status":"ENDPOINT_BUFFERING","error":"","transcoding":true})");
  // A blank id answers empty fields without running lk, as the call log below shows.
  EXPECT_EQ(run("livekit_ingress_status", R"({"id":"  "})").out, R"({"status":"","error":"","transcoding":false})");
  r = run("livekit_ingress_status", R"({"id":"--help"})");
  // An id starting with "-" is refused, so lk never sees it as an option.
  EXPECT_EQ(r.out, R"("An ingress id cannot start with \"-\" (--help). Nothing was published.")");
  EXPECT_EQ(lk_calls(), "ingress\nlist\n--json\n--\ningress\nlist\n--id\nIN_new\n--json\n--\n");

  // The planned stderr is trimmed into the failure sentence.
  plan_lk("list", "", 1, "  twirp error: unauthenticated  ");
  EXPECT_EQ(run("list_livekit_ingresses").out,
            R"("lk ingress list failed: twirp error: unauthenticated. Nothing was published.")");
  plan_lk("list", "not json");
  EXPECT_TRUE(run("list_livekit_ingresses").out.ends_with(R"(. Nothing was published.")"));

  // With an empty stderr, the failure sentence uses lk's stdout.
  plan_lk("delete", "no such ingress", 1);
  EXPECT_EQ(run("delete_livekit_ingress", R"({"id":"IN_x"})").out,
            R"("lk ingress delete failed: no such ingress. Nothing was published.")");
  plan_lk("delete", "");
  // Deleting another id keeps the saved file; deleting the saved id removes it.
  EXPECT_EQ(run("delete_livekit_ingress", R"({"id":"IN_other"})").out, "null");
  EXPECT_TRUE(fs::exists(home_ / ".corvanta" / "livekit-ingress.json"));
  EXPECT_EQ(run("delete_livekit_ingress", R"({"id":"IN_new"})").out, "null");
  EXPECT_FALSE(fs::exists(home_ / ".corvanta" / "livekit-ingress.json"));
  EXPECT_EQ(run("delete_livekit_ingress", R"({"id":" "})").out, R"("Name the ingress id to delete. Nothing was published.")");
  EXPECT_EQ(run("reuse_livekit_ingress").out, R"("No saved LiveKit ingress. Nothing was published.")");
  // Forgetting twice answers null both times.
  EXPECT_EQ(run("forget_saved_livekit_ingress").out, "null");
  EXPECT_EQ(run("forget_saved_livekit_ingress").out, "null");
}

TEST_F(StreamCli, LivekitReuseProbesTheSavedAddressWithoutTheStreamKey) {
  HttpStub whip([](const StubRequest&) { return StubResponse{404, {}, ""}; });
  fs::create_directories(home_ / ".corvanta");
  // Written by hand, so the saved address points at the stub.
  std::ofstream(home_ / ".corvanta" / "livekit-ingress.json")
      << R"({"created_ms":5,"ingress_id":"IN_saved","name":"Desk","room":"r","url":")" << whip.base() << R"(/w"})";
  // This list output is an array with differently cased keys, and the answer still takes the URL
  // and key from it.
  plan_lk("list-id", R"([{"ingressId":"IN_saved","URL":"https://lk.example/w","streamKey":"sk_2"}])");
  auto r = run("reuse_livekit_ingress");
  EXPECT_EQ(r.out, R"({"ingress_id":"IN_saved","url":"https://lk.example/w","stream_key":"sk_2","saved":true,"save_error":null})");
  auto seen = whip.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The saved address is probed once, with no authorization header.
  EXPECT_EQ(seen[0].header("authorization"), "(none)");

  HttpStub down([](const StubRequest&) { return StubResponse{503, {}, ""}; });
  std::ofstream(home_ / ".corvanta" / "livekit-ingress.json", std::ios::trunc)
      << R"({"ingress_id":"IN_saved","url":")" << down.base() << R"(/w"})";
  // A failing probe stops reuse with the status code.
  EXPECT_EQ(run("reuse_livekit_ingress").out, R"("WHIP endpoint answered 503. The form was left unchanged. Nothing was published.")");

  // Without the tool.
  r = invoke("create_livekit_ingress", R"({"name":"x"})", {{"PATH", "/nonexistent"}});
  EXPECT_EQ(r.out, R"("Install the LiveKit CLI (lk) and set LIVEKIT_URL, LIVEKIT_API_KEY, and LIVEKIT_API_SECRET. Nothing was published.")");

  EXPECT_EQ(run("open_livekit_cli_docs").out, "null");
  // The command does not wait for the opener.
  for (int i = 0; i < 100 && !fs::exists(bin_ / "xdg-open.args"); ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(read_file(bin_ / "xdg-open.args").value_or(""), "https://docs.livekit.io/home/cli/cli-setup/\n");
}

TEST_F(StreamCli, LivekitCreateWhoseSaveFails) {
  plan_lk("create", "IngressID: IN_1\nURL: https://lk/w Stream Key: k\n");
  // A directory where the file belongs makes the save fail.
  fs::create_directories(home_ / ".corvanta" / "livekit-ingress.json");  // a folder where the file goes
  // The name is trimmed to "Desk", a null room falls back to its default, and transcoding is
  // passed on to lk.
  auto r = run("create_livekit_ingress", R"({"name":"  Desk  ","room":null,"enableTranscoding":true})");
  auto answer = json::parse(r.out).value();
  // Creation still answers with the ingress, but saved is false and save_error explains why.
  EXPECT_EQ(answer["saved"], json::Value(false));
  const std::string* why = answer["save_error"].as_string();
  ASSERT_NE(why, nullptr) << r.out;
  EXPECT_TRUE(why->starts_with("Created the ingress, but it could not be saved (")) << *why;
  EXPECT_TRUE(why->ends_with("). Nothing was published.")) << *why;
  EXPECT_NE(lk_calls().find(R"({"enable_transcoding":true,"input_type":"WHIP_INPUT","name":"Desk",)"), std::string::npos);
}

}  // namespace
}  // namespace corv::testing
