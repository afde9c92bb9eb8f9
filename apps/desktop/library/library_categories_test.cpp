/*
 * Exercises category saving and deleting against a real library folder under the test home. Each
 * test checks both the returned list and what load_categories reads back afterwards. The cases
 * cover refusals, a damaged list, an unusable folder and twenty concurrent saves.
 */
#include "corv/library/library_categories.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using project::Category;

class LibraryCategories : public testing::HomeTest {
 protected:
  std::filesystem::path lib() const { return home_ / "library"; }
  // The tests write and read this file's raw text directly, to check that refusals leave it byte
  // for byte unchanged.
  std::filesystem::path file() const { return lib() / "categories.json"; }
  // Wall-clock milliseconds, the same scale as the number in a new id, used to bracket when that
  // id was made.
  static std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

TEST_F(LibraryCategories, ABlankIdMakesANewCategoryAndAKnownIdRenamesInPlace) {
  auto before = now_ms();
  auto first = save_library_category(lib(), "", "  Intros \t");
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(first->size(), 1u);
  const auto id = (*first)[0].id;
  ASSERT_TRUE(id.starts_with("cat-")) << id;
  // Drops the four characters of "cat-" so only the time is parsed.
  auto ms = std::stoll(id.substr(4));
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, now_ms());
  EXPECT_EQ((*first)[0].name, "Intros");

  // The padded id is trimmed to cat-b, and this new entry goes after the first one.
  ASSERT_TRUE(save_library_category(lib(), " cat-b ", "Outros"));
  auto renamed = save_library_category(lib(), id, "Openers");
  ASSERT_TRUE(renamed);
  const std::vector<Category> expected{{id, "Openers"}, {"cat-b", "Outros"}};
  // The rename keeps the first entry ahead of cat-b rather than moving it to the end.
  EXPECT_EQ(*renamed, expected);
  EXPECT_EQ(project::load_categories(lib()), expected);
}

TEST_F(LibraryCategories, RefusalsLeaveTheFileAsItWas) {
  write(file(), R"([{"id":"cat-1","name":"Intro"}])");
  auto blank = save_library_category(lib(), "cat-1", " \n ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "a category needs a name");
  // Deletion does not trim, so the leading space makes this id unknown.
  auto padded = delete_library_category(lib(), " cat-1");
  ASSERT_FALSE(padded);
  EXPECT_EQ(padded.error(), "that category is not in the projects tab");
  EXPECT_EQ(read(file()), R"([{"id":"cat-1","name":"Intro"}])");

  auto deleted = delete_library_category(lib(), "cat-1");
  ASSERT_TRUE(deleted);
  EXPECT_TRUE(deleted->empty());
  EXPECT_EQ(read(file()), "[]");
}

TEST_F(LibraryCategories, ADamagedListCountsAsEmptyAndAnUnwritableFolderIsReported) {
  write(file(), "{damaged");
  // The unparseable list is treated as having no categories, so the save leaves a one-entry list.
  auto saved = save_library_category(lib(), "cat-9", "New");
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, (std::vector<Category>{{"cat-9", "New"}}));

  write(home_ / "blocked", "a file where the library folder should be");
  // A regular file stands where the folder should be, so neither the lock nor the list can be
  // created inside it.
  auto failed = save_library_category(home_ / "blocked", "", "New");
  ASSERT_FALSE(failed);
  // The catalog's lock beside the list cannot be made there either.
  EXPECT_TRUE(failed.error().ends_with("Not a directory (os error 20)")) << failed.error();
}

// Twenty new categories at once, most within the same millisecond: each
// keeps its own id and none is lost.
TEST_F(LibraryCategories, ChangesMadeAtOnceAreAllKept) {
  std::vector<std::thread> savers;
  std::atomic<int> failed{0};
  for (int i = 0; i < 20; ++i)
    savers.emplace_back([&, i] {
      // The counter is atomic because several threads may increment it at the same moment.
      if (!save_library_category(lib(), "", "Category " + std::to_string(i))) ++failed;
    });
  for (auto& t : savers) t.join();
  EXPECT_EQ(failed, 0);
  auto kept = project::load_categories(lib());
  std::set<std::string> ids, names;
  for (const auto& c : kept) {
    ids.insert(c.id);
    names.insert(c.name);
  }
  // Twenty entries with twenty distinct ids and names show that no save overwrote another's
  // result.
  EXPECT_EQ(kept.size(), 20u);
  EXPECT_EQ(ids.size(), 20u);
  EXPECT_EQ(names.size(), 20u);
}

}  // namespace
}  // namespace corv::desktop
