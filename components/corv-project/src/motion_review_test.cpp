/*
 * Checks the motion review layer through its public calls: crop boxes per output format, one
 * evaluated frame for clicks and preset instances, the review frames a take yields, the easing
 * window weight, and the contact sheet written to disk. Specs come either from clicks via
 * motion_spec_from_clicks or from presets placed on the default spec with preset_at. eval() asks
 * evaluate_motion_frame for one time and fails the test on an error. Sources are 1920x1080 unless
 * a case says otherwise.
 */
#include "corv/project/motion_review.hpp"

#include <gtest/gtest.h>

#include "corv/base/fs.hpp"
#include "corv/project/motion_presets.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

using test::preset_at;

ClickEvent click(std::string id, std::uint64_t t, int x, int y, std::optional<ZoomEdit> zoom = std::nullopt) {
  ClickEvent e;
  e.id = std::move(id);
  e.time_ms = t;
  e.x = x;
  e.y = y;
  e.kind = "single";
  e.zoom = std::move(zoom);
  return e;
}

CropBox crop_of(const MotionFrame& f) { return {f.crop_x, f.crop_y, f.crop_w, f.crop_h}; }

// An error is reported as a test failure, but a default frame is still returned so the caller's
// own checks run and fail on its empty values.
MotionFrame eval(std::span<const ClickEvent> clicks, const MotionSpec& spec, std::uint64_t t,
                 std::string_view format = "16:9", std::uint32_t w = 1920, std::uint32_t h = 1080) {
  auto f = evaluate_motion_frame(clicks, spec, t, format, w, h);
  EXPECT_TRUE(f) << (f ? "" : f.error());
  return f ? *f : MotionFrame{};
}

TEST(MotionReview, CropBoxes) {
  struct Case {
    const char* format;
    std::uint32_t w, h;
    std::int64_t fx, fy;
    CropBox box;
  };
  // The expected boxes show the rules. Sides drop to even numbers, so 1919x1079 gives 1918x1078,
  // and 2 is the floor. A 9:16 crop of 1080 rows is 606 wide (1080*9/16 = 607.5, made even). The
  // box centres on the focus and is pushed back inside the frame, so focus 5000 gives x = 1920-606
  // = 1314. A source narrower than the ratio keeps its width and loses height instead: 1000x2000
  // gives 1776 rows held at y = 224. "portrait" and "square" are accepted beside the ratios.
  const Case cases[] = {
      {"16:9", 1920, 1080, 960, 540, {0, 0, 1920, 1080}},
      {"16:9", 1919, 1079, 0, 0, {0, 0, 1918, 1078}},
      {"16:9", 1, 0, 0, 0, {0, 0, 2, 2}},
      {"9:16", 1920, 1080, 960, 540, {656, 0, 606, 1080}},
      {"9:16", 1920, 1080, 302, 540, {0, 0, 606, 1080}},
      {"9:16", 1920, 1080, 5000, 540, {1314, 0, 606, 1080}},
      {"9:16", 1080, 1920, 0, 960, {0, 0, 1080, 1920}},
      {"9:16", 1000, 1000, 0, 500, {0, 0, 562, 1000}},
      {"portrait", 2000, 3000, 0, 2900, {0, 0, 1686, 3000}},
      {"9:16", 1000, 2000, 0, 2900, {0, 224, 1000, 1776}},
      {"1:1", 1280, 720, 640, 360, {280, 0, 720, 720}},
      {"square", 720, 1280, -50, 5000, {0, 560, 720, 720}},
  };
  for (const auto& c : cases) {
    auto box = motion_crop_box(c.format, c.w, c.h, c.fx, c.fy);
    ASSERT_TRUE(box) << c.format;
    EXPECT_EQ(*box, c.box) << c.format << " " << c.w << "x" << c.h << " at " << c.fx;
  }
  EXPECT_EQ(motion_crop_box("4:3", 10, 10, 0, 0).error(), "format is 16:9, 9:16, or 1:1");
}

TEST(MotionReview, StillFrameWithoutMotion) {
  auto f = eval({}, default_motion_spec(), 500);
  // With no clicks and no instances the frame is the whole source, with amount 0, rate 1, fade 0,
  // preset "none" and no overlay.
  EXPECT_EQ(f, (MotionFrame{500, "", "16:9", "none", 0.0f, 0, 0, 1920, 1080, "", "", 1.0f, 0.0f}));
}

