// Playing library takes through `take_media_url` and the loopback media
// server of a running program, checked byte for byte with a raw socket client
// and with curl.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "../support/repl_session.hpp"
#include "../support/studio_cli.hpp"
#include "corv/base/json.hpp"
#include "corv/base/process.hpp"

namespace corv::testing {
namespace {

// Fixture: SetUp writes a 1000-byte take into the default library folder and starts one `corvanta`
// repl, so every URL in a test comes from the same running program and its loopback media server.
class MediaCli : public StudioCli {
 protected:
  void SetUp() override {
    StudioCli::SetUp();
    library_ = home_ / ".corvanta";  // the library folder when the settings name none
    std::filesystem::create_directories(library_);
    // Byte n of the take is n % 251, so a slice served from the wrong offset shows up; for
    // example, offsets 0 and 251 both hold 0, and offset 900 holds 147.
    for (int i = 0; i < 1000; ++i) body_.push_back(static_cast<char>(i % 251));
    put(library_ / "take.mp4", body_);
    // CORVANTA_HOME points the program at the test home, so its library is home_/.corvanta, the
    // folder created above.
    auto repl = ReplSession::start(CORVANTA_BIN, {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}});
    ASSERT_TRUE(repl) << repl.error();
    repl_.emplace(std::move(*repl));
  }
  void TearDown() override {
    // The repl is ended before the base teardown runs, so the program is not left running past the
    // test.
    repl_.reset();
    StudioCli::TearDown();
  }

  static void put(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The URL of a take from the running program, or its error sentence.
  std::string media_url(const std::filesystem::path& take) {
    // json_text quotes and escapes the path, so names with spaces, quotes or é still form valid
    // JSON arguments.
    auto line = repl_->call("take_media_url", fmt::format(R"({{"path":{}}})", json_text(take.string())));
    auto answer = json::parse(line);
    EXPECT_TRUE(answer) << line;
    if (!answer) return {};
    // Reads "value" when "ok" is true and "error" otherwise; a missing or non-string field gives
    // an empty string, which then fails the caller's comparison.
    const auto* value = (*answer)[(*answer)["ok"].as_bool() && *(*answer)["ok"].as_bool() ? "value" : "error"].as_string();
    return value ? *value : std::string{};
  }

  static std::string raw_get(std::uint16_t port, std::string_view request) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buf[4096];
      for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
  }

  static std::string curl(const std::string& url, std::vector<std::string> extra = {}) {
    // -i puts the status line and headers in the output so whole responses can be compared;
    // --max-time 10 stays inside the 20 s process timeout.
    std::vector<std::string> args{"-sS", "-i", "--max-time", "10"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(url);
    auto r = process::run({.program = "curl", .args = args, .timeout = std::chrono::seconds(20)});
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? r->out : std::string{};
  }

  static std::uint16_t port_of(const std::string& url) {
    return static_cast<std::uint16_t>(std::stoi(url.substr(std::string("http://127.0.0.1:").size())));
  }

  std::filesystem::path library_;
  std::string body_;
  std::optional<ReplSession> repl_;
};

constexpr std::string_view kCannotPlay = "This take cannot play here. The file is still in the library.";

TEST_F(MediaCli, TakesPlayByteForByteThroughTheRunningProgram) {
  auto url = media_url(library_ / "take.mp4");
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  EXPECT_EQ(media_url(library_ / "take.mp4"), url) << "the same port and token on a second call";
  // The request target is the path and query from "/media" on, as a raw request line needs.
  auto target = url.substr(url.find("/media"));

  // A range that ends past the file is clipped to the last byte: 900-5000 on 1000 bytes is served
  // as 900-999, 100 bytes.
  EXPECT_EQ(raw_get(port_of(url), fmt::format("GET {} HTTP/1.1\r\nHost: x\r\nrange: bytes=900-5000\r\n\r\n", target)),
            "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: "
            "100\r\nConnection: close\r\nContent-Range: bytes 900-999/1000\r\n\r\n" +
                body_.substr(900));
  EXPECT_EQ(curl(url),
            "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: 1000\r\nConnection: "
            "close\r\n\r\n" +
                body_);
  EXPECT_EQ(curl(url, {"-H", "Range: bytes=100-199"}),
            "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: "
            "100\r\nConnection: close\r\nContent-Range: bytes 100-199/1000\r\n\r\n" +
                body_.substr(100, 100));
  auto other_token = url;
  // Flips the token's first character between 'a' and 'b', so it differs from the real token in
  // exactly one place; the server answers 404 rather than serving the file.
  other_token[other_token.find("token=") + 6] = other_token[other_token.find("token=") + 6] == 'a' ? 'b' : 'a';
  EXPECT_EQ(curl(other_token), "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");

  // A take whose name needs encoding, in capitals.
  put(library_ / "Demo take é.WEBM", "webm");
  auto webm = media_url(library_ / "Demo take é.WEBM");
  // Spaces become %20 and é becomes its UTF-8 bytes %C3%A9; the capitalised .WEBM extension still
  // maps to video/webm.
  EXPECT_NE(webm.find("Demo%20take%20%C3%A9.WEBM"), std::string::npos) << webm;
  EXPECT_EQ(curl(webm), "HTTP/1.1 200 OK\r\nContent-Type: video/webm\r\nAccept-Ranges: bytes\r\nContent-Length: "
                        "4\r\nConnection: close\r\n\r\nwebm");
}

TEST_F(MediaCli, OnlyVideosInsideTheLibraryGetAUrl) {
  put(home_ / "outside.mp4", "x");
  put(library_ / "notes.txt", "x");
  std::filesystem::create_symlink(home_ / "outside.mp4", library_ / "link.mp4");
  // Outside the library, not a video, a symlink leading out, a missing file, and a ".." escape all
  // get the same sentence.
  for (const auto& take : {home_ / "outside.mp4", library_ / "notes.txt", library_ / "link.mp4", library_ / "gone.mp4",
                           library_ / ".." / "outside.mp4"})
    EXPECT_EQ(media_url(take), kCannotPlay) << take;
  // A separate one-shot process: an empty path fails the argument check with exit code 1 before
  // any library check.
  auto r = invoke("take_media_url", R"({"path":""})");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, R"("invalid args `path` for command `take_media_url`: the path is empty")");
  r = invoke("take_media_url", "{}");
  EXPECT_EQ(r.out, R"("invalid args `path` for command `take_media_url`: command take_media_url missing required key path")");
}

}  // namespace
}  // namespace corv::testing
