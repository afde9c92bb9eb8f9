/*
 * Tests the file-based preview control. The areas covered are parsing a one-line request, taking
 * and consuming the request file under a lock, the lock's busy, abandoned and blocked cases,
 * handing the holder role over by matching stamp, and the JSON match, source and watch files. Each
 * fixture test works in the home that HomeTest provides, with paths_ built under it in SetUp.
 * Tests set up state by writing files straight into the data folder, then check the functions'
 * std::expected results and the files left behind.
 */
#include "corv/preview/preview_control.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using testing::HomeTest;

// The second word is always the stamp slot, even when it is not a number: "pick x display 1" and
// "start + 1" give stamp 0 and keep only the later words as source. A fit word is taken only after
// start and fit, and only in lower case: "pick 5 fill" and "fit 3 Fill" leave it as source. A
// leading "+" is accepted ("+9" gives 9), the largest 64-bit value parses, one more gives 0, and
// text with no words gives no request at all.
TEST(PreviewRequestLine, SplitsVerbStampFitAndSourceWords) {
  using R = PreviewRequest;
  struct Case {
    std::string text;
    std::optional<R> request;
  };
  const Case cases[] = {
      {"start 17 fill display 2", R{"start", 17, "fill", "display 2"}},
      {"pick 5 fill", R{"pick", 5, std::nullopt, "fill"}},
      {"start 7 fit", R{"start", 7, "fit", std::nullopt}},
      {"stop 7 fit", R{"stop", 7, std::nullopt, "fit"}},
      {"fit 3 stretch", R{"fit", 3, "stretch", std::nullopt}},
      {"fit 3 Fill", R{"fit", 3, std::nullopt, "Fill"}},
      {"Start 4", R{"Start", 4, std::nullopt, std::nullopt}},
      {"pick", R{"pick", 0, std::nullopt, std::nullopt}},
      {"  change\t+9\n window   12 \r\n", R{"change", 9, std::nullopt, "window 12"}},
      {"start\u3000+ 1", R{"start", 0, std::nullopt, "1"}},  // an ideographic space separates words too
      {"pick x display 1", R{"pick", 0, std::nullopt, "display 1"}},
      {"pick -1", R{"pick", 0, std::nullopt, std::nullopt}},
      {"pick 18446744073709551615", R{"pick", 18446744073709551615u, std::nullopt, std::nullopt}},
      {"pick 18446744073709551616", R{"pick", 0, std::nullopt, std::nullopt}},
      {"", std::nullopt},
      {" \n\t ", std::nullopt},
  };
  // The input text is streamed into each failure message so a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(parse_preview_request(c.text), c.request) << c.text;
}

// The fixture adds AppPaths built under the test home, plus helpers that address a file in the
// data folder by name.
class PreviewControlFiles : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    paths_ = AppPaths::under(home_);
  }
  std::filesystem::path file(std::string_view name) const { return data() / name; }
  bool exists(std::string_view name) const { return std::filesystem::exists(file(name)); }

  AppPaths paths_;
};

// The sequence matters: the first take runs with no data folder yet and must make it with mode
// 0700. Each later write is taken or kept according to its content.
TEST_F(PreviewControlFiles, TakingARequestConsumesIt) {
  using Taken = std::expected<std::optional<PreviewRequest>, std::string>;
  EXPECT_EQ(take_preview_request(paths_), Taken(std::nullopt)) << "no file";
  EXPECT_TRUE(std::filesystem::is_directory(data())) << "the data folder is made";
  // Owner-only permissions on the made folder, checked as a plain mode number.
  EXPECT_EQ(mode_of(data()), 0700u);

  write(file(kPreviewControlFile), "start 7 fill display 2\n");
  EXPECT_EQ(take_preview_request(paths_), Taken(PreviewRequest{"start", 7, "fill", "display 2"}));
  EXPECT_FALSE(exists(kPreviewControlFile));
  // A second take right after a successful one finds no file, so a request is acted on once.
  EXPECT_EQ(take_preview_request(paths_), Taken(std::nullopt)) << "each request is taken once";

  write(file(kPreviewControlFile), "   \n");
  EXPECT_EQ(take_preview_request(paths_), Taken(std::nullopt));
  EXPECT_FALSE(exists(kPreviewControlFile)) << "a blank request is deleted";

  // The trailing bytes are invalid UTF-8, so the request is neither returned nor deleted.
  write(file(kPreviewControlFile), "start 7 \xff\xfe");
  EXPECT_EQ(take_preview_request(paths_), Taken(std::nullopt));
  EXPECT_TRUE(exists(kPreviewControlFile)) << "text that is not UTF-8 stays until the controller replaces it";
  // Even when the take returns nothing, the lock file it used must be gone afterwards.
  EXPECT_FALSE(exists(kPreviewControlLock)) << "the lock is released";
}

