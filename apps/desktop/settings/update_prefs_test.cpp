/*
 * Tests loading and storing the update prefs: unusable files and wrongly typed values give the
 * defaults, the four keys are written compact and read back, and a folder that cannot be made
 * reports the path with the system's reason.
 */
#include "corv/settings/update_prefs.hpp"

#include <gtest/gtest.h>

#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using UpdatePrefsTest = testing::HomeTest;

TEST_F(UpdatePrefsTest, UnusableFilesAndValuesGiveTheDefaults) {
  EXPECT_EQ(load_update_prefs(home_), UpdatePrefs{});
  struct Case {
    const char* text;
    UpdatePrefs prefs;
  };
  const Case cases[] = {
      {"not json", {}},
      {"[true]", {}},
      // Only a JSON boolean sets a switch, only a string the dismissed version.
      {R"({"autoCheck":"false","autoDownload":1,"autoInstall":null,"dismissedVersion":2})", {}},
      {R"({"autoCheck":false,"autoInstall":true,"dismissedVersion":"1.2.0","other":[]})", {false, false, true, "1.2.0"}},
  };
  for (const auto& c : cases) {
    write(data() / "update-prefs.json", c.text);
    EXPECT_EQ(load_update_prefs(home_), c.prefs) << c.text;
  }
}

TEST_F(UpdatePrefsTest, StoresTheFourKeysCompactAndReadsThemBack) {
  UpdatePrefs prefs{false, true, false, "2.0.1"};
  ASSERT_TRUE(store_update_prefs(home_, prefs));
  // Keys are written in this order with no spaces.
  EXPECT_EQ(read(data() / "update-prefs.json"),
            R"({"autoCheck":false,"autoDownload":true,"autoInstall":false,"dismissedVersion":"2.0.1"})");
  EXPECT_EQ(load_update_prefs(home_), prefs);
}

TEST_F(UpdatePrefsTest, AFolderThatCannotBeMadeIsNamedWithTheSystemsReason) {
  // A regular file in place of the home folder makes the data folder impossible to create.
  write(home_ / "file", "x");
  auto stored = store_update_prefs(home_ / "file", UpdatePrefs{});
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), (home_ / "file").string() + ": Not a directory (os error 20)");
}

}  // namespace
}  // namespace corv::desktop
