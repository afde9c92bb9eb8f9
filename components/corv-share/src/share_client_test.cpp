/*
 * Tests that run the share client against FakeService, an in-memory sender that records each
 * request and answers from a map keyed by "METHOD url". Requests missing from the map get a
 * scripted good reply. The fixture writes a 5-byte Clip.MOV into a temporary folder before each
 * test. The cases check request order, headers and bodies, error texts, which cleanup follows each
 * failure, and that rejected files send nothing.
 */
#include "corv/share/share_client.hpp"
#include "corv/test_support/temp_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>

namespace corv::share {
namespace {

namespace fs = std::filesystem;
using Answer = std::expected<http::Response, http::Error>;

// Mirrors the sender's contract: status 400 or above comes back as an error that still carries the
// response, which reply_of unwraps.
Answer reply(long status, std::string body) {
  http::Response r{status, {}, std::move(body)};
  if (status >= 400) return std::unexpected(http::Error{"HTTP status " + std::to_string(status), std::move(r)});
  return r;
}

struct Sent {
  std::string line;  // "METHOD url"
  std::vector<http::Header> headers;
  std::string body;
  bool secret = false;
};

// The service: each request line gets its scripted answer, or a good one.
class FakeService {
 public:
  // answers is consulted before the defaults, and sent keeps every request in order.
  std::map<std::string, Answer> answers;
  std::vector<Sent> sent;

  http::Sender sender() {
    // The lambda captures this, so a sender is valid only while its FakeService lives at that
    // address. The fixture reassigns service_ in place, which keeps the address.
    return [this](const http::Request& r) -> Answer {
      Sent s{r.method + " " + r.url, r.headers, {}, r.secret};
      if (const auto* text = std::get_if<std::string>(&r.body)) s.body = *text;
      // A file body is read from its descriptor up to the stated size. A failed read leaves the
      // body empty through the max with 0.
      if (const auto* file = std::get_if<http::FileBody>(&r.body)) {
        s.body.resize(file->size);
        s.body.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::read(file->fd, s.body.data(), file->size))));
      }
      sent.push_back(s);
      if (auto it = answers.find(s.line); it != answers.end()) return it->second;
      return good(s.line);
    };
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& s : sent) out.push_back(s.line);
    return out;
  }

 private:
  // The upload reply carries an extra field, which decoding tolerates. The video id "v 1/2" holds
  // a blank and a slash to exercise percent-encoding in the DELETE path. Any other line, such as
  // the abort, gets 200 "{}".
  static Answer good(const std::string& line) {
    if (line == "POST https://s.test/api/upload")
      return reply(200, R"({"presignedUrl":"https://bucket.test/o?sig=1","videoUrl":"https://cdn.test/o","key":"k/1","extra":1})");
    if (line == "PUT https://bucket.test/o?sig=1") return reply(200, "ignored");
    if (line == "POST https://s.test/api/videos") return reply(201, R"({"id":"v 1/2"})");
    if (line == "POST https://s.test/api/share") return reply(200, R"({"shareLink":"https://s.test/l/1"})");
    if (line == "POST https://s.test/api/auth/desktop-exchange") return reply(200, R"({"token":"sess"})");
    return reply(200, "{}");
  }
};

class ShareClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // Five bytes with an upper-case extension, so the content type must be found without regard to
    // case.
    std::ofstream(dir_ / "Clip.MOV") << "movie";
  }

  std::expected<std::string, ShareError> share(const fs::path& file) {
    // The https base selects the __Secure- cookie name.
    return upload_and_share(service_.sender(), "https://s.test", "sess", file, "Corvanta", "a@b.test");
  }

  test_support::TempFolder temp_{"corv-share"};
  fs::path dir_ = temp_.path();
  FakeService service_;
};

