/*
 * Tests the preset table, name and format parsing, how sync rebuilds a spec from clicks, and which
 * preset leads at a marker. It also tests applying presets at markers and load-or-build against
 * files on disk. The helpers set only the fields these tests read; instances default to enabled,
 * class "panel" and a 500 ms duration. The file cases write under the dir_ that
 * test::TempFolderTest provides.
 */
#include "corv/project/motion_presets.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "corv/base/fs.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

ClickEvent click(std::string id, std::uint64_t t, std::string kind = "single",
                 std::optional<ZoomEdit> zoom = std::nullopt) {
  ClickEvent e;
  e.id = std::move(id);
  e.time_ms = t;
  e.kind = std::move(kind);
  e.zoom = std::move(zoom);
  return e;
}

MotionInstance instance(std::string preset, std::string marker, std::uint64_t at, bool enabled = true) {
  MotionInstance m;
  m.id = preset + "-" + marker;
  m.preset = std::move(preset);
  m.class_name = "panel";
  m.at_ms = at;
  m.marker_id = std::move(marker);
  m.params.enabled = enabled;
  m.params.duration_ms = 500;
  return m;
}

// Works for instances, beats and cues alike, since each element has an id.
std::vector<std::string> ids_of(const auto& list) {
  std::vector<std::string> out;
  for (const auto& x : list) out.push_back(x.id);
  return out;
}

TEST(MotionPresets, Table) {
  auto presets = motion_presets();
  std::vector<std::string> keys;
  for (const auto& p : presets) keys.push_back(p.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"click-zoom", "pan", "bubble-move", "lower-third", "callout", "headline",
                                            "speed-ramp", "transition"}));
  // Params compare field by field in MotionParams order: magnitude, duration, hold, easing,
  // enabled, dx, dy, shape, text, rate.
  EXPECT_EQ(presets[1].params, (MotionParams{0.0f, 1200, 0, "ease-in-out", true, 0.08f, 0.0f, "", "", 1.0f}));
  EXPECT_EQ(presets[3].params, (MotionParams{1.0f, 600, 2000, "ease-out", true, 0.0f, 0.0f, "", "", 1.0f}));
  EXPECT_EQ(presets[5].params.text, "Headline");
  EXPECT_EQ(presets[2].params.shape, "round");
  EXPECT_EQ(presets[6].params.rate, 0.5f);
  EXPECT_EQ(presets[5].class_name, "headline");
  EXPECT_EQ(presets[7].class_name, "panel");
}

TEST(MotionPresets, Names) {
  const std::pair<const char*, const char*> presets[] = {
      {"  Lower_Third ", "lower-third"}, {"lowerthird", "lower-third"}, {"Zoom", "click-zoom"},
      {"Click_Zoom", "click-zoom"},      {"camera_bubble", "bubble-move"}, {"speed", "speed-ramp"},
      {"callout", "callout"},
  };
  for (const auto& [name, key] : presets) {
    auto p = parse_motion_preset(name);
    // A failed parse puts its message where the key would be, so a mismatch prints the reason.
    EXPECT_EQ(p ? p->key : p.error(), key) << name;
  }
  // Inner spaces are not turned into dashes and the empty name matches nothing, so all three give
  // the same message.
  for (const char* bad : {"LOWER THIRD", "", "wipe"})
    EXPECT_EQ(parse_motion_preset(bad).error(),
              "preset is click-zoom, pan, bubble-move, lower-third, callout, headline, speed-ramp, or transition");

  const std::pair<const char*, const char*> formats[] = {
      {"", "16:9"},     {"   ", "16:9"}, {"1x1", "1:1"},   {"9X16", "9:16"},
      {"Portrait", "9:16"}, {"square", "1:1"}, {"landscape", "16:9"}, {"4:3", "format is 16:9, 9:16, or 1:1"},
  };
  // Blank text trims to empty and means 16:9; "4:3" is rejected.
  for (const auto& [text, format] : formats) {
    auto f = parse_motion_format(text);
    EXPECT_EQ(f ? *f : f.error(), format) << text;
  }
}

