/*
 * Tests version ordering, feed_version trimming, reading and recomputing the stored check, and how
 * failed checks are answered and written. The HomeTest fixture gives each test a home_ path plus
 * data(), write and read helpers for the state file. Network failures come from loopback addresses
 * that nothing listens on.
 */
#include "corv/updates/update_check.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

// Each row gives two versions and the ordering compare_versions must return for them.
TEST(CompareVersions, OnlyTheNumbersDecide) {
  using O = std::strong_ordering;
  struct Case {
    const char* a;
    const char* b;
    O order;
  };
  const Case cases[] = {
      {"1.2.3", "1.2.4", O::less},
      {"1.2", "1.2.0", O::equal},
      {"0.1.18", "0.1.17", O::greater},
      // A suffix that carries a number makes the version larger.
      {"0.1.17", "0.1.17-rc2", O::less},
      {"v0.1.17-rc2", "0.1.17.2", O::equal},
      {"vv1.2", "1.2", O::equal},
      {" 1.10 ", "1.9", O::greater},
      // An upper-case V is only a separator.
      {"V2", "2", O::equal},
      {"beta", "", O::equal},
      {"1.x.3", "1.3", O::equal},
      // A run of digits too large for 64 bits is left out, not clipped.
      {"1.99999999999999999999999.2", "1.2", O::equal},
      {"18446744073709551615", "18446744073709551614", O::greater},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
  EXPECT_EQ(update_status_word("1.2.9", "1.3.0"), "available");
  EXPECT_EQ(update_status_word("1.2.0", "1.2"), "up-to-date");
  EXPECT_EQ(update_status_word("0.1.18", "0.1.17"), "newer");
}

TEST(FeedVersion, TrimsAndDropsLeadingLowerCaseVs) {
  // Relies on text::trim removing the no-break space as well as the plain space and newline.
  EXPECT_EQ(feed_version(" \u00a0v1.3.0\n"), "1.3.0");
  EXPECT_EQ(feed_version("vvv2"), "2");
  EXPECT_EQ(feed_version("V2"), "V2");
  // Trimming leaves "v", and dropping it leaves an empty version, which the feed readers treat as
  // no version.
  EXPECT_EQ(feed_version("  v "), "");
}

using StoredCheck = testing::HomeTest;

TEST_F(StoredCheck, ReadingKeepsWhatIsUsable) {
  // With no state file at all, there is no status.
  EXPECT_EQ(read_update_check(home_), std::nullopt);
  struct Case {
    const char* text;
    std::optional<std::uint64_t> checked_at;  // none: no status at all
  };
  const Case cases[] = {
      {"not json", std::nullopt},
      {R"({"installed":"1"})", std::nullopt},
      {R"({"status":""})", std::nullopt},
      {R"({"status":3})", std::nullopt},
      {R"({"status":"newer","checkedAt":12})", 12},
      {R"({"status":"newer","checkedAt":-1})", 0},
      {R"({"status":"newer","checkedAt":1.5})", 0},
      {R"({"status":"newer","checkedAt":"12"})", 0},
  };
  for (const auto& c : cases) {
    write(data() / "update-check.json", c.text);
    auto read = read_update_check(home_);
    ASSERT_EQ(read.has_value(), c.checked_at.has_value()) << c.text;
    if (read) {
      EXPECT_EQ(read->checked_at, *c.checked_at) << c.text;
    }
  }
  // Mistyped or null fields become empty strings while the rest of the record is kept.
  write(data() / "update-check.json", R"({"status":"available","installed":1,"latest":"2.0","notes":null})");
  auto read = read_update_check(home_);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->installed, "");
  EXPECT_EQ(read->latest, "2.0");
  EXPECT_EQ(read->notes, "");
}

TEST_F(StoredCheck, AStatusFromAnotherVersionIsRecomputedAndNotWrittenBack) {
  const char* stored =
      R"({"artifactUrl":"https://u/a","checkedAt":1700000000000,"error":"","feedUrl":"https://f/latest.json",)"
      R"("installed":"1.0.0","latest":"1.1.0","notes":"Fixes","status":"available"})";
  write(data() / "update-check.json", stored);

  auto same = update_status(home_, "1.0.0");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, "available");
  // The same running version gets the stored time back, not 0.
  EXPECT_EQ(same->checked_at, 1700000000000u);

  auto updated = update_status(home_, "1.1.0");
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->installed, "1.1.0");
  EXPECT_EQ(updated->status, "up-to-date");
  EXPECT_EQ(updated->checked_at, 0u);
  EXPECT_EQ(updated->error, "");
  EXPECT_EQ(updated->notes, "Fixes");
  // The file is byte-for-byte unchanged, showing that update_status never writes back.
  EXPECT_EQ(read(data() / "update-check.json"), stored);

  // A failed check of an older version tells nothing about this one.
  write(data() / "update-check.json", R"({"installed":"1.0.0","latest":"","status":"unavailable","error":"x"})");
  // latest is empty, so another version gets nothing, while the version that made the record still
  // reads it.
  EXPECT_EQ(update_status(home_, "1.1.0"), std::nullopt);
  EXPECT_TRUE(update_status(home_, "1.0.0"));
}

// An address on this machine where nothing listens.
std::string closed_address() {
  // Port 0 in the zeroed address lets the system choose a free port; getsockname reads it back,
  // and closing leaves the port with no listener.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/latest.json";
}

TEST_F(StoredCheck, AFailedCheckIsStoredCompactInKeyOrder) {
  // Two distinct endpoints show that feed_url takes the first while the error text comes from the
  // second.
  std::vector<std::string> endpoints{closed_address(), closed_address()};
  auto status = check_update_feed(home_, "0.1.17", endpoints, http::ClientSetup{});
  EXPECT_EQ(status.status, "unavailable");
  EXPECT_EQ(status.feed_url, endpoints[0]);
  EXPECT_TRUE(status.error.starts_with(endpoints[1] + ": ")) << status.error;
  // Checks that the stamp is a current Unix time in milliseconds.
  EXPECT_GT(status.checked_at, 1700000000000u);
  // The expected file is compact with alphabetical keys, and the error is escaped the same way
  // to_compact escapes it.
  EXPECT_EQ(read(data() / "update-check.json"),
            R"({"artifactUrl":"","checkedAt":)" + std::to_string(status.checked_at) + R"(,"error":)" +
                json::to_compact(status.error) + R"(,"feedUrl":")" + endpoints[0] +
                R"(","installed":"0.1.17","latest":"","notes":"","status":"unavailable"})");

  // No endpoint at all still answers, with the fixed sentence.
  auto none = check_update_feed(home_, "0.1.17", {}, http::ClientSetup{});
  EXPECT_EQ(none.error, "update feed was not reachable");
}

TEST_F(StoredCheck, AHomeWhoseDataFolderCannotBeMadeStillAnswers) {
  // A regular file stands where the home folder should be, so the data folder cannot be created
  // beneath it.
  write(home_ / "file", "x");
  auto status = check_update_feed(home_ / "file", "0.1.17", std::vector<std::string>{closed_address()}, http::ClientSetup{});
  EXPECT_EQ(status.status, "unavailable");
  EXPECT_FALSE(std::filesystem::exists(home_ / "file" / ".corvanta"));
}

}  // namespace
}  // namespace corv::desktop