// The lock file's time of change, moved from now.
void age_lock(const std::filesystem::path& lock, std::chrono::seconds by) {
  // A negative `by` moves the time into the future, which the tests use to fake a clock that runs
  // ahead.
  std::filesystem::last_write_time(lock, std::filesystem::file_time_type::clock::now() - by);
}

// The test contrasts a lock held by a live PreviewControlLock with a bare file of the same name.
// The held one stays busy even when its time is a minute old, while the bare file is busy only
// while fresh.
TEST_F(PreviewControlFiles, ALiveLockEndsInBusyAndAnAbandonedOneIsTakenOver) {
  write(file(kPreviewControlFile), "stop 1");
  // A holder request with a matching stamp, so a later grant of stamp 1 can be seen to consume it.
  write(file(kPreviewHolderRequestFile), "1 cli");
  {
    // The held lock lives only for this block; its destruction must remove the file.
    auto held = PreviewControlLock::take(paths_);
    ASSERT_TRUE(held);
    // A studio that keeps its lock for long (stopped in a debugger) is still alive.
    age_lock(file(kPreviewControlLock), std::chrono::minutes(1));
    // The short 50 ms wait keeps the test quick while still proving the take gives up with "busy".
    auto second = PreviewControlLock::take(paths_, std::chrono::milliseconds(50));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "preview control is busy");
  }
  // The lock object going out of scope deletes the lock file.
  EXPECT_FALSE(exists(kPreviewControlLock));

  // A controller's lock, just made (dated a moment ahead, which a clock a
  // little off gives too, so that a slow machine cannot age it past the
  // limit while the takes wait): busy, and the request files stay.
  write(file(kPreviewControlLock), "");
  // Two seconds ahead counts as fresh rather than abandoned.
  age_lock(file(kPreviewControlLock), -std::chrono::seconds(2));
  // Both take_preview_request and grant_preview_holder must refuse and leave their input files
  // untouched.
  auto taken = take_preview_request(paths_);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "preview control is busy");
  EXPECT_TRUE(exists(kPreviewControlFile));
  auto grant = grant_preview_holder(paths_, 1);
  ASSERT_FALSE(grant);
  EXPECT_EQ(grant.error(), "preview control is busy");
  EXPECT_TRUE(exists(kPreviewHolderRequestFile));

  // The same file unchanged for long, or dated far ahead (the clock was set
  // back), was left by a holder that died: it is taken over.
  age_lock(file(kPreviewControlLock), std::chrono::seconds(30));
  EXPECT_EQ(take_preview_request(paths_), (PreviewRequest{"stop", 1, std::nullopt, std::nullopt}));
  EXPECT_FALSE(exists(kPreviewControlLock));
  write(file(kPreviewControlLock), "");
  // Ten minutes ahead is treated as abandoned too, like a lock left from before the clock was set
  // back.
  age_lock(file(kPreviewControlLock), -std::chrono::minutes(10));
  ASSERT_TRUE(grant_preview_holder(paths_, 1));
  EXPECT_FALSE(exists(kPreviewHolderRequestFile));
  EXPECT_FALSE(exists(kPreviewControlLock));
}

