/*
 * Tests JSON reading of PlacedRegion and Category, covering value ranges and record shapes. It
 * also tests the categories file: a missing file, a round trip, damaged files kept under the next
 * free name, and a save that fails because its copy cannot be written. Each error sentence is
 * checked with its line and column.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <fstream>

#include "corv/project/categories.hpp"
#include "corv/project/regions.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

using test::ErrorCase;
using test::read_error;
using test::read_ok;

TEST(PlacedRegionRecord, ValuesAreUnsigned32BitAndUnchecked) {
  // UINT32_MAX is the largest accepted value, and 4294967296 (one past it) fails below. A region
  // reads from an object or from a four-element array in x, y, width, height order.
  EXPECT_EQ(read_ok<PlacedRegion>(R"({"x":4294967295,"y":0,"width":0,"height":1})").x, UINT32_MAX);
  EXPECT_EQ(read_ok<PlacedRegion>("[1,2,3,4]"), (PlacedRegion{1, 2, 3, 4}));
  EXPECT_EQ(read_ok<PlacedRegion>("[250,0,0,7]"), (PlacedRegion{250, 0, 0, 7}));

  const ErrorCase cases[] = {
      {R"({"x":4294967296,"y":0,"width":0,"height":1})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 15"},
      {R"({"x":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 7"},
      {R"({"x":12.5})", "invalid type: floating point `12.5`, expected u32 at line 1 column 9"},
      {"[1,2,3]", "invalid length 3, expected struct PlacedRegion with 4 elements at line 1 column 7"},
      {"[1,2,3,4,5]", "trailing characters at line 1 column 10"},
      {R"({"x":1,"x":2})", "duplicate field `x` at line 1 column 10"},
      {R"({"x":1,"y":2,"width":3})", "missing field `height` at line 1 column 23"},
      {R"({"x":1,"y":2})", "missing field `width` at line 1 column 13"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<PlacedRegion>(c.text), c.error) << c.text;

  // Reading from a parsed value reports the length and no position, while the text reader reports
  // trailing characters for the same array.
  EXPECT_EQ(test::value_error<PlacedRegion>("[1,2,3,4,5]"), "invalid length 5, expected fewer elements in array");
  // Keys are written in alphabetical order, not in field order.
  EXPECT_EQ(json::to_compact(json::to_value(PlacedRegion{1, 2, 3, 4})), R"({"height":4,"width":3,"x":1,"y":2})");
  EXPECT_EQ(read_error<Category>(R"({"id":"cat-1"})"), "missing field `name` at line 1 column 14");
  EXPECT_EQ(read_error<Category>(R"(["cat-1"])"), "invalid length 1, expected struct Category with 2 elements at line 1 column 9");
}

class CategoriesFile : public test::TempFolderTest {
 protected:
  void write(std::string_view name, std::string_view bytes) {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / name) << bytes;
  }
  std::string read(std::string_view name) { return load_model_text(dir_ / name).value_or("(missing)"); }
};

TEST_F(CategoriesFile, MissingFileIsEmptyAndTheFirstSaveCreatesIt) {
  EXPECT_TRUE(load_categories(dir_).empty());
  EXPECT_EQ(read_categories(dir_), std::vector<Category>{});
  ASSERT_TRUE(save_categories(dir_, {}));
  EXPECT_EQ(read("categories.json"), "[]");

  // The unknown "color" field is ignored, and the array form reads as id then name. The pretty
  // save below drops "color".
  write("categories.json", R"([{"id":"cat-1","name":"Demos","color":"red"},["cat-2","Talks"]])");
  auto list = load_categories(dir_);
  EXPECT_EQ(list, (std::vector<Category>{{"cat-1", "Demos"}, {"cat-2", "Talks"}}));
  ASSERT_TRUE(save_categories(dir_, list));
  EXPECT_EQ(read("categories.json"), R"([
  {
    "id": "cat-1",
    "name": "Demos"
  },
  {
    "id": "cat-2",
    "name": "Talks"
  }
])");
  // A readable list is simply replaced: nothing is kept beside it.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "categories.json.damaged"));
}

// A damaged file lists as nothing for a change, and as its error for a
// reader. Each is kept under the next free name, past anything already there
// (a folder in the way here).
TEST_F(CategoriesFile, DamagedFileListsEmptyAndIsKeptBesideItOnSave) {
  // A folder occupying ".damaged.2" makes that name taken, so the second case is kept as ".3" and
  // the third as ".4".
  std::filesystem::create_directories(dir_ / "categories.json.damaged.2" / "blocker");
  struct Case {
    const char* bytes;
    const char* kept_as;
  };
  const Case cases[] = {
      {R"({"id":"cat-1","name":"Demos"})", "categories.json.damaged"},
      {R"([{"id":"cat-1"}])", "categories.json.damaged.3"},
      {R"([{"id":"cat-1","name":"Demos"}] trailing)", "categories.json.damaged.4"},
  };
  for (const auto& [bytes, kept_as] : cases) {
    write("categories.json", bytes);
    EXPECT_TRUE(load_categories(dir_).empty()) << bytes;
    auto listed = read_categories(dir_);
    // The same file lists as empty through load_categories but as an error through
    // read_categories.
    EXPECT_TRUE(!listed && listed.error().starts_with("could not read the categories: ")) << bytes;
    ASSERT_TRUE(save_categories(dir_, {{"cat-9", "New"}})) << bytes;
    // The kept copy holds the exact damaged bytes.
    EXPECT_EQ(read(kept_as), bytes);
    EXPECT_EQ(load_categories(dir_), (std::vector<Category>{{"cat-9", "New"}}));
  }
  // Later saves never overwrite the first kept copy.
  EXPECT_EQ(read("categories.json.damaged"), cases[0].bytes);
}

TEST_F(CategoriesFile, DamagedFileStaysWhenItCannotBeKept) {
  write("categories.json", "not json");
  // A file size limit below the copy's size fails its write, as a full disk
  // would (a folder that may not be written does not stop the root user).
  struct rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = old_limit;
  // A 4-byte limit is below the 8 bytes of "not json", so writing the copy fails. SIGXFSZ is
  // ignored so that the write returns an error instead of killing the process.
  tiny.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  auto saved = save_categories(dir_, {{"cat-9", "New"}});
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(saved);
  EXPECT_EQ(format_project_error(saved.error()).substr(0, 4), "io: ");
  // The original stays and no copy exists, so nothing was replaced.
  EXPECT_EQ(read("categories.json"), "not json");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "categories.json.damaged"));
}

}  // namespace
}  // namespace corv::project
