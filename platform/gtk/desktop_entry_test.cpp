/*
 * Checks the entry's text, including the two levels of escaping on the Exec line. Also checks that
 * registering with no schemes writes the file under the applications folder, with nothing handed
 * to xdg-mime.
 */
#include "gtk/desktop_entry.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "corv/base/fs.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::platform {
namespace {

TEST(DesktopEntry, RegistersTheSchemesAndQuotesTheProgram) {
  auto text = desktop_entry_text("Corvanta", "/opt/my apps/$corv\"anta", "com.corvanta.desktop",
                                 {"brightquarry", "other"});
  // The path's $ and " each get a backslash, and then every backslash is doubled, so the file
  // holds \\$ and \\" and the C++ literal needs four backslashes for each.
  EXPECT_EQ(text,
            "[Desktop Entry]\nType=Application\nName=Corvanta\n"
            "Exec=\"/opt/my apps/\\\\$corv\\\\\"anta\" %u\n"
            "Icon=com.corvanta.desktop\nTerminal=false\nCategories=AudioVideo;Video;\n"
            "MimeType=x-scheme-handler/brightquarry;x-scheme-handler/other;\n");
}

TEST(DesktopEntry, WritesTheEntryUnderTheApplicationsFolder) {
  test_support::TempFolder temp("corv-entry");
  auto dir = temp.path();
  // No schemes: nothing to hand to xdg-mime.
  ASSERT_TRUE(register_desktop_entry(dir / "applications", "com.corvanta.desktop", "[Desktop Entry]\n", {}));
  // The file name is the identifier with ".desktop" added, so an identifier that already ends in
  // ".desktop" gets it twice.
  EXPECT_EQ(*read_file(dir / "applications/com.corvanta.desktop.desktop"), "[Desktop Entry]\n");
}

}  // namespace
}  // namespace corv::platform
