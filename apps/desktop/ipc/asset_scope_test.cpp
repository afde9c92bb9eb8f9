/*
 * Tests the asset scope on a temporary tree holding a data folder with settings, credential and
 * session files, a preview snapshot and takes, plus sibling folders, one of them sharing the "lib"
 * name prefix. configured() builds the scope from the same allow and deny entries the shell config
 * uses, with the data folder under the temporary root.
 */
#include "corv/ipc/asset_scope.hpp"
#include "corv/test_support/temp_folder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace corv::shell {
namespace {

namespace fs = std::filesystem;

class AssetScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"data/settings.json", "data/publish-credentials.json", "data/share-session.json",
                          "data/preview-snapshot.jpg", "data/take.mp4", "data/sub/still.jpg", "elsewhere/secret.txt",
                          "lib/take.mp4", "library-twin/take.mp4"}) {
      fs::create_directories((root_ / f).parent_path());
      std::ofstream(root_ / f) << "x";
    }
  }

  AssetScope configured() {
    AssetScopeConfig config{.allow = {"$DATA/preview-snapshot.jpg"},
                            .deny = {"$DATA/settings.json", "$DATA/publish-credentials.json",
                                     "$DATA/share-session.json"}};
    return *AssetScope::from_config(config, root_ / "data");
  }

  test_support::TempFolder temp_{"corv-scope"};
  fs::path root_ = temp_.path();
};

TEST_F(AssetScopeTest, TheLibraryFolderIsReadableButNotTheSecretsInIt) {
  AssetScope scope = configured();
  // Before a folder is added, the data folder offers only the preview snapshot.
  EXPECT_FALSE(scope.allows(root_ / "data/take.mp4")) << "nothing in the data folder before set-up adds it";
  EXPECT_TRUE(scope.allows(root_ / "data/preview-snapshot.jpg"));
  scope.allow_directory(root_ / "data");  // the library folder is the data folder by default
  const std::pair<const char*, bool> cases[] = {
      {"data/take.mp4", true},
      {"data/sub/still.jpg", true},
      {"data/settings.json", false},
      {"data/publish-credentials.json", false},
      {"data/share-session.json", false},
      {"data/sub/../settings.json", false},
      {"data/../elsewhere/secret.txt", false},
      {"elsewhere/secret.txt", false},
      {"data/missing.jpg", false},
      {"data/sub", false},  // a folder is no file
  };
  // Paths with ".." are resolved first, so "sub/../settings.json" hits the denied file and
  // "../elsewhere" leaves the folder. A missing file or a folder is refused.
  for (const auto& [path, allowed] : cases) EXPECT_EQ(scope.allows(root_ / path), allowed) << path;
  // Relative paths are refused before any lookup.
  EXPECT_FALSE(scope.allows("data/take.mp4")) << "a relative path";
}

TEST_F(AssetScopeTest, LinksAreJudgedByWhereTheyLead) {
  AssetScope scope = configured();
  scope.allow_directory(root_ / "data");
  // One link points outside the allowed folder and one points at a denied file; each is refused
  // because it is judged by its target.
  fs::create_symlink(root_ / "elsewhere/secret.txt", root_ / "data/out.txt");
  fs::create_symlink(root_ / "data/settings.json", root_ / "data/sub/settings-link.json");
  EXPECT_FALSE(scope.allows(root_ / "data/out.txt"));
  EXPECT_FALSE(scope.allows(root_ / "data/sub/settings-link.json"));
}

// Containment goes by whole path parts, so "lib" does not cover "library-twin", with or without a
// trailing slash.
TEST_F(AssetScopeTest, AFolderIsNotAPrefixOfItsNamesakes) {
  AssetScope scope;
  scope.allow_directory(root_ / "lib");
  EXPECT_TRUE(scope.allows(root_ / "lib/take.mp4"));
  EXPECT_FALSE(scope.allows(root_ / "library-twin/take.mp4"));
  scope.allow_directory(root_ / "lib/");
  EXPECT_FALSE(scope.allows(root_ / "library-twin/take.mp4"));
}

TEST_F(AssetScopeTest, AFollowedFolderMovesWithItsOwner) {
  AssetScope scope = configured();
  fs::path library = root_ / "data";
  // The callback captures library by reference, so changing the variable moves the scope.
  scope.follow_directory([&library] { return library; });
  EXPECT_TRUE(scope.allows(root_ / "data/take.mp4"));
  EXPECT_FALSE(scope.allows(root_ / "data/settings.json")) << "the denied files stay denied";
  EXPECT_FALSE(scope.allows(root_ / "lib/take.mp4"));

  library = root_ / "lib";
  EXPECT_TRUE(scope.allows(root_ / "lib/take.mp4")) << "widened to the new folder";
  EXPECT_FALSE(scope.allows(root_ / "data/take.mp4")) << "narrowed from the old one";
  EXPECT_TRUE(scope.allows(root_ / "data/preview-snapshot.jpg")) << "the configured entries stay";

  // The copy keeps the same callback and so still follows the variable.
  AssetScope copy = scope;  // the window keeps a copy of the scope it was built with
  library = root_ / "library-twin";
  EXPECT_TRUE(copy.allows(root_ / "library-twin/take.mp4"));
  EXPECT_FALSE(copy.allows(root_ / "lib/take.mp4"));
}

TEST_F(AssetScopeTest, ConfigEntriesMustBeAbsolute) {
  auto scope = AssetScope::from_config(AssetScopeConfig{.allow = {"relative/**"}, .deny = {}}, root_);
  ASSERT_FALSE(scope);
  EXPECT_EQ(scope.error(), "the asset scope entry relative/** is not absolute");
}

}  // namespace
}  // namespace corv::shell
