/*
 * Tests the sharing flow end to end against a fake HTTP sender that plays the share service.
 * ShareService answers each known API path with a fixed body, and can make one path fail with a
 * chosen status. A URL without "/api/" stands for the upload to the signed address. The Sharing
 * fixture works in the home folder that HomeTest provides, with one take file. It counts calls to
 * the library-folder callback, and trims sent URLs to their API path so the order of requests can
 * be compared. The cases cover argument checks, token exchange and reuse, rejected sessions,
 * picking the newest take, and loose reading of the session file.
 */
#include "corv/publish/sharing.hpp"

#include <gtest/gtest.h>

#include "corv/publish/share_session.hpp"
#include "corv/net/fake_sender_for_tests.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using testing::Answer;
using testing::FakeSender;
using testing::reply;
using testing::SentRequest;

// The share service: a good answer to every request, unless `refuse` names
// the path of one that answers with that status.
struct ShareService {
  // Left empty, it never matches, because every compared path starts with "/api/".
  std::string refuse_path;
  long refuse_status = 0;
  // The request index is ignored; answers depend only on the URL.
  Answer operator()(std::size_t, const SentRequest& r) const {
    auto at = r.url.find("/api/");
    if (at == std::string::npos) return reply(200, "");  // the signed upload address
    auto path = r.url.substr(at);
    if (path == refuse_path) return reply(refuse_status, "refused");
    // Every exchange yields the same session token, "fresh-session", which later requests must
    // carry.
    if (path == "/api/auth/desktop-exchange") return reply(200, R"({"token":"fresh-session"})");
    if (path == "/api/upload")
      return reply(200, R"({"presignedUrl":"https://bucket.test/o","videoUrl":"https://cdn.test/o","key":"k"})");
    if (path == "/api/videos") return reply(200, R"({"id":"v1"})");
    if (path == "/api/share") return reply(200, R"({"shareLink":"https://s.test/l/v1"})");
    return reply(200, "{}");
  }
};

class Sharing : public testing::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    // The take sits in the home folder, outside the library, so an explicit path never needs the
    // library.
    write(home_ / "take.mp4", "take");
  }
  std::expected<std::string, std::string> share_last_with(FakeSender& fake, std::optional<std::string> base,
                                                          std::optional<std::string> token,
                                                          std::optional<std::string> email,
                                                          std::optional<std::string> path) {
    return share_last(fake.sender(), data(), [this]() -> std::expected<std::filesystem::path, std::string> {
      // Counts calls, so a test can prove the library was consulted only when no path was given.
      ++library_asked_;
      return home_ / "library";
    }, base, token, email, path);
  }
  std::vector<std::string> paths(const FakeSender& fake) const {
    std::vector<std::string> out;
    // Keeps the URL from "/api/" on, or the whole URL when it has none, as for the presigned
    // upload.
    for (const auto& r : fake.sent) out.push_back(r.url.substr(r.url.find("/api/") == std::string::npos ? 0 : r.url.find("/api/")));
    return out;
  }
  int library_asked_ = 0;
};