TEST_F(ShareClient, UploadsRecordsAndSharesWithTheSessionCookie) {
  EXPECT_EQ(share(dir_ / "Clip.MOV").value_or("<error>"), "https://s.test/l/1");
  // Exactly four requests in order: upload, PUT, videos, share.
  ASSERT_EQ(service_.sent.size(), 4u);
  const std::vector<http::Header> json_headers{{"Content-Type", "application/json"},
                                               {"Cookie", "__Secure-better-auth.session_token=sess"}};
  const auto& upload = service_.sent[0];
  EXPECT_EQ(upload.line, "POST https://s.test/api/upload");
  EXPECT_EQ(upload.headers, json_headers);
  EXPECT_EQ(upload.body, R"({"contentType":"video/quicktime","filename":"Clip.MOV","size":5})");
  const auto& put = service_.sent[1];
  EXPECT_EQ(put.line, "PUT https://bucket.test/o?sig=1");
  // The PUT to the signed address carries no Cookie.
  EXPECT_EQ(put.headers, (std::vector<http::Header>{{"Content-Type", "video/quicktime"}, {"Content-Length", "5"}}));
  EXPECT_EQ(put.body, "movie");
  EXPECT_EQ(service_.sent[2].body, R"({"duration":0,"title":"Corvanta","url":"https://cdn.test/o"})");
  EXPECT_EQ(service_.sent[2].headers, json_headers);
  EXPECT_EQ(service_.sent[3].body, R"({"email":"a@b.test","videoId":"v 1/2"})");
  for (const auto& s : service_.sent) EXPECT_TRUE(s.secret) << s.line;
}

// Failures before a key exists send nothing more. Transfer failures, including a 307, add an
// abort. A video failure adds an abort whose 500 is dropped. A share failure adds a DELETE with
// the id encoded as v%201%2F2.
TEST_F(ShareClient, EachFailureCleansUpWhatWasStarted) {
  const std::string upload = "POST https://s.test/api/upload", put = "PUT https://bucket.test/o?sig=1",
                    videos = "POST https://s.test/api/videos", share_line = "POST https://s.test/api/share",
                    abort = "POST https://s.test/api/upload/abort",
                    remove = "DELETE https://s.test/api/videos/v%201%2F2";
  struct Case {
    const char* what;
    std::map<std::string, Answer> answers;
    std::string error;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"upload refused", {{upload, reply(401, "no session")}}, "http 401: no session", {upload}},
      {"upload unreachable", {{upload, std::unexpected(http::Error{"Could not connect", {}})}}, "transport: Could not connect",
       {upload}},
      {"upload without key", {{upload, reply(200, R"({"presignedUrl":"a","videoUrl":"b"})")}},
       "json: missing field `key` at line 1 column 35", {upload}},
      {"upload with two values", {{upload, reply(200, R"({"presignedUrl":"a","videoUrl":"b","key":"k"} {})")}},
       "json: trailing characters at line 1 column 47", {upload}},
      {"upload key not text", {{upload, reply(200, R"({"presignedUrl":"a","videoUrl":"b","key":1})")}},
       "json: invalid type: integer `1`, expected a string at line 1 column 42", {upload}},
      {"transfer refused", {{put, reply(403, "<Error>AccessDenied</Error>")}}, "http 403: <Error>AccessDenied</Error>",
       {upload, put, abort}},
      {"transfer 3xx", {{put, reply(307, "")}}, "http 307: ", {upload, put, abort}},
      {"transfer broken", {{put, std::unexpected(http::Error{"Connection reset", {}})}}, "transport: Connection reset",
       {upload, put, abort}},
      {"video refused; the abort's own failure is dropped",
       {{videos, reply(500, "db")}, {abort, reply(500, "abort broke")}}, "http 500: db", {upload, put, videos, abort}},
      {"share refused", {{share_line, reply(422, "bad email")}}, "http 422: bad email",
       {upload, put, videos, share_line, remove}},
      {"share answer not text", {{share_line, reply(200, "\xff")}}, "json: EOF while parsing a value at line 1 column 0",
       {upload, put, videos, share_line, remove}},
  };
  for (const auto& c : cases) {
    // A fresh fake per case keeps earlier answers and records from leaking into the next.
    service_ = FakeService{};
    service_.answers = c.answers;
    auto got = share(dir_ / "Clip.MOV");
    EXPECT_EQ(got ? "<ok>" : got.error().text(), c.error) << c.what;
    EXPECT_EQ(service_.lines(), c.lines) << c.what;
  }
  service_ = FakeService{};
  service_.answers = {{put, reply(403, "denied")}};
  (void)share(dir_ / "Clip.MOV");
  // The abort body carries the key from the upload reply, and the cookie is its last header.
  EXPECT_EQ(service_.sent.back().body, R"({"key":"k/1"})");
  EXPECT_EQ(service_.sent.back().headers.back().value, "__Secure-better-auth.session_token=sess");
  service_.answers = {{share_line, reply(500, "x")}};
  service_.sent.clear();
  (void)share(dir_ / "Clip.MOV");
  // The DELETE carries only the Cookie header and has an empty body.
  EXPECT_EQ(service_.sent.back().headers,
            (std::vector<http::Header>{{"Cookie", "__Secure-better-auth.session_token=sess"}}));
  EXPECT_EQ(service_.sent.back().body, "");
}