// Something in the lock's place that no controller makes and no wait
// clears: answered at once with what to do, however patient the taker, and
// left where it is.
TEST_F(PreviewControlFiles, ALockThatCanNeverBeTakenOverIsAnsweredAtOnce) {
  namespace fs = std::filesystem;
  // Cases build something at the lock path that is not a regular lock file. Each case is removed
  // before the next one runs.
  const auto lock = file(kPreviewControlLock);
  const auto old_file = file("old");
  // The fixed advice ends every blocked message, after the lock path and the kind of thing found
  // there.
  const std::string remove_it = ". Remove it to give the studio preview control again.";
  struct Case {
    const char* kind;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a folder", [&] { fs::create_directory(lock); }},
      {"a symbolic link", [&] { fs::create_symlink(old_file, lock); }},
      {"a symbolic link", [&] { fs::create_symlink(file("nowhere"), lock); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }},
  };
  write(old_file, "");
  // old_file is aged like an abandoned lock, so following the link would make it look takeable;
  // the link itself must still block.
  age_lock(old_file, std::chrono::minutes(1));
  for (const auto& c : cases) {
    c.make();
    // The one-minute wait shows the refusal comes at once rather than after waiting.
    auto taken = PreviewControlLock::take(paths_, std::chrono::minutes(1));
    ASSERT_FALSE(taken) << c.kind;
    EXPECT_EQ(taken.error(),
              "preview control is blocked: " + lock.string() + " is " + c.kind + ", not a lock file" + remove_it);
    // symlink_status is used so that a dangling link is still seen as present.
    EXPECT_TRUE(fs::exists(fs::symlink_status(lock))) << c.kind;
    fs::remove(lock);
  }
  // The link's target is neither removed nor treated as the lock.
  EXPECT_TRUE(fs::exists(old_file)) << "a link's target is left alone";
}

// Takers that find the same abandoned file at once: whichever breaks it, no
// other removes the lock made since, so they hold it one at a time.
TEST_F(PreviewControlFiles, TakersRacingOverAnAbandonedLockHoldItInTurn) {
  // Four takers race for 25 rounds, each round starting from an abandoned lock aged a minute.
  constexpr int kTakers = 4;
  // `inside` counts current holders. `together` records any moment with two holders, and `refused`
  // records any take that failed despite the long wait.
  std::atomic<int> inside = 0;
  std::atomic<bool> together = false;
  std::atomic<bool> refused = false;
  for (int round = 0; round < 25; ++round) {
    write(file(kPreviewControlLock), "");
    age_lock(file(kPreviewControlLock), std::chrono::minutes(1));
    // `ready` lines the threads up so that all of them reach take() at nearly the same moment.
    std::atomic<int> ready = 0;
    {
      // The jthreads join when this block ends, so the checks below see every taker's result.
      std::vector<std::jthread> takers;
      for (int t = 0; t < kTakers; ++t)
        takers.emplace_back([&] {
          ++ready;
          while (ready < kTakers) std::this_thread::yield();
          auto lock = PreviewControlLock::take(paths_, std::chrono::minutes(1));
          if (!lock) {
            refused = true;
            return;
          }
          // fetch_add returns the count before this thread entered; a non-zero value means another
          // taker held the lock at the same time.
          if (inside.fetch_add(1) != 0) together = true;
          // Yielding while holding the lock widens the window in which an overlap could show.
          for (int n = 0; n < 50; ++n) std::this_thread::yield();
          --inside;
        });
    }
    ASSERT_FALSE(refused) << "round " << round;
    ASSERT_FALSE(together) << "round " << round;
    // After all takers release, no lock file is left behind.
    EXPECT_FALSE(exists(kPreviewControlLock)) << "round " << round;
  }
}

