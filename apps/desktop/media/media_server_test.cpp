/*
 * Tests the desktop media server: the pure helpers (video extension check, query lookup, percent
 * encoding) and the live loopback HTTP server that serves takes from one library folder. Each
 * server test checks replies byte for byte against `whole` and `part`, talking over raw sockets
 * through `connect_to`, `exchange` and `read_to_end`. `MediaServerTest` builds a 1000-byte take
 * under a temporary home; a server test gets a URL from `take_media_url` before it asks for
 * anything, since that call chooses the library root and fixes the port and token. The later tests
 * probe link swaps, open descriptors, the per-connection slot limit, shutdown and floods of idle
 * connections.
 */
#include "corv/media/media_server.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "corv/base/paths.hpp"
#include "corv/base/text.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using testing::HomeTest;

// Only mp4, mov, m4v, mkv and webm count, matched without regard to case; a name that is only an
// extension (".mp4"), a trailing slash or a stray byte inside the extension is rejected, while
// "..mp4" still has a one-character stem.
TEST(PlayableVideo, IsOneOfFiveExtensionsInAnyCase) {
  struct Case {
    const char* path;
    bool playable;
  };
  const Case cases[] = {
      {"/lib/take.mp4", true},   {"/lib/take.MOV", true},    {"take.m4v", true},       {"/lib/a.b.MkV", true},
      {"/lib/take.WEBM", true},  {"/lib/..mp4", true},       {"/lib/.mp4", false},     {"/lib/take", false},
      {"/lib/take.", false},     {"/lib/take.avi", false},   {"/lib/take.mp4.json", false},
      {"/lib/take.mp4/", false}, {"/lib/mp4", false},        {"/lib/take.m\xffp4", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_playable_video_path(c.path), c.playable) << c.path;
}

// The query starts at the first '?', so in "/m?a=1?path=2&path=3" the first piece is "a=1?path=2"
// with key "a", and "path" is found only in the last piece. Keys must match exactly ("xpath" is
// not "path"), '+' stays literal and a bad escape such as "%zz" or a cut-off "%4" is kept as
// written.
TEST(MediaQuery, FindsTheFirstPieceAndDecodesPercentPairsOnly) {
  struct Case {
    const char* target;
    const char* key;
    std::string value;
  };
  const Case cases[] = {
      {"/media?token=abc&path=%2Ftmp%2Fa%20b.mp4", "path", "/tmp/a b.mp4"},
      {"/media?token=abc&path=x", "token", "abc"},
      {"/media?path=a&path=b", "path", "a"},
      {"/media?xpath=a&path=b", "path", "b"},
      {"/media?path", "path", ""},
      {"/media?path=", "path", ""},
      {"/media", "token", ""},
      {"/media?token=a+b", "token", "a+b"},
      {"/media?path=%zz%4", "path", "%zz%4"},
      {"/media?path=%c3%A9", "path", "\xC3\xA9"},
      {"/media?path=%ff", "path", "\xEF\xBF\xBD"},
      {"/media?path=a%00b", "path", std::string("a\0b", 3)},
      {"/m?a=1?path=2&path=3", "path", "3"},
  };
  for (const auto& c : cases) EXPECT_EQ(media_query_param(c.target, c.key), c.value) << c.target;
}

// Slashes, blanks, brackets, '+', '&', '=' and '%' are escaped, as are the UTF-8 bytes of 'é' in
// upper-case hex, while letters, digits and '.' pass through, so decoding the query gives back the
// exact path.
TEST(MediaQuery, PercentEncodingTravelsBackToTheSamePath) {
  const std::string path = "/home/ana/Vidéos/take 1 (final)+&=%.mp4";
  std::string encoded = percent_encode(path);
  EXPECT_EQ(encoded, "%2Fhome%2Fana%2FVid%C3%A9os%2Ftake%201%20%28final%29%2B%26%3D%25.mp4");
  EXPECT_EQ(media_query_param("/media?path=" + encoded, "path"), path);
}

// A raw client: one request, everything the server sends until it closes.
struct Exchange {
  // False with an empty reply when the connection could not be made.
  bool connected = false;
  std::string reply;
};

// Returns -1 when nothing accepts on the port, so a caller can tell a refused connection from an
// empty reply.
int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  // A 5-second receive timeout so that `read_to_end` ends even when the server never closes; the
  // reply is then whatever arrived first.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

std::string read_to_end(int fd) {
  std::string out;
  char buf[65536];
  while (true) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // Zero means the server closed its side; -1 means the timeout passed or an error occurred.
    // Either way the bytes read so far are the whole reply.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Exchange exchange(std::uint16_t port, std::string_view request) {
  int fd = connect_to(port);
  if (fd < 0) return {};
  // MSG_NOSIGNAL keeps the test process alive if the server has already closed the connection
  // before the request is sent.
  EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  Exchange e{true, read_to_end(fd)};
  ::close(fd);
  return e;
}

// Each extra header must carry its own "\r\n"; it lands between Host and Accept, so a malformed
// header line is still followed by a proper blank line.
std::string get(std::string_view target, std::string_view extra_headers = "") {
  return fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1\r\n{}Accept: */*\r\n\r\n", target, extra_headers);
}

// The target part of a URL the server handed out.
std::string target_of(const std::string& url) { return url.substr(url.find("/media")); }

// The exact reply expected for a whole take, headers in this order; an empty body still gets
// "Content-Length: 0".
std::string whole(std::string_view type, std::string_view body) {
  return fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: {}\r\nAccept-Ranges: bytes\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      type, body.size(), body);
}
// Inclusive range: start 100 and end 199 give Content-Length 100 and "Content-Range: bytes
// 100-199/1000" for the 1000-byte take. The type is always video/mp4 because the ranged tests only
// use .mp4 takes.
std::string part(std::string_view body, std::size_t start, std::size_t end) {
  return fmt::format(
      "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: "
      "{}\r\nConnection: close\r\nContent-Range: bytes {}-{}/{}\r\n\r\n{}",
      end - start + 1, start, end, body.size(), body.substr(start, end - start + 1));
}
// The one reply every refused or unreadable request must get, whatever the reason.
const std::string kRefused(kRefusedReply);

class MediaServerTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    library_ = home_ / "library";
    // Byte i is 'a' + (i*7) % 26, e.g. i = 4 gives 28 % 26 = 2, 'c'; the step of 7 makes
    // neighbouring ranges differ, so a shifted slice fails the comparison.
    for (int i = 0; i < 1000; ++i) body_.push_back(static_cast<char>('a' + (i * 7) % 26));
    write(library_ / "take.mp4", body_);
  }
  // Fails the test and returns "" when the take is refused; passing that "" on to `target_of`
  // would make `substr` throw std::out_of_range.
  std::string url(const std::filesystem::path& take) {
    auto u = server_.take_media_url(library_, take.string());
    EXPECT_TRUE(u) << (u ? "" : u.error());
    return u.value_or("");
  }
  std::string ask(const std::string& target, std::string_view headers = "") {
    auto e = exchange(server_.port(), get(target, headers));
    EXPECT_TRUE(e.connected);
    return e.reply;
  }

  MediaServer server_;
  std::filesystem::path library_;
  std::string body_;
};

// Ends past the take clamp to 999, and a start past it becomes the last byte (5000- gives
// 999-999). A reversed range, a suffix range, another unit or a start that overflows 64 bits gives
// the whole take with 200. An end that does not parse ("abc", or "99, 200-299" after the comma) is
// read as open. The header name matches in any case, but only without a blank before the colon,
// and only the first Range line counts.
TEST_F(MediaServerTest, RangeLinesOfATakeOf1000Bytes) {
  auto target = target_of(url(library_ / "take.mp4"));
  struct Case {
    std::string headers;
    std::string reply;
  };
  const std::string all = whole("video/mp4", body_);
  const Case cases[] = {
      {"", all},
      {"Range: bytes=100-199\r\n", part(body_, 100, 199)},
      {"Range: bytes=100-\r\n", part(body_, 100, 999)},
      {"range: bytes=0-0\r\n", part(body_, 0, 0)},
      {"RaNgE:bytes=0-0\r\n", part(body_, 0, 0)},
      {"Range: bytes=-500\r\n", all},  // counted from the end: not supported
      {"Range: bytes=900-5000\r\n", part(body_, 900, 999)},
      {"Range: bytes=5000-\r\n", part(body_, 999, 999)},
      {"Range: bytes=500-100\r\n", all},
      {"Range: bytes=100-abc\r\n", part(body_, 100, 999)},
      {"Range: 0-99\r\n", part(body_, 0, 99)},
      {"Range: bytes=0-99, 200-299\r\n", part(body_, 0, 999)},
      {"Range: bytes=bytes=+10-+20\r\n", part(body_, 10, 20)},
      {"Range: items=1-2\r\n", all},
      {"Range : bytes=100-199\r\n", all},  // a blank before the colon: no range line
      {"X-Range: bytes=1-2\r\nRange: bytes=3-4\r\nRange: bytes=5-6\r\n", part(body_, 3, 4)},
      {"Range: bytes=18446744073709551616-\r\n", all},
      {"Range: bytes=1-18446744073709551615\r\n", part(body_, 1, 999)},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(target, c.headers), c.reply) << c.headers;
}

// Even "bytes=0-0" on a zero-byte take gets a 200 with Content-Length 0, never a 206 naming a byte
// that does not exist.
TEST_F(MediaServerTest, AnEmptyTakeIsAlwaysWholeWithNoBody) {
  write(library_ / "empty.webm", "");
  auto target = target_of(url(library_ / "empty.webm"));
  for (std::string_view range : {"", "Range: bytes=0-0\r\n", "Range: bytes=5-\r\n"})
    EXPECT_EQ(ask(target, range), whole("video/webm", "")) << range;
}

// .MOV and .mkv are sent as video/mp4; only .webm is sent as video/webm.
TEST_F(MediaServerTest, ContentTypeFollowsTheExtensionInAnyCase) {
  write(library_ / "Clip.MOV", "mov");
  write(library_ / "Clip.WEBM", "webm");
  write(library_ / "clip.mkv", "mkv");
  EXPECT_EQ(ask(target_of(url(library_ / "Clip.MOV"))), whole("video/mp4", "mov"));
  EXPECT_EQ(ask(target_of(url(library_ / "Clip.WEBM"))), whole("video/webm", "webm"));
  EXPECT_EQ(ask(target_of(url(library_ / "clip.mkv"))), whole("video/mp4", "mkv"));
}

// The token must be all 64 characters, exact in case; any other token, a path that leaves the
// library by "..", by a link or by a sibling whose name only starts like the library, a non-video,
// a folder, a missing file or a NUL byte gets the refusal.
TEST_F(MediaServerTest, RefusesWithoutTheTokenOrOutsideTheLibrary) {
  auto token = server_.player_token();
  ASSERT_TRUE(token);
  ASSERT_EQ(token->size(), 64u);
  // Choosing a digit other than the real last character makes the token differ in that one place
  // only.
  std::string last = token->back() == '0' ? "1" : "0";
  auto with = [](std::string_view t, const std::filesystem::path& p) {
    return fmt::format("/media?token={}&path={}", t, percent_encode(p.string()));
  };
  write(home_ / "outside.mp4", "secret");
  write(library_ / "notes.txt", "text");
  std::filesystem::create_directories(library_ / "folder.mp4");
  std::filesystem::create_symlink(home_ / "outside.mp4", library_ / "link.mp4");
  write(home_ / "library-2" / "take.mp4", "sibling");
  ASSERT_TRUE(server_.take_media_url(library_, (library_ / "take.mp4").string()));

  const std::filesystem::path take = library_ / "take.mp4";
  struct Case {
    const char* what;
    std::string target;
  };
  const Case cases[] = {
      {"last character differs", with(token->substr(0, 63) + last, take)},
      {"63 characters", with(token->substr(0, 63), take)},
      {"upper-case token", with(text::ascii_uppercase(*token), take)},
      {"no query", "/media"},
      {"no token", fmt::format("/media?path={}", percent_encode(take.string()))},
      {"outside the library", with(*token, home_ / "outside.mp4")},
      {"a sibling folder whose name starts like the library", with(*token, home_ / "library-2" / "take.mp4")},
      {"up and out with ..", with(*token, library_ / ".." / "outside.mp4")},
      {"a link in the library pointing outside", with(*token, library_ / "link.mp4")},
      {"not a video", with(*token, library_ / "notes.txt")},
      {"a folder", with(*token, library_ / "folder.mp4")},
      {"missing", with(*token, library_ / "gone.mp4")},
      {"a NUL byte", fmt::format("/media?token={}&path={}%00.mp4", *token, percent_encode((home_ / "outside.mp4").string()))},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.target), kRefused) << c.what;
  EXPECT_EQ(ask(with(*token, take)), whole("video/mp4", body_));
  // "sub/.." is resolved on disk, not by text: while sub is missing the path fails, and once sub
  // exists the same target serves the take.
  EXPECT_EQ(ask(with(*token, library_ / "sub" / ".." / "take.mp4")), kRefused) << "sub does not exist";
  std::filesystem::create_directories(library_ / "sub");
  EXPECT_EQ(ask(with(*token, library_ / "sub" / ".." / "take.mp4")), whole("video/mp4", body_));

  // Odd request lines get the refusal too, never a crash or silence.
  for (std::string_view raw : {"\r\n\r\n", "GET\r\n\r\n", "\xff\xfe garbage", "GET /media?token=\xff HTTP/1.1\r\n\r\n"})
    EXPECT_EQ(exchange(server_.port(), raw).reply, kRefused) << raw;
}

// A refused take leaves the port at 0, so no listener is started for it. Accepted takes share one
// port and token, the path is percent-encoded in the URL, and a call with a new library folder
// moves the root, so URLs under the old one stop serving.
TEST_F(MediaServerTest, TakeMediaUrlChecksTheTakeAndReusesPortAndToken) {
  EXPECT_EQ(server_.take_media_url(library_, (home_ / "elsewhere.mp4").string()).error(), kTakeCannotPlay);
  EXPECT_EQ(server_.port(), 0) << "a refused take starts nothing";

  write(library_ / "a b é.mp4", "x");
  auto first = url(library_ / "take.mp4");
  auto second = url(library_ / "a b é.mp4");
  auto token = server_.player_token();
  ASSERT_TRUE(token);
  EXPECT_EQ(first, fmt::format("http://127.0.0.1:{}/media?token={}&path={}", server_.port(), *token,
                               percent_encode((library_ / "take.mp4").string())));
  EXPECT_NE(second.find("a%20b%20%C3%A9.mp4"), std::string::npos) << second;
  EXPECT_EQ(ask(target_of(second)), whole("video/mp4", "x"));

  // A new library folder moves the root: takes of the old one are refused.
  auto other = home_ / "other-library";
  write(other / "new.mp4", "new");
  auto moved = server_.take_media_url(other, (other / "new.mp4").string());
  ASSERT_TRUE(moved);
  EXPECT_EQ(ask(target_of(first)), kRefused);
  EXPECT_EQ(ask(target_of(*moved)), whole("video/mp4", "new"));
}

// `servable_media_path` checks once; `open_servable_media` must not follow a link put in place
// later, whether the file itself or a folder on the way was swapped. The folder case has its own
// error text.
TEST_F(MediaServerTest, LinksSwappedInAfterTheCheckAreNotFollowed) {
  write(home_ / "outside" / "take.mp4", "secret");
  auto checked = servable_media_path(library_ / "take.mp4", library_);
  ASSERT_TRUE(checked);
  auto opened = open_servable_media(*checked);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->size, 1000u);
  ::close(opened->fd);

  // The file itself becomes a link.
  std::filesystem::remove(library_ / "take.mp4");
  std::filesystem::create_symlink(home_ / "outside" / "take.mp4", library_ / "take.mp4");
  EXPECT_FALSE(open_servable_media(*checked));

  // A folder on the way becomes a link.
  write(library_ / "day" / "take.mp4", "inside");
  checked = servable_media_path(library_ / "day" / "take.mp4", library_);
  ASSERT_TRUE(checked);
  std::filesystem::rename(library_ / "day", home_ / "day-old");
  std::filesystem::create_directory_symlink(home_ / "outside", library_ / "day");
  auto swapped = open_servable_media(*checked);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error(), "the take moved after it was checked");
}

// Opens beneath a folder answer ENOSYS while it lives, as on a system that
// refuses openat2.
struct Openat2Refused {
  // Switches the refusal on for the object's lifetime; the destructor always switches it off, so a
  // failing assertion leaves later tests unaffected.
  explicit Openat2Refused(bool refused) { refuse_openat2_for_testing(refused); }
  ~Openat2Refused() { refuse_openat2_for_testing(false); }
  // Not copyable, so exactly one destructor resets the switch.
  Openat2Refused(const Openat2Refused&) = delete;
  Openat2Refused& operator=(const Openat2Refused&) = delete;
};

// Every case is tried with and without openat2 and under three spellings of the root (plain,
// through a link to it, with a trailing slash). Accepted takes report the name they were opened by
// and their size: 1000 bytes for take.mp4, 4 for the "webm" clip.
TEST_F(MediaServerTest, OpensATakeByEveryNameTheCheckAcceptsWithOrWithoutOpenat2) {
  write(home_ / "outside" / "take.mp4", "secret");
  write(library_ / "clip.webm", "webm");
  std::filesystem::create_symlink(library_ / "clip.webm", library_ / "alias.mp4");
  std::filesystem::create_symlink(home_ / "outside" / "take.mp4", library_ / "escape.mp4");
  std::filesystem::create_directory_symlink(home_ / "outside", library_ / "away");
  std::filesystem::create_directories(library_ / "sub");
  std::filesystem::create_directories(library_ / "folder.mp4");
  std::filesystem::create_directory_symlink(library_, home_ / "library-link");
  struct Case {
    std::filesystem::path path;
    std::optional<std::string> name;  // the name served by; none when refused
  };
  const Case cases[] = {
      {library_ / "take.mp4", "take.mp4"},
      {home_ / "library-link" / "take.mp4", "take.mp4"},
      {library_ / "sub" / ".." / "take.mp4", "take.mp4"},
      {library_ / ".." / "library" / "take.mp4", "take.mp4"},
      {library_ / "." / "take.mp4", "take.mp4"},
      {library_ / "alias.mp4", "clip.webm"},  // a link inside to a take inside: served as its target
      {library_ / "escape.mp4", std::nullopt},
      {library_ / "away" / "take.mp4", std::nullopt},
      {library_ / "sub" / ".." / ".." / "outside" / "take.mp4", std::nullopt},
      {library_ / "nope" / ".." / "take.mp4", std::nullopt},
      {home_ / "outside" / "take.mp4", std::nullopt},
      {library_, std::nullopt},
      {library_ / "folder.mp4", std::nullopt},
      {library_ / "gone.mp4", std::nullopt},
      {library_ / "take.mp4" / "x.mp4", std::nullopt},
  };
  for (bool refused : {false, true}) {
    Openat2Refused mode(refused);
    for (const auto& root : {library_, home_ / "library-link", std::filesystem::path(library_.string() + "/")})
      for (const auto& c : cases) {
        auto opened = open_library_media(root, c.path);
        std::string where = fmt::format("{} in {}{}", c.path.string(), root.string(), refused ? ", openat2 refused" : "");
        ASSERT_EQ(opened.has_value(), c.name.has_value()) << where;
        if (!opened) continue;
        EXPECT_EQ(opened->name, *c.name) << where;
        EXPECT_EQ(opened->size, *c.name == "take.mp4" ? 1000u : 4u) << where;
      }
  }
}

// The same swaps as above, made after the URLs were handed out and the first requests served: each
// later request checks again and gets the refusal, with and without openat2.
TEST_F(MediaServerTest, LinksSwappedInAfterTheTakeWasHandedOutAreNotFollowed) {
  write(home_ / "outside" / "take.mp4", "secret");
  write(library_ / "day" / "take.mp4", "inside");
  auto take = target_of(url(library_ / "take.mp4"));
  auto in_day = target_of(url(library_ / "day" / "take.mp4"));
  EXPECT_EQ(ask(take), whole("video/mp4", body_));
  EXPECT_EQ(ask(in_day), whole("video/mp4", "inside"));

  // The file itself and a folder on the way become links out of the library.
  std::filesystem::remove(library_ / "take.mp4");
  std::filesystem::create_symlink(home_ / "outside" / "take.mp4", library_ / "take.mp4");
  std::filesystem::rename(library_ / "day", home_ / "day-old");
  std::filesystem::create_directory_symlink(home_ / "outside", library_ / "day");
  for (bool refused : {false, true}) {
    Openat2Refused mode(refused);
    EXPECT_EQ(ask(take), kRefused) << refused;
    EXPECT_EQ(ask(in_day), kRefused) << refused;
  }
}

// No descriptor of the process may point into the library after a reply, and the library is found
// again by its path on each request: once the folder moves away the target is refused, and a new
// folder with the same name serves.
TEST_F(MediaServerTest, EachRequestFindsTheLibraryFolderAnewAndKeepsNothingOpenAfter) {
  auto target = target_of(url(library_ / "take.mp4"));
  EXPECT_EQ(ask(target), whole("video/mp4", body_));
  // Nothing of the library stays open between requests (a drive holding it
  // can unmount).
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto named = std::filesystem::read_symlink(entry.path(), ec);
    // A descriptor that is not a link is skipped, because the error code is then set.
    EXPECT_FALSE(!ec && path_is_inside(named, library_)) << named;
  }
  // The folder moved away and made again under its name: the new one serves.
  std::filesystem::rename(library_, home_ / "library-old");
  EXPECT_EQ(ask(target), kRefused);
  write(library_ / "take.mp4", "again");
  EXPECT_EQ(ask(target), whole("video/mp4", "again"));
}

// A server built on a custom random source: a missing source yields the system's error text, a
// short one "failed to fill whole buffer". Neither failure is kept, so the next call tries again.
TEST_F(MediaServerTest, AnUnreadableTokenSourceAnswersTheSystemsTextAndIsTriedAgain) {
  auto source = home_ / "random";
  MediaServer server(source);
  const auto take = (library_ / "take.mp4").string();
  auto answer = server.take_media_url(library_, take);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "No such file or directory (os error 2)");
  // The listener is already up when the token fails, and with no token every request is refused,
  // including an empty token.
  ASSERT_NE(server.port(), 0) << "the server listens already";
  EXPECT_EQ(exchange(server.port(), get("/media?token=&path=")).reply, kRefused);

  write(source, "short");
  EXPECT_EQ(server.take_media_url(library_, take).error(), "failed to fill whole buffer");

  // 32 bytes of 0x01 make the token "01" written 32 times, 64 characters, two lower-case hex
  // digits per byte.
  write(source, std::string(32, '\x01'));
  std::string expected;
  for (int i = 0; i < 32; ++i) expected += "01";
  auto url = server.take_media_url(library_, take);
  ASSERT_TRUE(url);
  EXPECT_NE(url->find("token=" + expected + "&"), std::string::npos);
  write(source, std::string(32, '\x02'));
  // Rewriting the source afterwards changes nothing: the token is read once.
  EXPECT_EQ(server.player_token(), expected) << "made once, then kept";
}

// Counts this process's open descriptors; the directory iterator's own descriptor is counted each
// time too, so counts stay comparable.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Fills every slot of the server with a whole reply of `target` that its
// client does not read, and checks that one more connection waits until a
// slot is freed. The clients still open.
std::vector<int> fill_every_slot(std::uint16_t port, const std::string& target) {
  // The test expects exactly 64 slots: 64 stalled replies, then a 65th connection that gets
  // nothing until one is closed.
  const std::string request = get(target);
  auto connect_small = [&] {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small receive buffer, together with the 32 MiB take, keeps a reply from being sent to the
    // end while nobody reads it.
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    return fd;
  };
  auto replied_within = [](int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
  };
  auto head_of = [](int fd) {
    // 15 bytes is the length of "HTTP/1.1 200 OK"; MSG_WAITALL waits for all of them, and a failed
    // recv gives an empty string through max(0, n).
    char head[15] = {};
    return std::string(head, static_cast<std::size_t>(std::max<ssize_t>(0, ::recv(fd, head, sizeof head, MSG_WAITALL))));
  };
  std::vector<int> stalled;
  for (int i = 0; i < 64; ++i) {
    stalled.push_back(connect_small());
    EXPECT_TRUE(replied_within(stalled.back(), 5000)) << "connection " << i;
    EXPECT_EQ(head_of(stalled.back()), "HTTP/1.1 200 OK") << "connection " << i;
  }
  int next = connect_small();
  EXPECT_FALSE(replied_within(next, 500)) << "every slot is taken by a reply in progress";
  ::close(stalled.front());
  stalled.erase(stalled.begin());
  EXPECT_TRUE(replied_within(next, 5000)) << "a freed slot goes to the connection that waited";
  EXPECT_EQ(head_of(next), "HTTP/1.1 200 OK");
  stalled.push_back(next);
  return stalled;
}

// A take too big for the sockets' buffers, so that a reply its client does
// not read stays in progress.
std::filesystem::path big_take(const std::filesystem::path& library) {
  // Creates an empty file, then grows it to 32 << 20 = 33554432 bytes of zeros.
  auto big = library / "big.mp4";
  { std::ofstream create(big); }
  std::filesystem::resize_file(big, 32u << 20);
  return big;
}

// 16 threads each make 25 requests, every fifth whole and the rest random ranges, all checked byte
// for byte. Afterwards the descriptor count must return to what it was, and every slot must be
// free again.
TEST_F(MediaServerTest, ManyClientsAtOnceGetTheirBytesAndEveryConnectionIsAccountedFor) {
  auto target = target_of(url(library_ / "take.mp4"));
  auto big = target_of(url(big_take(library_)));
  const std::size_t before = open_descriptors();
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 16; ++t)
    clients.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < 25; ++i) {
        // start is 0..999 and end = start + r % (1000 - start) stays within 999; with start 999
        // the divisor is 1, so end is 999 and never past the take.
        std::size_t start = random() % 1000;
        std::size_t end = start + random() % (1000 - start);
        bool whole_take = i % 5 == 0;
        auto reply = exchange(server_.port(), get(target, whole_take ? "" : fmt::format("Range: bytes={}-{}\r\n", start, end)));
        if (reply.reply != (whole_take ? whole("video/mp4", body_) : part(body_, start, end))) ++wrong;
      }
    });
  for (auto& c : clients) c.join();
  EXPECT_EQ(wrong.load(), 0);
  // The server closes its side of the last exchanges after the clients have read them.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls for up to 30 s, since the server may close its side a little after the client has read
  // the reply.
  while (open_descriptors() != before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(open_descriptors(), before);
  // Every slot came back, and no more.
  for (int fd : fill_every_slot(server_.port(), big)) ::close(fd);
}

// With all 64 slots held by stalled replies, destroying the server must return within 3 s.
TEST_F(MediaServerTest, StoppingCutsRepliesInProgressShort) {
  auto server = std::make_unique<MediaServer>();
  auto u = server->take_media_url(library_, big_take(library_).string());
  ASSERT_TRUE(u);
  auto stalled = fill_every_slot(server->port(), target_of(*u));
  auto start = std::chrono::steady_clock::now();
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "replies make no progress for 5 s";
  for (int fd : stalled) ::close(fd);
}

// 200 connections that send nothing, then a player with a 1.5 s receive timeout, shorter than the
// 2 s an idle connection is given for its request: the player must still get its reply.
TEST_F(MediaServerTest, AFloodOfIdleConnectionsDoesNotKeepThePlayerOut) {
  auto target = target_of(url(library_ / "take.mp4"));
  auto threads = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  const std::size_t before = threads();
  std::vector<int> idle;
  for (int i = 0; i < 200; ++i) {
    int fd = connect_to(server_.port());
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  // Idle connections wait 2 s for their request; the player must not.
  int fd = connect_to(server_.port());
  ASSERT_GE(fd, 0);
  // 1.5 s: an answer only after an idle connection's 2 s wait would end the read with an empty or
  // partial reply.
  timeval tv{1, 500'000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string request = get(target);
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  EXPECT_EQ(read_to_end(fd), whole("video/mp4", body_));
  ::close(fd);
  // By the player's answer the server had taken every idle connection.
  EXPECT_EQ(threads(), before) << "connections start no thread";
  // The oldest idle ones were closed at once, without a reply.
  timeval short_wait{0, 500'000};
  ::setsockopt(idle.front(), SOL_SOCKET, SO_RCVTIMEO, &short_wait, sizeof short_wait);
  char byte = 0;
  // recv of 0 means the server closed the oldest idle connection, with no byte sent.
  EXPECT_EQ(::recv(idle.front(), &byte, 1, 0), 0);
  for (int f : idle) ::close(f);
}

// A flood of connections that send nothing, 8 threads each keeping 16
// open, beside a player asking 200 times: each new flood connection at the
// limit drops an older one that sent nothing, never the player's, whose
// request has arrived. A flood thread makes a new connection once the server
// closed its oldest, so that the flood never overfills the listener's
// backlog, where the system would hold back the player's request as well.
TEST_F(MediaServerTest, AFloodBesideThePlayerDropsNoneOfThePlayersRequests) {
  // Eight flood threads each keep up to 16 connections that send nothing, then the player asks 200
  // times; every one of those requests must get the whole take.
  auto target = target_of(url(library_ / "take.mp4"));
  // The flood makes no connection while the player connects and sends: until
  // its request arrives, the player's connection is one that sent nothing,
  // and only a connection made meanwhile could take its place.
  std::atomic<bool> player_connecting{false};
  // Flood threads announce a connect here before checking `player_connecting`; the player sets its
  // flag and then waits for this count to fall to zero, so no flood connect overlaps the player's
  // connect and send.
  std::atomic<int> flood_connecting{0};
  std::atomic<int> dropped{0};  // flood connections the server closed unanswered
  // The destructor stops and joins the threads even when an ASSERT returns early from the test, so
  // no thread outlives the variables it uses.
  struct Flood {
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    ~Flood() {
      done.store(true);
      for (auto& t : threads) t.join();
    }
  } flood;
  auto& done = flood.done;
  for (int t = 0; t < 8; ++t)
    flood.threads.emplace_back([&] {
      std::vector<int> open;
      while (!done.load()) {
        ++flood_connecting;
        if (player_connecting.load()) {
          --flood_connecting;
          std::this_thread::yield();
          continue;
        }
        int fd = connect_to(server_.port());
        --flood_connecting;
        if (fd < 0) continue;
        open.push_back(fd);
        // Above 16 open, a thread waits on its oldest connection; only when the server has closed
        // it (recv gives 0) is it counted as dropped, and only then does the thread make a new
        // one.
        while (open.size() > 16 && !done.load()) {
          pollfd closed{open.front(), POLLIN, 0};
          if (::poll(&closed, 1, 100) != 1) continue;
          char byte = 0;
          // MSG_DONTWAIT because poll has already reported the socket readable; any other result
          // closes it without counting a drop.
          if (::recv(open.front(), &byte, 1, MSG_DONTWAIT) == 0) ++dropped;
          ::close(open.front());
          open.erase(open.begin());
        }
      }
      for (int fd : open) ::close(fd);
    });
  // The flood is at the limit once the server drops its connections.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (dropped.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(dropped.load(), 0) << "the flood never reached the limit";

  const std::string request = get(target), expected = whole("video/mp4", body_);
  int answered = 0, silent = 0;
  for (int i = 0; i < 200; ++i) {
    player_connecting.store(true);
    while (flood_connecting.load() != 0) std::this_thread::yield();
    // Flood threads are held back here, so the player's connection cannot be taken for an older
    // idle one before its request arrives.
    int fd = connect_to(server_.port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    player_connecting.store(false);
    timeval generous{60, 0};  // a sanitizer build on a busy machine is slow
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &generous, sizeof generous);
    std::string reply = read_to_end(fd);
    ::close(fd);
    answered += reply == expected ? 1 : 0;
    silent += reply.empty() ? 1 : 0;
  }
  // `silent` counts replies with no byte at all, which tells requests dropped outright from
  // replies cut short.
  EXPECT_EQ(answered, 200) << silent << " of the player's requests ended without a byte";
}

}  // namespace
}  // namespace corv::desktop
