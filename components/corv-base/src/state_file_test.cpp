#include "corv/base/state_file.hpp"
#include "corv/test_support/temp_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "corv/base/fs.hpp"

namespace corv {
namespace {

namespace fs = std::filesystem;
using Change = std::expected<std::optional<std::string>, std::string>;

class StateFiles : public ::testing::Test {
 protected:
  static std::string text(const fs::path& p) { return read_file(p).value_or("<unreadable>"); }
  static void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  // A document that reads when it is a number.
  static bool number(std::string_view t) { return !t.empty() && t.find_first_not_of("0123456789") == t.npos; }
  test_support::TempFolder temp_{"corv-state"};
  fs::path file_ = temp_.path() / "count.json";
};

TEST_F(StateFiles, ReadingTellsMissingTooLargeAndOddFilesApart) {
  auto missing = read_state_file(file_);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);

  put(file_, std::string((1u << 20) + 1, 'x'));
  auto large = read_state_file(file_, 1u << 20);
  ASSERT_FALSE(large);
  EXPECT_TRUE(large.error().too_large);
  EXPECT_EQ(large.error().text, "count.json is larger than 1 MiB");
  put(file_, std::string(1u << 20, 'x'));
  EXPECT_TRUE(read_state_file(file_, 1u << 20)) << "the limit itself is allowed";

  ASSERT_EQ(::mkfifo((temp_.path() / "fifo.json").c_str(), 0600), 0);
  auto fifo = load_state_file(temp_.path() / "fifo.json");
  EXPECT_FALSE(fifo.bytes);
  EXPECT_FALSE(fifo.too_large);
  EXPECT_EQ(fifo.unreadable, (temp_.path() / "fifo.json").string() + ": not a regular file");
}

// Many threads adding one each keep every addition: each change reads what
// the one before it wrote.
TEST_F(StateFiles, ChangesInParallelThreadsAreNeverLost) {
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        auto done = update_state_file(file_, {}, [](const StateFile& old) -> Change {
          return std::to_string(std::stoi(old.bytes.value_or("0")) + 1);
        });
        EXPECT_TRUE(done) << done.error();
      }
    });
  threads.clear();
  EXPECT_EQ(text(file_), "200");
}

// A file that does not read as the document is kept byte for byte before it
// is replaced; a readable, empty or blank one is not copied, and a document
// without a `readable` test (its saves are refused while damaged) never is.
TEST_F(StateFiles, ADamagedFileIsKeptBeforeItIsReplaced) {
  struct Case {
    const char* what;
    std::string old;
    bool copied;
  };
  const std::vector<Case> cases{
      {"damaged", "12x\n\xff", true},
      {"readable", "12", false},
      {"empty", "", false},
      {"blank", " \n", false},
  };
  const auto damaged = damaged_state_path(file_);
  for (const auto& c : cases) {
    fs::remove(damaged);
    put(file_, c.old);
    ASSERT_TRUE(replace_state_file(file_, "7", {.readable = number})) << c.what;
    EXPECT_EQ(text(file_), "7") << c.what;
    EXPECT_EQ(fs::exists(damaged), c.copied) << c.what;
    if (c.copied) {
      EXPECT_EQ(text(damaged), c.old) << c.what;
    }
  }

  fs::remove(damaged);
  put(file_, "not a number");
  ASSERT_TRUE(update_state_file(file_, {}, [](const StateFile&) -> Change { return std::string("1"); }));
  EXPECT_FALSE(fs::exists(damaged));
}

// Every damaged file is kept: each copy takes the next free name, and
// nothing under one of those names (an earlier copy, a folder, a link) is
// replaced or written through.
TEST_F(StateFiles, EveryDamagedCopyIsKept) {
  auto copy = [&](std::string_view suffix) {
    auto path = damaged_state_path(file_);
    path += suffix;
    return path;
  };
  fs::create_directory(copy(".3"));
  fs::create_symlink(temp_.path() / "elsewhere", copy(".4"));
  struct Step {
    std::string old;
    const char* kept_as;
  };
  const Step steps[] = {
      {"a?", ""},
      {"b?", ".2"},
      {"c?", ".5"},                                // past the folder and the link
      {std::string((1u << 20) + 1, '#'), ".6"},  // too large to read: kept whole
  };
  const StateFileRules rules{.readable = number, .limit = 1u << 20};
  for (const auto& [old, kept_as] : steps) {
    put(file_, old);
    ASSERT_TRUE(replace_state_file(file_, "1", rules)) << kept_as;
    EXPECT_EQ(text(copy(kept_as)), old) << kept_as;
  }
  EXPECT_EQ(text(copy("")), "a?");
  EXPECT_TRUE(fs::is_empty(copy(".3")));
  EXPECT_FALSE(fs::exists(temp_.path() / "elsewhere"));
  EXPECT_EQ(keep_damaged_copy(file_, "d?").value_or(""), copy(".7"));
  EXPECT_EQ(text(copy(".7")), "d?");
  // The file, its lock, five copies, the folder and the link: no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp_.path()), fs::directory_iterator()), 9);
}