// Each case resets the holder to "studio" and writes a request. A grant moves the holder and
// deletes the request only when the request's stamp equals the granted one and a holder word
// follows it.
TEST_F(PreviewControlFiles, TheHolderMovesOnlyOnAMatchingStamp) {
  struct Case {
    const char* request;   // "preview-holder-request"
    std::uint64_t stamp;   // granted with
    const char* holder;    // "preview-holder" after
    bool request_left;
  };
  const Case cases[] = {
      {"9 cli", 9, "cli", false},
      {"9 studio", 9, "studio", false},
      {"8 cli", 9, "studio", true},
      {"+9 mcp extra words", 9, "mcp", false},
      {"x cli", 0, "studio", true},
      {"9", 9, "studio", true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(set_preview_holder(paths_, "studio"));
    write(file(kPreviewHolderRequestFile), c.request);
    ASSERT_TRUE(grant_preview_holder(paths_, c.stamp)) << c.request;
    EXPECT_EQ(read(file(kPreviewHolderFile)), c.holder) << c.request;
    EXPECT_EQ(exists(kPreviewHolderRequestFile), c.request_left) << c.request;
  }

  write(file(kPreviewHolderRequestFile), "4 cli");
  // A release with a stamp that does not match (5 against 4) keeps the request.
  ASSERT_TRUE(release_preview_control(paths_, 5));
  EXPECT_TRUE(exists(kPreviewHolderRequestFile));
  // A matching release deletes the request, leaves the holder file as it was, and frees the lock.
  ASSERT_TRUE(release_preview_control(paths_, 4));
  EXPECT_FALSE(exists(kPreviewHolderRequestFile));
  EXPECT_EQ(read(file(kPreviewHolderFile)), "studio") << "a release leaves the holder alone";
  EXPECT_FALSE(exists(kPreviewControlLock));
}

// Surrounding whitespace is trimmed, and only the exact lower-case words "mcp", "cli" and "studio"
// are kept. Other text, including "MCP", an empty string and "c li", is written as "studio".
TEST_F(PreviewControlFiles, HolderWordsAreExactlyThree) {
  const std::pair<const char*, const char*> cases[] = {
      {"  mcp \n", "mcp"}, {"cli", "cli"}, {"MCP", "studio"}, {"studio", "studio"}, {"", "studio"}, {"c li", "studio"}};
  for (const auto& [given, written] : cases) {
    ASSERT_TRUE(set_preview_holder(paths_, given));
    EXPECT_EQ(read(file(kPreviewHolderFile)), written) << given;
  }
}

TEST_F(PreviewControlFiles, HolderWriteFailureIsTheSystemsTextAndKeepsTheRequest) {
  write(file(kPreviewHolderRequestFile), "3 cli");
  // A folder at the holder file's path makes the write fail with an operating-system error.
  std::filesystem::create_directories(file(kPreviewHolderFile));  // a folder where the file should be
  auto grant = grant_preview_holder(paths_, 3);
  ASSERT_FALSE(grant);
  // The system's error text is passed through; the check looks only for its "(os error" marker.
  EXPECT_NE(grant.error().find("(os error"), std::string::npos) << grant.error();
  // On failure the request stays for a later grant and the lock is still released.
  EXPECT_TRUE(exists(kPreviewHolderRequestFile));
  EXPECT_FALSE(exists(kPreviewControlLock));
  // set_preview_holder hits the same folder and fails the same way.
  EXPECT_FALSE(set_preview_holder(paths_, "cli"));
}

TEST_F(PreviewControlFiles, MatchAndSavedSource) {
  // The sentence is JSON-escaped, so its inner quotes appear as \" in the file.
  ASSERT_TRUE(write_preview_match(paths_, true, "The preview shows what \"records\"."));
  EXPECT_EQ(read(file(kPreviewMatchFile)), R"({"matches":true,"sentence":"The preview shows what \"records\"."})");
  ASSERT_TRUE(write_preview_match(paths_, false, ""));
  EXPECT_EQ(read(file(kPreviewMatchFile)), R"({"matches":false,"sentence":""})");

  using Saved = std::optional<std::pair<std::string, std::uint32_t>>;
  struct Case {
    const char* text;
    Saved saved;
  };
  // A saved source reads only with lower-case "window" or "display" and an integer id that fits in
  // 32 bits. Extra keys and any key order are accepted. Negative, fractional, too-large or string
  // ids, a missing id, an array and broken JSON all read as nothing.
  const Case cases[] = {
      {R"({"kind":"window","id":42})", Saved{{"window", 42}}},
      {R"({"id":4294967295,"kind":"display","label":"x"})", Saved{{"display", 4294967295u}}},
      {R"({"kind":"Window","id":42})", std::nullopt},
      {R"({"kind":"display","id":-1})", std::nullopt},
      {R"({"kind":"display","id":1.5})", std::nullopt},
      {R"({"kind":"display","id":4294967296})", std::nullopt},
      {R"({"kind":"display","id":"1"})", std::nullopt},
      {R"({"kind":"display"})", std::nullopt},
      {R"(["display",1])", std::nullopt},
      {"{not json", std::nullopt},
  };
  for (const auto& c : cases) {
    write(file(kPreviewSourceFile), c.text);
    EXPECT_EQ(read_preview_source(paths_), c.saved) << c.text;
  }
  std::filesystem::remove(file(kPreviewSourceFile));
  // A missing source file also reads as nothing, not as an error.
  EXPECT_EQ(read_preview_source(paths_), std::nullopt);
}