TEST(MotionPresets, SyncRebuildsFromTheClicks) {
  MotionSpec spec;  // version 0, seed 0, no formats
  // "gone" and "lost" name markers that no click has, and "b" names a click that now sits at 200.
  spec.instances = {instance("callout", "b", 10), instance("click-zoom", "gone", 5), instance("headline", "lost", 77)};
  // c is a key click, yet it still gets a click zoom, since sync checks only whether a zoom is
  // set.
  std::vector<ClickEvent> clicks{click("a", 100, "single", ZoomEdit{}), click("b", 200),
                                 click("c", 300, "key", ZoomEdit{})};
  sync_motion_with_clicks(spec, clicks);

  EXPECT_EQ(spec.version, 1u);
  EXPECT_EQ(spec.seed, 1u);
  EXPECT_EQ(spec.formats, (std::vector<std::string>{"16:9", "9:16", "1:1"}));
  // The stale click zoom for "gone" is dropped, the other instances stay in place, and the rebuilt
  // click zooms follow in click order.
  EXPECT_EQ(ids_of(spec.instances),
            (std::vector<std::string>{"callout-b", "headline-lost", "click-zoom-a", "click-zoom-c"}));
  EXPECT_EQ(spec.instances[0].at_ms, 200u);  // follows its moved marker
  EXPECT_EQ(spec.instances[1].at_ms, 77u);   // its marker is gone: it keeps its time
  // A default ZoomEdit gives magnitude 1, 800 ms and ease-in-out.
  EXPECT_EQ(spec.instances[2].params, (MotionParams{1.0f, 800, 0, "ease-in-out", true, 0, 0, "", "", 1.0f}));
  EXPECT_EQ(ids_of(spec.beats), (std::vector<std::string>{"beat-a", "beat-b", "beat-c"}));
  EXPECT_EQ(ids_of(spec.cues), (std::vector<std::string>{"cue-beat-a", "cue-beat-b", "cue-beat-c"}));
  // The beat at b leads with callout, the only enabled instance at that marker.
  EXPECT_EQ(spec.beats[1], (MotionBeat{"beat-b", 200, "single", "callout", "hold", "callout"}));
  EXPECT_EQ(spec.cues[2], (MotionCue{"cue-beat-c", 300, "key"}));

  // A second sync with the same clicks changes nothing.
  auto once = spec;
  sync_motion_with_clicks(spec, clicks);
  EXPECT_EQ(spec, once);

  MotionSpec kept;
  kept.version = 3;
  kept.formats = {"9:16"};
  // With no clicks, a set version and formats are kept.
  sync_motion_with_clicks(kept, {});
  EXPECT_EQ(kept.version, 3u);
  EXPECT_EQ(kept.formats, std::vector<std::string>{"9:16"});
}

TEST(MotionPresets, LeadingPreset) {
  struct Case {
    std::vector<MotionInstance> instances;
    const char* lead;
  };
  // Each case tests one rule: a shorter name wins, a disabled instance does not count, click-zoom
  // wins over any length, equal lengths keep the first, and nothing enabled at m gives "none".
  const Case cases[] = {
      {{instance("callout", "m", 0), instance("pan", "m", 0)}, "pan"},
      {{instance("pan", "m", 0, false), instance("headline", "m", 0)}, "headline"},
      {{instance("callout", "m", 0), instance("click-zoom", "m", 0), instance("pan", "m", 0)}, "click-zoom"},
      {{instance("lower-third", "m", 0), instance("bubble-move", "m", 0)}, "lower-third"},
      {{instance("pan", "m", 0, false), instance("pan", "other", 0)}, "none"},
  };
  for (const auto& c : cases) {
    MotionSpec spec;
    spec.instances = c.instances;
    EXPECT_EQ(leading_preset_at_marker(spec, "m"), c.lead);
  }
}

