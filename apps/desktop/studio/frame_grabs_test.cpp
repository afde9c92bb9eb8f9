/*
 * Tests the frame encoders and the face grab. JPEGs are decoded back through libturbojpeg, linked
 * directly here, to check their size and colour. Thumbnail buffers are checked against the picture
 * size, down to a size whose byte count would overflow 32 bits. Pictures made with ffmpeg stand in
 * for session faces, so these tests need ffmpeg on the path.
 */
#include "corv/studio/frame_grabs.hpp"

#include <turbojpeg.h>

#include "corv/base/process.hpp"
#include "corv/project/project.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

// The picture back from a JPEG: width, height and RGB pixels.
struct Decoded {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};
// Reads the header for the size, then decodes into tightly packed RGB, using a pitch of 0 for
// width times 3.
Decoded decode(const std::vector<std::uint8_t>& jpeg) {
  Decoded d;
  tjhandle h = tjInitDecompress();
  int sub = 0, space = 0;
  tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &d.width, &d.height, &sub, &space);
  d.rgb.resize(static_cast<std::size_t>(d.width * d.height * 3));
  tjDecompress2(h, jpeg.data(), jpeg.size(), d.rgb.data(), d.width, 0, d.height, TJPF_RGB, 0);
  tjDestroy(h);
  return d;
}

TEST(EncodeJpeg, KeepsSizeAndColourAndDropsAlpha) {
  std::vector<std::uint8_t> rgba;
  // Every pixel has alpha 0, yet the colour is expected back, which shows alpha is ignored when
  // encoding.
  for (int i = 0; i < 16 * 8; ++i) rgba.insert(rgba.end(), {200, 40, 10, 0});
  auto jpeg = encode_jpeg(rgba, 16, 8);
  ASSERT_TRUE(jpeg) << jpeg.error();
  auto picture = decode(*jpeg);
  EXPECT_EQ(picture.width, 16);
  EXPECT_EQ(picture.height, 8);
  // JPEG is lossy, so each channel is allowed to be off by 6.
  EXPECT_NEAR(picture.rgb[0], 200, 6);
  EXPECT_NEAR(picture.rgb[1], 40, 6);
  EXPECT_NEAR(picture.rgb[2], 10, 6);
}

TEST(EncodeThumbnailData, ChecksTheBufferAgainstTheSize) {
  const std::vector<std::uint8_t> twenty(20, 128);
  struct Case {
    std::size_t bytes;
    std::uint32_t width, height;
    bool encodes;
  } cases[] = {{16, 2, 2, true}, {20, 2, 2, true}, {15, 2, 2, false}, {0, 4294967295u, 4294967295u, false}};
  for (const auto& c : cases) {
    // Each case sees only the first bytes of one 20-byte buffer, clamped to its length.
    auto data = encode_thumbnail_data(std::span(twenty).first(std::min(c.bytes, twenty.size())), c.width, c.height);
    EXPECT_EQ(data.has_value(), c.encodes) << c.bytes;
    if (!c.encodes) {
      EXPECT_EQ(data.error(), "Thumbnail pixels do not match the size.");
    }
  }
  auto data = encode_thumbnail_data(twenty, 2, 2);
  ASSERT_TRUE(data);
  ASSERT_TRUE(data->starts_with("data:image/jpeg;base64,"));
  // 23 is the length of the "data:image/jpeg;base64," prefix. Padded base64 always comes in groups
  // of four characters.
  auto body = data->substr(23);
  EXPECT_EQ(body.size() % 4, 0u);
  // Zero pixels pass the size check; the encoder refuses the picture itself.
  auto empty = encode_thumbnail_data({}, 0, 4);
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error(), "Thumbnail pixels do not match the size.");
}

class SessionFace : public testing::HomeTest {
 protected:
  // Saves a session project in home_ with one person for each face path given. An empty path means
  // that person has no face.
  void project_with_faces(std::vector<std::string> faces) {
    project::Project p;
    p.id = "s";
    p.name = "Session";
    for (std::size_t i = 0; i < faces.size(); ++i)
      p.people.push_back({"p" + std::to_string(i), "Person", "host", faces[i]});
    ASSERT_TRUE(project::save_project(home_, p));
  }
  // Makes a 32 by 24 picture of one colour with ffmpeg's lavfi source, overwriting any file
  // already at that path.
  std::string picture(std::string_view name, std::string_view colour) {
    auto path = (home_ / name).string();
    auto made = process::run({.program = "ffmpeg",
                              .args = {"-v", "error", "-f", "lavfi", "-i", "color=c=" + std::string(colour) + ":s=32x24",
                                       "-frames:v", "1", "-y", path},
                              .timeout = std::chrono::seconds(60)});
    EXPECT_TRUE(made && made->success());
    return path;
  }
};

TEST_F(SessionFace, TheFirstPersonWithAFaceIsDecodedTo64By64Bgra) {
  // The first person has no face, so the second person's red picture is used.
  project_with_faces({"", picture("face.png", "red")});
  auto face = session_face_pixels(home_, "ffmpeg");
  ASSERT_TRUE(face);
  ASSERT_EQ(face->size(), kFacePixelBytes);
  EXPECT_NEAR((*face)[0], 0, 8);    // blue
  EXPECT_NEAR((*face)[2], 255, 8);  // red
  EXPECT_EQ((*face)[3], 255);       // alpha

  write(home_ / "broken.png", "not a picture");
  // The first face is not a picture, so the grab fails even though the second face is valid.
  project_with_faces({(home_ / "broken.png").string(), picture("second.png", "blue")});
  EXPECT_EQ(session_face_pixels(home_, "ffmpeg"), std::nullopt) << "only the first person with a face is tried";
  project_with_faces({""});
  EXPECT_EQ(session_face_pixels(home_, "ffmpeg"), std::nullopt);
  // A folder holding no project gives no face.
  EXPECT_EQ(session_face_pixels(home_ / "nowhere", "ffmpeg"), std::nullopt);
}

}  // namespace
}  // namespace corv::desktop
