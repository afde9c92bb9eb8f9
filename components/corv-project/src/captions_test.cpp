/*
 * Tests the caption helpers. The tests cover SubRip text, colour conversion and the ffmpeg burn
 * filter. They also run the export path against each burner outcome using an injected
 * CaptionBurner. The fixture makes a take file under takes and exports into a library folder
 * beside it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/project/captions.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

namespace fs = std::filesystem;

TEST(Captions, SubRipText) {
  // For 3723004 ms: 3723004 / 3600000 gives 1 hour, / 60000 % 60 gives 2 minutes, / 1000 % 60
  // gives 3 seconds, and % 1000 gives 4 ms. The result is 01:02:03,004.
  CaptionDocument d = generate_captions({{0, 1500, "first"}, {3723004, 3724000, "second"}});
  EXPECT_EQ(d.status.state, "ready");
  EXPECT_EQ(d.style, default_caption_style());
  EXPECT_EQ(captions_to_srt(d), "1\n00:00:00,000 --> 00:00:01,500\nfirst\n\n2\n01:02:03,004 --> 01:02:04,000\nsecond\n");
  // Hours are not wrapped: 360000000 / 3600000 is 100, so the field widens to three digits.
  EXPECT_EQ(captions_to_srt(generate_captions({{360000000, 360000000, "late"}})),
            "1\n100:00:00,000 --> 100:00:00,000\nlate\n");
  // No cues give empty text and the no_local_transcriber status, not a ready one.
  EXPECT_EQ(captions_to_srt(generate_captions({})), "");
  EXPECT_EQ(generate_captions({}).status, no_local_transcriber());
}

TEST(Captions, ColoursAndTheBurnFilter) {
  // The pairs reverse RRGGBB into BBGGRR behind &H00. Surrounding spaces and any number of leading
  // '#' are dropped. Anything that is not six hex digits becomes opaque white.
  const std::pair<const char*, const char*> colours[] = {
      {"#1A2B3C", "&H003C2B1A"}, {"#ff8800", "&H000088ff"}, {" ff8800 ", "&H000088ff"},
      {"##ff8800", "&H000088ff"}, {"#fff", "&H00FFFFFF"},   {"red", "&H00FFFFFF"},
      {"#gg0000", "&H00FFFFFF"},
  };
  for (const auto& [in, out] : colours) EXPECT_EQ(ass_colour(in), out) << in;

  // Each case pairs a style (font, size, colour, background, position) with the exact filter text
  // expected for a file named captions.srt.
  struct Case {
    CaptionStyle style;
    const char* filter;
  } cases[] = {
      {{"Geist", 32, "#FFFFFF", "#111111", "bottom"},
       "subtitles='captions.srt':force_style='FontName=Geist,FontSize=32,PrimaryColour=&H00FFFFFF,"
       "BackColour=&H00111111,OutlineColour=&H00111111,BorderStyle=3,Alignment=2'"},
      // A comma and an apostrophe go; a size below 8 is burned as 8; "Top" is not "top".
      {{"Mr's, Font", 4, "#ff0000", "#000000", "Top"},
       "subtitles='captions.srt':force_style='FontName=Mrs Font,FontSize=8,PrimaryColour=&H000000ff,"
       "BackColour=&H00000000,OutlineColour=&H00000000,BorderStyle=3,Alignment=2'"},
      // What the option parser would read as a separator or an escape is escaped for it.
      {{"A:B\\C];[x]", 40, "#000000", "#000000", "middle"},
       "subtitles='captions.srt':force_style='FontName=A\\:B\\\\C];[x],FontSize=40,PrimaryColour=&H00000000,"
       "BackColour=&H00000000,OutlineColour=&H00000000,BorderStyle=3,Alignment=10'"},
      {{"Geist", 32, "", "", "top"},
       "subtitles='captions.srt':force_style='FontName=Geist,FontSize=32,PrimaryColour=&H00FFFFFF,"
       "BackColour=&H00FFFFFF,OutlineColour=&H00FFFFFF,BorderStyle=3,Alignment=6'"},
  };
  for (const auto& c : cases) EXPECT_EQ(caption_burn_filter(c.style, "captions.srt"), c.filter) << c.style.font;
}

class CaptionExport : public test::TempFolderTest {
 protected:
  // A small file stands in for the take so that take_on_disk finds it.
  void SetUp() override {
    TempFolderTest::SetUp();
    fs::create_directories(dir_ / "takes");
    take_ = dir_ / "takes" / "demo.mp4";
    std::ofstream(take_) << "media";
  }
  // Flattens a result to compact JSON, or to "error: " plus the message, so each outcome compares
  // as one string.
  std::string answer(bool burn, const CaptionBurner& burner, const fs::path& take) {
    auto r = export_captions(dir_ / "library", take, "demo", doc_, burn, burner);
    return r ? json::to_compact(*r) : "error: " + r.error();
  }
  fs::path take_;
  // A one-cue document, so the sidecars have content to compare.
  CaptionDocument doc_ = generate_captions({{0, 1000, "hello"}});
};

TEST_F(CaptionExport, SidecarsAndEveryBurnOutcome) {
  const std::string srt = (dir_ / "library" / "demo.srt").string();
  const std::string output = (dir_ / "takes" / "demo.captioned.mp4").string();
  // Without burning, only the sidecar path is answered, and the srt and captions.json files match
  // the helpers' own output.
  EXPECT_EQ(answer(false, {}, take_), R"({"burned":false,"sidecar":")" + srt + R"("})");
  EXPECT_EQ(read_file(srt), captions_to_srt(doc_));
  EXPECT_EQ(read_file(dir_ / "library" / "demo.captions.json"), json::to_pretty(doc_));

  struct Case {
    const char* name;
    CaptionBurner burner;
    std::string answer;
  } cases[] = {
      {"no take", {},
       R"({"burned":false,"reason":"Burning captions into the picture needs the take on disk. The sidecar was written.","sidecar":")" +
           srt + R"("})"},
      {"not started",
       [](auto&&...) { return std::unexpected(BurnFailure{BurnFailure::Kind::NotStarted, "No such file or directory"}); },
       R"({"burned":false,"reason":"Burning captions into the picture needs FFmpeg beside the app (No such file or directory). The sidecar was written.","sidecar":")" +
           srt + R"("})"},
      {"failed", [](auto&&...) { return std::unexpected(BurnFailure{BurnFailure::Kind::Failed, "Invalid argument"}); },
       R"({"burned":false,"reason":"Burning captions failed: Invalid argument. The sidecar was written.","sidecar":")" +
           srt + R"("})"},
      {"no output", [](auto&&...) -> std::expected<void, BurnFailure> { return {}; },
       R"({"burned":false,"reason":"Burning captions failed: ffmpeg failed. The sidecar was written.","sidecar":")" +
           srt + R"("})"},
      {"burned",
       [&](const fs::path& take, const fs::path& file, const CaptionStyle& style,
           const fs::path& out) -> std::expected<void, BurnFailure> {
         // The burner gets the take, the srt in the library folder and the document's style. It
         // writes the output, so the regular-file check passes.
         EXPECT_EQ(take, take_);
         EXPECT_EQ(file, srt);
         EXPECT_EQ(style, doc_.style);
         std::ofstream(out) << "video";
         return {};
       },
       R"({"burned":true,"output":")" + output + R"(","sidecar":")" + srt + R"("})"},
  };
  // Only the "no take" case points at a missing file; every other case uses the real take.
  for (const auto& c : cases)
    EXPECT_EQ(answer(true, c.burner, std::string_view(c.name) == "no take" ? dir_ / "gone.mp4" : take_), c.answer)
        << c.name;

  // A folder that cannot be made is the one failure.
  std::ofstream(dir_ / "blocked") << "file";
  // A plain file named blocked stands where a folder must be made, so creating the library folder
  // fails before any sidecar is written.
  auto r = export_captions(dir_ / "blocked" / "library", take_, "demo", doc_, false, {});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("could not save: ")) << r.error();
}

}  // namespace
}  // namespace corv::project