TEST(MotionReview, ZoomAndPan) {
  // Zoom amount 1 at the click's own time is full strength, and the half-size box centred on
  // (1800, 100) is clamped to x = 1920-960 = 960 and y = 0.
  std::vector<ClickEvent> full{click("a", 1000, 1800, 100, ZoomEdit{1.0f, 800, "linear"})};
  auto zoomed = eval(full, motion_spec_from_clicks(full), 1000);
  EXPECT_EQ(zoomed.amount, 1.0f);
  EXPECT_EQ(crop_of(zoomed), (CropBox{960, 0, 960, 540}));  // half the frame, held inside it
  EXPECT_EQ(zoomed.preset, "click-zoom");

  // A zoom edit of 0 leaves the full frame even though there is a click.
  std::vector<ClickEvent> none{click("a", 1000, 1800, 100, ZoomEdit{0.0f, 800, "linear"})};
  auto flat = eval(none, default_motion_spec(), 1000);
  EXPECT_EQ(flat.amount, 0.0f);
  EXPECT_EQ(crop_of(flat), (CropBox{0, 0, 1920, 1080}));

  auto spec = default_motion_spec();
  spec.instances.push_back(preset_at("pan", "p", 2000));
  auto panned = eval({}, spec, 2000);
  EXPECT_EQ(crop_of(panned), (CropBox{154, 44, 1766, 992}));
  EXPECT_EQ(panned.preset, "pan");  // no focus click: the longest active instance
}

TEST(MotionReview, OverlaysRatesAndFades) {
  auto spec = default_motion_spec();
  auto headline = preset_at("headline", "m", 1000);
  // An empty headline text still yields the label "Headline", as the swapped order below shows.
  headline.params.text = "";
  spec.instances = {preset_at("callout", "m", 1000), headline};
  auto f = eval({}, spec, 1500);  // both at full strength: the earlier wins
  EXPECT_EQ(f.overlay, "Callout");
  EXPECT_EQ(f.overlay_kind, "callout");
  spec.instances = {headline, preset_at("callout", "m", 1000)};
  EXPECT_EQ(eval({}, spec, 1500).overlay, "Headline");
  auto bubble = preset_at("bubble-move", "m", 1000);
  // An empty bubble shape falls back to "round".
  bubble.params.shape = "";
  spec.instances = {bubble};
  EXPECT_EQ(eval({}, spec, 1000).overlay, "round");

  auto ramp = preset_at("speed-ramp", "m", 1000);
  ramp.params.rate = 0.0f;  // a document without a rate: acts as 0.5
  auto fade = preset_at("transition", "m", 1000);
  // Both instances sit at 1000, so at that time the ramp's rate and the transition's fade are both
  // at their peak.
  spec.instances = {ramp, fade};
  auto at_peak = eval({}, spec, 1000);
  EXPECT_FLOAT_EQ(at_peak.rate, 0.5f);
  EXPECT_FLOAT_EQ(at_peak.fade, 1.0f);
  EXPECT_EQ(at_peak.preset, "speed-ramp");  // the longer of the two active instances
}

TEST(MotionReview, ReviewFrames) {
  auto spec = default_motion_spec();
  // Both instances name a marker with no matching click, and only the transition contributes
  // review frames.
  spec.instances = {preset_at("transition", "gone", 1000), preset_at("callout", "gone", 5000)};
  auto frames = build_motion_review_frames({}, spec, "16:9", 1920, 1080);
  ASSERT_TRUE(frames);
  std::vector<std::uint64_t> times;
  for (const auto& f : *frames) {
    times.push_back(f.time_ms);
    EXPECT_EQ(f.reason, "transition");
    EXPECT_EQ(f.preset, "transition");
  }
  EXPECT_EQ(times, (std::vector<std::uint64_t>{880, 940, 1000, 1060, 1120}));

  // Two plain clicks without zoom give one review frame each, with reason "beat" and preset
  // "none".
  std::vector<ClickEvent> clicks{click("a", 100, 5, 5), click("b", 200, 5, 5)};
  auto beats = build_motion_review_frames(clicks, motion_spec_from_clicks(clicks), "1:1", 640, 360);
  ASSERT_TRUE(beats);
  ASSERT_EQ(beats->size(), 2u);
  EXPECT_EQ(beats->at(1).reason, "beat");
  EXPECT_EQ(beats->at(1).preset, "none");
  EXPECT_EQ(beats->at(1).format, "1:1");

  // The no-beats error comes before the format check, even for an unknown format; the format is
  // only refused once there are beats.
  EXPECT_EQ(build_motion_review_frames({}, default_motion_spec(), "16:9", 10, 10).error(),
            "this take has no beats to review");
  EXPECT_EQ(build_motion_review_frames({}, default_motion_spec(), "4:3", 10, 10).error(),
            "this take has no beats to review");
  EXPECT_EQ(build_motion_review_frames(clicks, motion_spec_from_clicks(clicks), "4:3", 10, 10).error(),
            "format is 16:9, 9:16, or 1:1");
}