TEST_F(PreviewControlFiles, TheWatchIsWrittenWithItsFourteenKeysAndReadBack) {
  // The fields are in file order, so this also fixes the written key order. The height is null and
  // the note and source hold quotes that must round-trip.
  PreviewWatch watch{true, false, true, "Live preview is not available on this system.", "", 1700000000000, 17,
                     "fill", "top", "9:16", "Display 1 \"main\"", 1920, std::nullopt, true};
  ASSERT_TRUE(write_preview_watch(paths_, watch));
  EXPECT_EQ(read(file(kPreviewWatchFileName)),
            R"({"watching":true,"has_frame":false,"unavailable":true,"note":"Live preview is not available on this )"
            R"(system.","shared":"","at_ms":1700000000000,"applied_ms":17,"fit":"fill","crop":"top","aspect":"9:16",)"
            R"("source":"Display 1 \"main\"","width":1920,"height":null,"replaced":true})");
  EXPECT_EQ(read_preview_watch(paths_), watch);

  struct Case {
    const char* text;
    bool readable;
  };
  // The first case has the seven leading keys plus an unknown one and still reads, with the later
  // keys missing. Dropping "note" makes the second case unreadable, and the unterminated object in
  // the third case is unreadable too.
  const Case cases[] = {
      {R"({"applied_ms":3,"at_ms":1,"shared":"","note":"","unavailable":false,"has_frame":false,"watching":true,"x":[1]})", true},
      {R"({"watching":true,"has_frame":false,"unavailable":false,"shared":"","at_ms":1,"applied_ms":3})", false},
      {R"({"watching":true,"has_frame":false,"unavailable":false,"note":"","shared":"","at_ms":1,"applied_ms":3)", false},
  };
  for (const auto& c : cases) {
    write(file(kPreviewWatchFileName), c.text);
    EXPECT_EQ(read_preview_watch(paths_).has_value(), c.readable) << c.text;
  }
  write(file(kPreviewWatchFileName), cases[0].text);
  // A missing fit reads as an empty string.
  EXPECT_EQ(read_preview_watch(paths_)->fit, "") << "a watch without a fit reads with an empty one";
}

TEST_F(PreviewControlFiles, PresentationIsNormalisedIntoTheWatch) {
  // With no watch file yet, values outside the accepted words fall back to defaults. "Fill"
  // becomes "fit", "bottom" becomes "center" and "4:3" becomes "16:9", and every other key takes
  // its empty, zero or null default.
  ASSERT_TRUE(set_preview_watch_presentation(paths_, "Fill", "bottom", "4:3"));
  EXPECT_EQ(read(file(kPreviewWatchFileName)),
            R"({"watching":false,"has_frame":false,"unavailable":false,"note":"","shared":"","at_ms":0,"applied_ms":0,)"
            R"("fit":"fit","crop":"center","aspect":"16:9","source":"","width":null,"height":null,"replaced":false})");

  // Here a published watch exists first, so the presentation call must change only fit, crop and
  // aspect.
  PreviewWatch published{true, false, false, "", "", 5, 9, "fit", "center", "16:9", "Screen", 800, 600, false};
  ASSERT_TRUE(write_preview_watch(paths_, published));
  // Accepted words are written as given: "stretch", "left" and "9:16".
  ASSERT_TRUE(set_preview_watch_presentation(paths_, "stretch", "left", "9:16"));
  published.fit = "stretch";
  published.crop = "left";
  published.aspect = "9:16";
  EXPECT_EQ(read_preview_watch(paths_), published) << "the other keys are kept";
}

}  // namespace
}  // namespace corv::desktop