// A change that starts anew moves aside what it could not read, whatever it
// is, under the next free name: nothing that already has one (an earlier
// copy, an empty folder a rename could replace) is replaced. Damaged bytes
// it could read are still copied.
TEST_F(StateFiles, AFileThatCannotBeReadIsMovedAsideWhole) {
  auto copy = [&](std::string_view suffix) {
    auto path = damaged_state_path(file_);
    path += suffix;
    return path;
  };
  put(copy(""), "earlier");
  fs::create_directory(copy(".2"));
  struct Kind {
    const char* what;
    std::function<void()> make;
    const char* kept_as;
    std::function<bool(const fs::path&)> kept;
  };
  const Kind kinds[] = {
      {"a folder", [&] {
         fs::create_directory(file_);
         put(file_ / "inside", "x");
       }, ".3",
       [&](const fs::path& p) { return text(p / "inside") == "x"; }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); }, ".4",
       [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }},
      {"a link to nowhere", [&] { fs::create_symlink(temp_.path() / "nowhere", file_); }, ".5",
       [&](const fs::path& p) { return fs::read_symlink(p) == temp_.path() / "nowhere"; }},
      {"too large", [&] { put(file_, std::string((1u << 20) + 1, '#')); }, ".6",
       [](const fs::path& p) { return fs::file_size(p) == (1u << 20) + 1; }},
      {"damaged", [&] { put(file_, "a?"); }, ".7", [&](const fs::path& p) { return text(p) == "a?"; }},
  };
  const StateFileRules rules{.readable = number, .limit = 1u << 20, .move_unreadable = true};
  for (const auto& kind : kinds) {
    kind.make();
    ASSERT_TRUE(replace_state_file(file_, "1", rules)) << kind.what;
    EXPECT_EQ(text(file_), "1") << kind.what;
    EXPECT_TRUE(kind.kept(copy(kind.kept_as))) << kind.what;
    fs::remove(file_);
  }
  EXPECT_EQ(text(copy("")), "earlier");
  EXPECT_TRUE(fs::is_empty(copy(".2")));

  // Without the rule a folder in the file's place stops the writer.
  fs::create_directory(file_);
  EXPECT_FALSE(replace_state_file(file_, "1", {.readable = number}));
  EXPECT_TRUE(fs::is_directory(file_));
}

// A file over the limit is copied without being read, and the copy is its
// bytes; a later change of the file leaves the copy as it was.
TEST_F(StateFiles, AFileOverTheLimitIsKeptWhole) {
  const std::string large((1u << 20) + 5, '#');
  put(file_, large);
  StateFileRules rules{.readable = number, .limit = 1u << 20};
  bool saw_too_large = false;
  ASSERT_TRUE(update_state_file(file_, rules, [&](const StateFile& old) -> Change {
    saw_too_large = old.too_large && !old.bytes;
    return std::string("1");
  }));
  EXPECT_TRUE(saw_too_large);
  ASSERT_TRUE(replace_state_file(file_, "2", rules));
  EXPECT_EQ(text(file_), "2");
  EXPECT_EQ(text(damaged_state_path(file_)), large);
}

TEST_F(StateFiles, AChangeThatFailsOrKeepsTheFileWritesNothing) {
  put(file_, "5");
  auto refused = update_state_file(file_, {.readable = number},
                                   [](const StateFile&) -> Change { return std::unexpected(std::string("no")); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "no");
  ASSERT_TRUE(update_state_file(file_, {.readable = number}, [](const StateFile&) -> Change { return std::nullopt; }));
  EXPECT_EQ(text(file_), "5");

  // Secrets keep their mode, and so does their damaged copy.
  put(file_, "secret?");
  ASSERT_TRUE(replace_state_file(file_, "9", {.readable = number, .mode = 0600}));
  for (const auto& f : {file_, damaged_state_path(file_)}) {
    struct stat st{};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
  }
}

// A damaged copy is its owner's alone, whatever the file's mode, the mode its
// document is written with and the umask: the file may be a link someone
// planted to a private file of this user, whose copy must not show it to
// others.
TEST_F(StateFiles, ADamagedCopyIsReadableByItsOwnerAlone) {
  const auto secret = temp_.path() / "private";
  struct Case {
    const char* what;
    bool link_to_secret;
    unsigned file_mode, document_mode;
  };
  const Case cases[] = {
      {"a link to a private file", true, 0600, 0644},
      {"a file open to all", false, 0666, 0666},
  };
  struct LooseUmask {
    mode_t before = ::umask(0);
    ~LooseUmask() { ::umask(before); }
  } loose;
  for (const auto& c : cases) {
    fs::remove(damaged_state_path(file_));
    fs::remove(file_);
    const auto& damaged = c.link_to_secret ? secret : file_;
    put(damaged, "secret?");
    ASSERT_EQ(::chmod(damaged.c_str(), c.file_mode), 0) << c.what;
    if (c.link_to_secret) fs::create_symlink(secret, file_);
    ASSERT_TRUE(replace_state_file(file_, "1", {.readable = number, .mode = c.document_mode})) << c.what;
    struct stat st{};
    ASSERT_EQ(::stat(damaged_state_path(file_).c_str(), &st), 0) << c.what;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << c.what;
    EXPECT_EQ(text(damaged_state_path(file_)), "secret?") << c.what;
  }
  auto kept = keep_damaged_copy(file_, "x?");
  ASSERT_TRUE(kept);
  struct stat st{};
  ASSERT_EQ(::stat(kept->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(text(secret), "secret?") << "the private file itself is left alone";
}

// A writer that holds the lock past another's wait makes that one fail with
// a sentence that names the file, and write nothing.
TEST_F(StateFiles, AWriterGivesUpWhenTheLockIsHeldTooLong) {
  put(file_, "1");
  auto held = FileLock::take(state_lock_path(file_), kStateLockWait);
  ASSERT_TRUE(held);
  std::expected<void, std::string> late;
  std::thread([&] {
    late = update_state_file(file_, {.readable = {}, .wait = std::chrono::milliseconds(50)},
                             [](const StateFile&) -> Change { return std::string("2"); });
  }).join();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), file_.string() + ": another writer held it for 0.05 seconds");
  EXPECT_EQ(text(file_), "1");

  std::string with_nul = file_.string() + std::string(1, '\0') + "x";
  auto refused = replace_state_file(fs::path(with_nul), "3", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the path holds a NUL character");
}

}  // namespace
}  // namespace corv
