/*
 * Checks how the home root is chosen from CORVANTA_HOME, HOME and the current folder, and that the
 * data folder is created private, with its parents, idempotently, and not over a plain file.
 */
#include "corv/desktop/home.hpp"

#include "test_support.hpp"

namespace corv::desktop {
namespace {

using testing::HomeTest;
using testing::ScopedEnv;

// Each row sets or unsets both variables through ScopedEnv for that row only; an empty or blank
// CORVANTA_HOME is still taken as given.
TEST(AppHomeDir, TakesCorvantaHomeThenHomeThenCurrentFolder) {
  struct Row {
    const char* what;
    std::optional<std::string_view> corvanta_home;
    std::optional<std::string_view> home;
    std::filesystem::path root;
  };
  const Row rows[] = {
      {"CORVANTA_HOME wins over HOME", "/srv/studio", "/home/ann", "/srv/studio"},
      {"set but empty is still taken, untrimmed", "", "/home/ann", ""},
      {"blanks are not trimmed", " /x ", "/home/ann", " /x "},
      {"HOME when CORVANTA_HOME is unset", std::nullopt, "/home/ann", "/home/ann"},
      {"the current folder when neither is set", std::nullopt, std::nullopt, "."},
  };
  for (const auto& row : rows) {
    ScopedEnv corvanta("CORVANTA_HOME", row.corvanta_home);
    ScopedEnv home("HOME", row.home);
    EXPECT_EQ(app_home_dir(), row.root) << row.what;
  }
  // An empty home root makes the data folder the relative ".corvanta".
  ScopedEnv corvanta("CORVANTA_HOME", "");
  EXPECT_EQ(data_folder(app_home_dir()), std::filesystem::path(".corvanta"));
}

TEST_F(HomeTest, DataFolderIsCreatedPrivateWithItsParents) {
  auto home = home_ / "a" / "b";
  ASSERT_TRUE(create_data_folder(home));
  EXPECT_TRUE(std::filesystem::is_directory(data_folder(home)));
  EXPECT_EQ(mode_of(data_folder(home)), 0700u);
  EXPECT_TRUE(create_data_folder(home)) << "an existing folder is no failure";

  write(data_folder(home_), "a plain file");
  // A plain file already sitting at the data folder's path must make creation fail.
  EXPECT_FALSE(create_data_folder(home_));
}

}  // namespace
}  // namespace corv::desktop
