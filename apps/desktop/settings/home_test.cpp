/*
 * Tests the order in which the home root is chosen, and that the data folder is made with its
 * parents and mode 0700. It also checks that making the folder again succeeds and that a plain
 * file in its place fails.
 */
#include "corv/settings/home.hpp"

#include "corv/settings/app_paths.hpp"

#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using testing::HomeTest;

TEST(AppPaths, HomeRootTakesCorvantaHomeThenHomeThenCurrentFolder) {
  struct Row {
    const char* what;
    const char* corvanta_home;  // null: unset
    const char* home;
    std::filesystem::path root;
  };
  // Each row passes null for an unset variable; an empty or padded value is expected back
  // unchanged.
  const Row rows[] = {
      {"CORVANTA_HOME wins over HOME", "/srv/studio", "/home/ann", "/srv/studio"},
      {"set but empty is still taken, untrimmed", "", "/home/ann", ""},
      {"blanks are not trimmed", " /x ", "/home/ann", " /x "},
      {"HOME when CORVANTA_HOME is unset", nullptr, "/home/ann", "/home/ann"},
      {"the current folder when neither is set", nullptr, nullptr, "."},
  };
  for (const auto& row : rows) EXPECT_EQ(AppPaths::home_root(row.corvanta_home, row.home), row.root) << row.what;
  // Joining ".corvanta" onto an empty path gives ".corvanta" alone, a path relative to the current
  // folder.
  EXPECT_EQ(AppPaths::under("").data_folder, std::filesystem::path(".corvanta"));
  EXPECT_EQ(AppPaths::under("/srv/studio").data_folder, std::filesystem::path("/srv/studio/.corvanta"));
}

TEST_F(HomeTest, DataFolderIsCreatedPrivateWithItsParents) {
  // Two missing levels above the data folder make create_data_folder create the parents.
  auto home = home_ / "a" / "b";
  ASSERT_TRUE(create_data_folder(home));
  EXPECT_TRUE(std::filesystem::is_directory(data_folder(home)));
  EXPECT_EQ(mode_of(data_folder(home)), 0700u);
  EXPECT_TRUE(create_data_folder(home)) << "an existing folder is no failure";

  // A plain file at home_/.corvanta makes mkdir report EEXIST while is_directory is false, so the
  // call must fail.
  write(data_folder(home_), "a plain file");
  EXPECT_FALSE(create_data_folder(home_));
}

}  // namespace
}  // namespace corv::desktop