// Every case must fail before any request is sent. Only the last case gets as far as the library,
// which has no takes, hence exactly one library call.
TEST_F(Sharing, ArgumentsAreCheckedInOrderBeforeAnyRequest) {
  FakeSender fake{ShareService{}};
  const std::string base_needed = "a Corvanta base URL is required";
  const std::string token_needed = "a desktop token is required";
  const std::string email_needed = "Enter an email address. Corvanta will not send the share to a placeholder.";
  struct Case {
    std::optional<std::string> base, token, email, path;
    std::string error;
  };
  const Case cases[] = {
      {" \t", std::nullopt, std::nullopt, std::nullopt, base_needed},
      {std::nullopt, "t", "a@b.c", "/x.mp4", base_needed},
      {"https://s.test", "  ", "a@b.c", std::nullopt, token_needed},
      {"https://s.test", "t", std::nullopt, std::nullopt, email_needed},
      {"https://s.test", "t", "  ", std::nullopt, email_needed},
      {"https://s.test", "t", "@b.c", std::nullopt, email_needed},
      {"https://s.test", "t", "a@", std::nullopt, email_needed},
      {"https://s.test", "t", "ab.c", std::nullopt, email_needed},
      {"https://s.test", "t", " YOU@CORVANTA.INVALID ", std::nullopt, email_needed},
      {"https://s.test", "t", "a@b.c", std::nullopt, "library is empty"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(share_last_with(fake, c.base, c.token, c.email, c.path).error(), c.error)
        << c.base.value_or("-") << " " << c.email.value_or("-");
  EXPECT_TRUE(fake.sent.empty());
  EXPECT_EQ(library_asked_, 1);
  // Several "@", blanks inside and no dot are all accepted.
  EXPECT_EQ(check_share_recipient(" a b@c@d ").value_or("<refused>"), "a b@c@d");
}

TEST_F(Sharing, AFreshExchangeIsStoredThenUsed) {
  FakeSender fake{ShareService{}};
  // Padded base, token and email must all be trimmed: the exchange body carries "desk-1", and the
  // saved base has no trailing slash.
  auto link = share_last_with(fake, " https://s.test/ ", " desk-1 ", " a@b.test ", (home_ / "take.mp4").string());
  EXPECT_EQ(link.value_or("<error>"), "https://s.test/l/v1");
  // The exchange comes first, then the upload request, the PUT to the presigned URL, the video
  // record and the share.
  EXPECT_EQ(paths(fake), (std::vector<std::string>{"/api/auth/desktop-exchange", "/api/upload", "https://bucket.test/o",
                                                   "/api/videos", "/api/share"}));
  EXPECT_EQ(fake.sent[0].url, "https://s.test/api/auth/desktop-exchange");
  EXPECT_EQ(fake.sent[0].body, R"({"token":"desk-1"})");
  // After the exchange, the session token travels as a cookie.
  EXPECT_EQ(fake.sent[1].header("Cookie"), "__Secure-better-auth.session_token=fresh-session");
  EXPECT_EQ(fake.sent[3].body, R"({"duration":0,"title":"Corvanta","url":"https://cdn.test/o"})");
  EXPECT_EQ(fake.sent[4].body, R"({"email":"a@b.test","videoId":"v1"})");
  EXPECT_EQ(read(data() / "share-session.json"),
            R"({"base":"https://s.test","desktop_token":"desk-1","token":"fresh-session"})");
  // The saved file must be readable by its owner only.
  EXPECT_EQ(mode_of(data() / "share-session.json"), 0600u);
  EXPECT_EQ(library_asked_, 0);

  // Without a token argument the stored session of that base is used as it is.
  FakeSender again{ShareService{}};
  ASSERT_TRUE(share_last_with(again, "https://s.test", std::nullopt, "a@b.test", (home_ / "take.mp4").string()));
  EXPECT_EQ(paths(again).front(), "/api/upload");
  EXPECT_EQ(again.sent[0].header("Cookie"), "__Secure-better-auth.session_token=fresh-session");
  // Another base has no session.
  EXPECT_EQ(share_last_with(again, "https://other.test", std::nullopt, "a@b.test", std::nullopt).error(),
            "a desktop token is required");
}

TEST_F(Sharing, ARejectedSavedSessionAsksForANewSignIn) {
  ASSERT_TRUE(save_share_session(data(), "https://s.test", "desk-1", "old-session"));
  // The upload refuses with 401 while the saved session for desk-1 is reused, so the message asks
  // for a new sign-in.
  FakeSender fake{ShareService{"/api/upload", 401}};
  EXPECT_EQ(share_last_with(fake, "https://s.test", "desk-1", "a@b.test", (home_ / "take.mp4").string()).error(),
            "The saved login expired. Sign in again before sharing.");
  // Right after a fresh exchange the same answer is passed on as it is.
  FakeSender fresh{ShareService{"/api/upload", 401}};
  // desk-2 does not match the saved desk-1, so the token is exchanged and saved first. The 401
  // that follows is passed through unchanged.
  EXPECT_EQ(share_last_with(fresh, "https://s.test", "desk-2", "a@b.test", (home_ / "take.mp4").string()).error(),
            "http 401: refused");
  // A failed exchange keeps the stored session and uploads nothing.
  FakeSender broken{ShareService{"/api/auth/desktop-exchange", 500}};
  EXPECT_EQ(share_last_with(broken, "https://s.test", "desk-3", "a@b.test", (home_ / "take.mp4").string()).error(),
            "http 500: refused");
  EXPECT_EQ(broken.sent.size(), 1u);
  EXPECT_EQ(read(data() / "share-session.json"),
            R"({"base":"https://s.test","desktop_token":"desk-2","token":"fresh-session"})");
}

TEST_F(Sharing, TheNewestTakeOfTheLibrary) {
  // Two takes whose metadata differ only in created_unix_ms; the one with 2 must be chosen.
  write(home_ / "library" / "old.mp4", "old");
  write(home_ / "library" / "old.mp4.json", R"({"path":")" + (home_ / "library" / "old.mp4").string() +
                                                R"(","scene":"screen","created_unix_ms":1})");
  write(home_ / "library" / "new.webm", "new");
  write(home_ / "library" / "new.webm.json", R"({"path":")" + (home_ / "library" / "new.webm").string() +
                                                 R"(","scene":"screen","created_unix_ms":2})");
  FakeSender fake{ShareService{}};
  ASSERT_TRUE(share_last_with(fake, "https://s.test", "desk-1", "a@b.test", std::nullopt));
  // The upload request names new.webm with its 3-byte size and video type.
  EXPECT_EQ(fake.sent[1].body, R"({"contentType":"video/webm","filename":"new.webm","size":3})");
  EXPECT_EQ(library_asked_, 1);
  // A file the service does not take fails after the exchange and its save.
  std::filesystem::remove(data() / "share-session.json");
  FakeSender wrong{ShareService{}};
  write(home_ / "notes.txt", "x");
  // The file type is refused after the exchange and its save, and before any upload request. Only
  // one request is sent, and the session file exists again.
  EXPECT_EQ(share_last_with(wrong, "https://s.test", "desk-1", "a@b.test", (home_ / "notes.txt").string()).error(),
            "transport: share only accepts mp4, mov, webm, or mkv");
  EXPECT_EQ(wrong.sent.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(data() / "share-session.json"));
}

TEST_F(Sharing, TheSessionFileIsReadLoosely) {
  struct Case {
    std::string content;
    bool cached;  // cached_share_token("https://s.test/", "d")
    bool stored;  // stored_share_tokens("https://s.test")
  };
  // The first case has extra keys, which are ignored, and its base matches despite "//". An empty
  // or non-text token fails both checks. An empty desktop token fails both checks. "other" fails
  // only the cached check. A base with another path, an array, or broken JSON fails both.
  const Case cases[] = {
      {R"({"base":"https://s.test//","desktop_token":"d","token":"t","more":[1]})", true, true},
      {R"({"base":"https://s.test","desktop_token":"d","token":""})", false, false},
      {R"({"base":"https://s.test","desktop_token":"d","token":5})", false, false},
      {R"({"base":"https://s.test","desktop_token":"","token":"t"})", false, false},
      {R"({"base":"https://s.test","desktop_token":"other","token":"t"})", false, true},
      {R"({"base":"https://s.test/x","desktop_token":"d","token":"t"})", false, false},
      {R"(["https://s.test","d","t"])", false, false},
      {"{broken", false, false},
  };
  for (const auto& c : cases) {
    write(data() / "share-session.json", c.content);
    EXPECT_EQ(cached_share_token(data(), "https://s.test/", "d").has_value(), c.cached) << c.content;
    EXPECT_EQ(stored_share_tokens(data(), "https://s.test").has_value(), c.stored) << c.content;
  }
}

TEST_F(Sharing, SignInExchangesOnceAndKeepsTheSessionOnFailure) {
  FakeSender fake{ShareService{}};
  // The base with a trailing slash and the one without refer to the same stored session, so the
  // second call sends nothing.
  ASSERT_TRUE(complete_desktop_sign_in(fake.sender(), data(), "https://s.test/", "desk-1"));
  EXPECT_EQ(fake.sent.size(), 1u);
  EXPECT_EQ(fake.sent[0].url, "https://s.test/api/auth/desktop-exchange");
  ASSERT_TRUE(complete_desktop_sign_in(fake.sender(), data(), "https://s.test", "desk-1"));
  EXPECT_EQ(fake.sent.size(), 1u) << "a stored session is not exchanged again";

  // A refused exchange returns its error and keeps the earlier desk-1 session as it was.
  FakeSender broken{ShareService{"/api/auth/desktop-exchange", 403}};
  EXPECT_EQ(complete_desktop_sign_in(broken.sender(), data(), "https://s.test", "desk-2").error(), "http 403: refused");
  EXPECT_EQ(read(data() / "share-session.json"),
            R"({"base":"https://s.test","desktop_token":"desk-1","token":"fresh-session"})");
}

}  // namespace
}  // namespace corv::desktop
