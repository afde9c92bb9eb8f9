/*
 * Checks the width parsing against a table of addresses. Checks the scaling against real pictures
 * written to a temporary folder that each test makes and removes. A 320 x 180 JPEG asked at 144
 * must come back as a 144 x 81 JPEG. A picture that is not a wider, readable, regular JPEG file
 * must give no copy.
 */
#include "gtk/asset_picture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace corv::platform {
namespace {

namespace fs = std::filesystem;

TEST(AssetPicture, TheAskedWidthComesFromTheQuery) {
  struct Case {
    const char* uri;
    std::optional<int> width;
  };
  // The cases cover a plain width, a width after another parameter and before a fragment, both
  // ends of the range, and every way the value or its place can be wrong.
  const Case cases[] = {
      {"asset://localhost/%2Fa%2Ft.jpg?width=144", 144},
      {"asset://localhost/%2Fa%2Ft.jpg?v=2&width=1#top", 1},
      {"asset://localhost/%2Fa%2Ft.jpg?width=4096", 4096},
      {"asset://localhost/%2Fa%2Ft.jpg", std::nullopt},
      {"asset://localhost/%2Fa%2Fwidth=144.jpg", std::nullopt},  // in the path, not the query
      {"asset://localhost/%2Fa%2Ft.jpg?width=", std::nullopt},
      {"asset://localhost/%2Fa%2Ft.jpg?width=0", std::nullopt},
      {"asset://localhost/%2Fa%2Ft.jpg?width=-5", std::nullopt},
      {"asset://localhost/%2Fa%2Ft.jpg?width=4097", std::nullopt},
      {"asset://localhost/%2Fa%2Ft.jpg?width=144px", std::nullopt},
      {"asset://localhost/%2Fa%2Ft.jpg?width=99999999999", std::nullopt},
      {"asset://localhost/%2Fa%2Ft.jpg?maxwidth=144", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(asked_picture_width(c.uri), c.width) << c.uri;
}

class AssetPictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id, so test runs in parallel processes do not share
    // files. TearDown removes it with everything in it.
    dir_ = fs::temp_directory_path() / ("corv-asset-picture-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A picture of 320 x 180 pixels as a library thumbnail is made, in `type` ("jpeg", "png").
  fs::path picture(const char* name, const char* type) {
    // A three-channel picture without alpha, so the same pixels can be saved both as JPEG and as
    // PNG.
    std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 320, 180),
                                                            g_object_unref);
    gdk_pixbuf_fill(p.get(), 0x3366ccff);
    fs::path file = dir_ / name;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void and this one returns the path.
    EXPECT_TRUE(gdk_pixbuf_save(p.get(), file.c_str(), type, nullptr, nullptr));
    return file;
  }

  fs::path dir_;
};

// 144 of 320 is 0.45, and 0.45 x 180 gives 81, the height the aspect-kept copy must have.
TEST_F(AssetPictureFiles, AJpegWiderThanAskedIsScaledDownKeepingItsAspect) {
  auto smaller = jpeg_at_width(picture("t.mp4.jpg", "jpeg"), 144);
  ASSERT_TRUE(smaller);
  // The returned bytes are decoded with a loader, so the size and the format are checked from the
  // data itself.
  std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(gdk_pixbuf_loader_new(), g_object_unref);
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(smaller->data()), smaller->size(),
                                      nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader.get(), nullptr));
  GdkPixbuf* shown = gdk_pixbuf_loader_get_pixbuf(loader.get());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(shown), 144);
  EXPECT_EQ(gdk_pixbuf_get_height(shown), 81);
  std::unique_ptr<gchar, decltype(&g_free)> format(gdk_pixbuf_format_get_name(gdk_pixbuf_loader_get_format(loader.get())),
                                                   g_free);
  EXPECT_STREQ(format.get(), "jpeg");
}

// Each of these serves the file itself.
TEST_F(AssetPictureFiles, NoCopyForWhatIsNotALargerJpeg) {
  // Asked at exactly the picture's own width, the file itself serves, since only a wider picture
  // is copied.
  EXPECT_FALSE(jpeg_at_width(picture("t.jpg", "jpeg"), 320));  // already that narrow
  EXPECT_FALSE(jpeg_at_width(picture("t.jpg", "jpeg"), 640));
  EXPECT_FALSE(jpeg_at_width(picture("t.png", "png"), 144));  // would lose its transparency
  // A file holding text is not recognised by any picture loader, so no copy is made.
  std::ofstream(dir_ / "broken.jpg") << "not a picture";
  EXPECT_FALSE(jpeg_at_width(dir_ / "broken.jpg", 144));
  EXPECT_FALSE(jpeg_at_width(dir_ / "missing.jpg", 144));
  // A folder with a picture's name fails the regular-file check before any loader sees it.
  fs::create_directories(dir_ / "folder.jpg");
  EXPECT_FALSE(jpeg_at_width(dir_ / "folder.jpg", 144));
}

}  // namespace
}  // namespace corv::platform
