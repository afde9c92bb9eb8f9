/*
 * Checks both outcomes of gtk_accelerator. Well-formed combinations in many spellings, cases and
 * orders must give the exact GTK text. Malformed ones must fail with a message that quotes the
 * combination and says what is wrong with it.
 */
#include "gtk/accelerator.hpp"

#include <gtest/gtest.h>

namespace corv::platform {
namespace {

TEST(Accelerator, StoredCombinationsBecomeGtkAccelerators) {
  // Each pair is a stored combination and the exact GTK text it must become. Modifiers always come
  // out as Super, Control, Alt, Shift, whatever order was typed.
  const std::pair<const char*, const char*> cases[] = {
      {"CommandOrControl+Shift+R", "<Control><Shift>r"},
      {"CmdOrCtrl+Alt+H", "<Control><Alt>h"},
      {"Ctrl+Option+P", "<Control><Alt>p"},
      {"Super+F12", "<Super>F12"},
      {"Shift+Space", "<Shift>space"},
      {"Control+PageDown", "<Control>Page_Down"},
      {"Alt+9", "<Alt>9"},
      {"commandorcontrol+shift+y", "<Control><Shift>y"},
      {" shift + ctrl + l ", "<Control><Shift>l"},  // one order, whatever the spelling
      {"Cmd+Shift+[", "<Super><Shift>bracketleft"},
      {"Ctrl+Page Up", "<Control>Page_Up"},
      {"ArrowLeft", "Left"},
  };
  for (const auto& [combination, gtk] : cases) {
    auto out = gtk_accelerator(combination);
    // ASSERT stops the test at the first combination that fails to read and prints its error,
    // since dereferencing a failed result would be undefined.
    ASSERT_TRUE(out) << combination << ": " << out.error();
    EXPECT_EQ(*out, gtk) << combination;
  }
}

TEST(Accelerator, MalformedCombinationsSayWhy) {
  // The first four messages come from the project's reading rules; the "unknown key" ones name the
  // key as it was typed.
  const std::pair<const char*, const char*> cases[] = {
      {"", "the shortcut \"\" has an empty part"},
      {"Shift+", "the shortcut \"Shift+\" has an empty part"},
      {"Control+Shift", "the shortcut \"Control+Shift\" has no key"},
      {"Control+R+T", "the shortcut \"Control+R+T\" has more than one key"},
      {"Control+Hyper", "the shortcut \"Control+Hyper\" has an unknown key Hyper"},
      {"F25", "the shortcut \"F25\" has an unknown key F25"},
  };
  for (const auto& [combination, error] : cases) {
    auto out = gtk_accelerator(combination);
    ASSERT_FALSE(out) << combination;
    EXPECT_EQ(out.error(), error);
  }
}

}  // namespace
}  // namespace corv::platform
