/*
 * Tests saving the preview still in the home that HomeTest provides. A picture is written with its
 * record and its path returned. A note or a missing picture only rewrites the record and leaves
 * the older picture. A failed record write returns the system's text. The fixture reads the two
 * snapshot files directly and counts the data folder's entries to show no temporary file is left
 * behind.
 */
#include "corv/preview/preview_still.hpp"

#include <gtest/gtest.h>

#include <string>

#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using testing::HomeTest;

class PreviewStill : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    paths_ = AppPaths::under(home_);
  }
  std::string record() const { return read(data() / "preview-snapshot.json"); }
  std::string picture() const { return read(data() / "preview-snapshot.jpg"); }
  // Counts every entry in the data folder, including any leftover temporary file from an atomic
  // write.
  std::size_t files() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(data())) ++n;
    return n;
  }
  AppPaths paths_;
};

TEST_F(PreviewStill, SavesThePictureOrSaysWhyThereIsNone) {
  // The picture bytes begin like a JPEG header, but only their exact copy to disk is checked.
  auto saved = save_preview_still(paths_, 1700000000123, std::nullopt, std::string("\xff\xd8jpeg"));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, (data() / "preview-snapshot.jpg").string());
  EXPECT_EQ(picture(), "\xff\xd8jpeg");
  EXPECT_EQ(record(), R"({"stamp":1700000000123,"ok":true,"note":""})");
  EXPECT_EQ(files(), 2u) << "no temporary file is left";

  // No picture: the record says so and the older picture stays.
  struct Case {
    std::optional<std::string> note;
    std::optional<std::string> picture;
    std::string error;
    std::string record;
  };
  // Each case uses stamp 5 and must fail with the note or kNoPictureYet, rewrite the record, and
  // keep the earlier picture.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "No picture yet", R"({"stamp":5,"ok":false,"note":"No picture yet"})"},
      {std::nullopt, std::string(), "No picture yet", R"({"stamp":5,"ok":false,"note":"No picture yet"})"},
      {std::string("Preview stopped."), std::nullopt, "Preview stopped.",
       R"({"stamp":5,"ok":false,"note":"Preview stopped."})"},
  };
  for (const auto& c : cases) {
    auto answer = save_preview_still(paths_, 5, c.note, c.picture);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_EQ(record(), c.record);
    EXPECT_EQ(picture(), "\xff\xd8jpeg");
  }
  // Called directly with an empty note, save_preview_snapshot records kNoPictureYet in its place.
  ASSERT_TRUE(save_preview_snapshot(paths_, 6, std::nullopt, ""));
  EXPECT_EQ(record(), R"({"stamp":6,"ok":false,"note":"No picture yet"})");
  ASSERT_TRUE(save_preview_snapshot(paths_, 7, std::nullopt, "Live preview is not available on this system."));
  EXPECT_EQ(record(), R"({"stamp":7,"ok":false,"note":"Live preview is not available on this system."})");

  // The saved still is the one reveal and copy accept.
  EXPECT_EQ(resolve_preview_still(home_, *saved).value(), std::filesystem::canonical(*saved));
}

TEST_F(PreviewStill, AFailedWriteIsTheSystemsText) {
  // A folder at the record's path makes the record write fail after the picture has been written.
  std::filesystem::create_directories(data() / "preview-snapshot.json");  // a folder where the record goes
  auto answer = save_preview_still(paths_, 9, std::nullopt, std::string("jpeg"));
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("(os error"), std::string::npos) << answer.error();
  // The picture was written first, so it stays even though the call failed.
  EXPECT_EQ(picture(), "jpeg") << "a picture already moved into place stays";
}

}  // namespace
}  // namespace corv::desktop