// The expected values fit a window that rises over half the fourth argument before the instance
// time, holds for the fifth, then falls over the other half. With 400 and 500 the weight climbs
// from 800 to 1000, stays 1 until 1500 and reaches 0 at 1700, so 900 and 1600 both give 0.5.
// Ease-in squares that linear half (0.25) and ease-out mirrors it (0.75).
TEST(MotionReview, WindowWeight) {
  EXPECT_EQ(motion_window_weight("linear", 1000, 1000, 0, 500), 1.0f);
  EXPECT_EQ(motion_window_weight("linear", 1501, 1000, 0, 500), 0.0f);
  EXPECT_FLOAT_EQ(motion_window_weight("linear", 900, 1000, 400, 0), 0.5f);
  EXPECT_FLOAT_EQ(motion_window_weight("linear", 1600, 1000, 400, 500), 0.5f);
  EXPECT_FLOAT_EQ(motion_window_weight("ease-in", 900, 1000, 400, 0), 0.25f);
  EXPECT_FLOAT_EQ(motion_window_weight("ease-out", 900, 1000, 400, 0), 0.75f);
  EXPECT_FLOAT_EQ(motion_window_weight("ease-in-out", 900, 1000, 400, 0), 0.5f);
  EXPECT_EQ(motion_window_weight("linear", 799, 1000, 400, 0), 0.0f);
  EXPECT_EQ(motion_window_weight("linear", 1300, 1000, 400, 99), 0.0f);
}

using ContactSheet = test::TempFolderTest;

TEST_F(ContactSheet, WritesTheRecordsAndOnePicturePerFrame) {
  // A 960x540 crop at (480, 270) of a 1920x1080 source, which is the centre quarter.
  MotionFrame frame{10, "beat", "16:9", "none", 0, 480, 270, 960, 540, "", "", 1, 0};
  // There are seven copies, so the last picture is frame-007 and numbering starts at 1.
  std::vector<MotionFrame> frames(7, frame);
  ASSERT_TRUE(write_motion_contact_sheet(dir_ / "contact-sheet", frames, 1920, 1080));
  auto json_text = read_file(dir_ / "contact-sheet" / "contact.json");
  ASSERT_TRUE(json_text);
  EXPECT_EQ(json::from_text<std::vector<MotionFrame>>(*json_text).value(), frames);
  EXPECT_TRUE(json_text->starts_with("[\n  {\n    \"time_ms\": 10,\n    \"reason\": \"beat\","));

  auto ppm = read_file(dir_ / "contact-sheet" / "frame-007.ppm");
  ASSERT_TRUE(ppm);
  // Each picture is the source scaled down by 12 to 160x90 as binary PPM, so 160*90*3 = 43200
  // bytes follow the header.
  const std::string header = "P6\n160 90\n255\n";
  ASSERT_EQ(ppm->size(), header.size() + 43200);
  EXPECT_TRUE(ppm->starts_with(header));
  // Reads the first colour byte of a pixel. The crop's columns are 480/12 = 40 up to 1440/12 =
  // 120, exclusive, and its rows 270/12 = 22.5 and 810/12 = 67.5, cut down to 22 and 67.
  auto pixel = [&](int c, int r) { return static_cast<unsigned char>((*ppm)[header.size() + (r * 160 + c) * 3]); };
  EXPECT_EQ(pixel(40, 22), 255);  // the crop covers columns 40..119 and rows 22..67
  EXPECT_EQ(pixel(119, 67), 255);
  EXPECT_EQ(pixel(39, 22), 0);
  EXPECT_EQ(pixel(120, 30), 0);
  EXPECT_EQ(pixel(60, 21), 0);
  EXPECT_EQ(pixel(60, 68), 0);

  // A crop thinner than one sheet pixel still shows as one column.
  MotionFrame thin = frame;
  thin.crop_x = 1919;
  thin.crop_w = 0;
  // Column 1919/12 = 159.9 lands in sheet column 159, the last one, and the zero width still marks
  // it.
  auto sheet = contact_frame_ppm(thin, 1920, 1080);
  EXPECT_EQ(static_cast<unsigned char>(sheet[header.size() + (30 * 160 + 159) * 3]), 255);

  // An empty frame list is refused before anything is made on disk.
  EXPECT_EQ(write_motion_contact_sheet(dir_ / "empty", {}, 10, 10).error(), "this take has no beats to review");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "empty"));
}

TEST(ContactSheetNames, HaveThreeDigitsAtLeast) {
  EXPECT_EQ(contact_frame_file_name(1), "frame-001.ppm");
  EXPECT_EQ(contact_frame_file_name(7), "frame-007.ppm");
  EXPECT_EQ(contact_frame_file_name(1000), "frame-1000.ppm");
}

}  // namespace
}  // namespace corv::project