TEST_F(ShareClient, FilesAreCheckedBeforeAnythingIsSent) {
  // Each of these lacks an accepted extension, including ".mp4", whose only dot is leading.
  for (const char* name : {"notes.txt", "noext", ".mp4"}) {
    std::ofstream(dir_ / name) << "x";
    auto got = share(dir_ / name);
    EXPECT_EQ(got ? "<ok>" : got.error().text(), "transport: share only accepts mp4, mov, webm, or mkv") << name;
  }
  auto missing = share(dir_ / "gone.webm");
  EXPECT_EQ(missing ? "<ok>" : missing.error().text(),
            "io: could not read " + (dir_ / "gone.webm").string() + ": No such file or directory (os error 2)");
  // A FIFO in the take's place is refused at once, not read until a writer comes.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.mp4").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.mp4");
  auto refused = std::async(std::launch::async, [&] {
    auto error = [](const std::expected<std::string, ShareError>& got) { return got ? "<ok>" : got.error().text(); };
    return std::pair{error(share(dir_ / "pipe.mp4")), error(share(dir_ / "folder.mp4"))};
  });
  ASSERT_EQ(refused.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the share blocked";
  auto [pipe, folder] = refused.get();
  EXPECT_EQ(pipe, "io: could not read " + (dir_ / "pipe.mp4").string() + ": not a regular file");
  EXPECT_EQ(folder, "io: could not read " + (dir_ / "folder.mp4").string() + ": Is a directory (os error 21)");
  // None of the rejected files reached the service.
  EXPECT_TRUE(service_.sent.empty());

  std::ofstream(dir_ / "\xff.mkv") << "x";
  // An invalid UTF-8 name still shares, sent as video.mp4 with the type taken from .mkv.
  ASSERT_TRUE(share(dir_ / "\xff.mkv"));
  EXPECT_EQ(service_.sent[0].body, R"({"contentType":"video/x-matroska","filename":"video.mp4","size":1})");
}

TEST(ShareHelpers, BaseAndCookie) {
  EXPECT_EQ(trim_base_url("https://s.test///"), "https://s.test");
  // Blanks stop the trimming, because only trailing slashes are removed.
  EXPECT_EQ(trim_base_url(" https://s.test/ "), " https://s.test/ ");
  // The scheme is matched after trimming and lowercasing. The token "t=1" is inserted as it is.
  EXPECT_EQ(session_cookie_header("  HTTPS://S.test ", "t=1"), "__Secure-better-auth.session_token=t=1");
  EXPECT_EQ(session_cookie_header("http://127.0.0.1:4000", "t"), "better-auth.session_token=t");
  const std::pair<const char*, const char*> types[] = {
      {"a.mp4", "video/mp4"}, {"a.Mov", "video/quicktime"}, {"a.WEBM", "video/webm"}, {"a.b.mkv", "video/x-matroska"}};
  for (const auto& [name, type] : types) EXPECT_EQ(share_content_type(name).value_or("<error>"), type);
}

// One request with only Content-Type and no Cookie. The quote in the token is escaped in the JSON
// body. An empty token in the reply is returned as it is. A 500 with an empty body gives "http
// 500: ".
TEST(ShareExchange, TradesTheDesktopTokenWithoutACookie) {
  FakeService service;
  EXPECT_EQ(exchange_desktop_token(service.sender(), "https://s.test", "desk\"1").value_or("<error>"), "sess");
  ASSERT_EQ(service.sent.size(), 1u);
  EXPECT_EQ(service.sent[0].headers, (std::vector<http::Header>{{"Content-Type", "application/json"}}));
  EXPECT_EQ(service.sent[0].body, R"({"token":"desk\"1"})");
  service.answers = {{"POST https://s.test/api/auth/desktop-exchange", reply(200, R"({"token":""})")}};
  EXPECT_EQ(exchange_desktop_token(service.sender(), "https://s.test", "d").value_or("<error>"), "");
  service.answers = {{"POST https://s.test/api/auth/desktop-exchange", reply(500, "")}};
  EXPECT_EQ(exchange_desktop_token(service.sender(), "https://s.test", "d").error().text(), "http 500: ");
}

}  // namespace
}  // namespace corv::share