TEST(MotionPresets, ApplyAtAMarker) {
  // m is a plain click, z already carries its own zoom, and k is a key marker.
  std::vector<ClickEvent> clicks{click("m", 1000), click("z", 2000, "single", ZoomEdit{2.5f, 300, "linear"}),
                                 click("k", 3000, "key")};
  auto spec = motion_spec_from_clicks(clicks);

  // The marker is trimmed, so " m " finds m.
  ASSERT_TRUE(apply_motion_preset(clicks, spec, "callout", " m "));
  ASSERT_EQ(spec.instances.at(0).id, "callout-m");
  // Edits the instance so that the reapply below can show its params survive.
  spec.instances[0].params.hold_ms = 99;
  spec.instances[0].params.enabled = false;
  // Despite the different case, the same preset at the same marker reuses the instance instead of
  // adding a second.
  ASSERT_TRUE(apply_motion_preset(clicks, spec, "Callout", "m"));
  auto callouts = std::ranges::count(spec.instances, std::string("callout"), &MotionInstance::preset);
  EXPECT_EQ(callouts, 1);
  EXPECT_TRUE(spec.instances[0].params.enabled);
  EXPECT_EQ(spec.instances[0].params.hold_ms, 99u);  // its params are kept
  // Sync rebuilt the beats, so the lead at m is now callout.
  EXPECT_EQ(spec.beats[0].preset, "callout");

  // "zoom" is an alias. m had no zoom, so the preset's defaults are written, and they equal a
  // default ZoomEdit.
  ASSERT_TRUE(apply_motion_preset(clicks, spec, "zoom", "m"));
  EXPECT_EQ(clicks[0].zoom, ZoomEdit{});
  // z's own zoom is kept.
  ASSERT_TRUE(apply_motion_preset(clicks, spec, "click-zoom", "z"));
  EXPECT_EQ(clicks[1].zoom, (ZoomEdit{2.5f, 300, "linear"}));
  // Once m has a click zoom, the zoom leads its beat over the callout.
  EXPECT_EQ(spec.beats[0].preset, "click-zoom");

  // Snapshots to show that each failing call below leaves both clicks and spec unchanged.
  auto before_clicks = clicks;
  auto before_spec = spec;
  const std::pair<std::pair<const char*, const char*>, const char*> errors[] = {
      {{"click-zoom", "k"}, "a key marker cannot zoom"},
      {{"callout", "  "}, "name one marker"},
      {{"callout", " nope "}, "no marker nope"},
      {{"wipe", "m"},
       "preset is click-zoom, pan, bubble-move, lower-third, callout, headline, speed-ramp, or transition"},
  };
  for (const auto& [args, error] : errors) {
    auto r = apply_motion_preset(clicks, spec, args.first, args.second);
    EXPECT_EQ(r ? "(ok)" : r.error(), error);
    EXPECT_EQ(clicks, before_clicks);
    EXPECT_EQ(spec, before_spec);
  }
}

using MotionPresetFiles = test::TempFolderTest;

TEST_F(MotionPresetFiles, LoadOrBuildReplacesADamagedDocument) {
  auto path = dir_ / "motion.json";
  std::filesystem::create_directories(dir_);
  // A file that is not JSON is replaced by a spec built from the clicks, and that spec is what
  // gets saved.
  ASSERT_TRUE(write_file_atomic(path, "not json"));
  std::vector<ClickEvent> clicks{click("a", 100, "single", ZoomEdit{})};
  auto spec = load_or_build_motion_spec(path, clicks);
  ASSERT_TRUE(spec);
  EXPECT_EQ(*spec, motion_spec_from_clicks(clicks));
  EXPECT_EQ(load_motion_spec(path), *spec);

  // A stored instance survives, in step with the clicks.
  auto with_pan = *spec;
  // Puts the pan first, with a stale time of 5.
  with_pan.instances.insert(with_pan.instances.begin(), instance("pan", "a", 5));
  ASSERT_TRUE(save_motion_spec(path, with_pan));
  auto again = load_or_build_motion_spec(path, clicks);
  ASSERT_TRUE(again);
  // The stored pan follows marker a to 100 ms, and the saved file matches.
  EXPECT_EQ(again->instances.at(0).at_ms, 100u);
  EXPECT_EQ(load_motion_spec(path), *again);

  // A folder in place of the file makes the call fail.
  std::filesystem::create_directories(dir_ / "folder.json");
  EXPECT_FALSE(load_or_build_motion_spec(dir_ / "folder.json", clicks));
}

}  // namespace
}  // namespace corv::project
