/*
 * Tests the source listing: pin ordering, the listing built from a recording backend with names
 * and pins stored under a test home, window thumbnails, reference resolution, saved-source
 * matching, capture-source picking and the small helpers. `window()` builds 0×0 window sources and
 * `display()` builds 1920×1080 displays, so window choices carry no size. `order()` renders each
 * source as `kind:id` for compact comparison.
 */
#include "corv/studio/source_listing.hpp"

#include "corv/studio/source_names.hpp"
#include "recording_backend.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using capture::BackendListing;
using capture::BackendSource;
using Kind = ResolvedSource::Kind;

// Fields in order: name, id, width, height, `is_window`.
BackendSource window(std::uint32_t id, std::string name = "w") { return {std::move(name), id, 0, 0, true}; }
BackendSource display(std::uint32_t id, std::string name = "d") { return {std::move(name), id, 1920, 1080, false}; }

std::vector<std::string> order(const std::vector<BackendSource>& sources) {
  std::vector<std::string> keys;
  for (const auto& s : sources) keys.push_back(std::string(source_kind_text(s)) + ":" + std::to_string(s.id));
  return keys;
}

// Pins reorder only within a kind: the display slots and window slots keep their places, and
// pinned sources take the first slots of their kind in pin order.
TEST(OrderSourcesByPins, PinnedFirstWithinTheirKindInPinOrder) {
  std::vector<BackendSource> sources{display(1), window(7), display(2), window(9)};
  order_sources_by_pins(sources, {"window:9", "display:2"});
  EXPECT_EQ(order(sources), (std::vector<std::string>{"display:2", "window:9", "display:1", "window:7"}));

  sources = {window(11), display(1), window(12), display(2)};
  order_sources_by_pins(sources, {"window:12", "display:2"});
  EXPECT_EQ(order(sources), (std::vector<std::string>{"window:12", "display:2", "window:11", "display:1"}));

  // The pin `display:5` names nothing listed, and with one display there is nothing to reorder.
  // Empty pins leave the order alone because the sort is stable.
  sources = {window(3), window(2), display(1)};
  order_sources_by_pins(sources, {"display:1", "display:5"});
  EXPECT_EQ(order(sources), (std::vector<std::string>{"window:3", "window:2", "display:1"}));
  order_sources_by_pins(sources, {});
  EXPECT_EQ(order(sources), (std::vector<std::string>{"window:3", "window:2", "display:1"}));
}

class ListSources : public testing::HomeTest {
 protected:
  capture::testing::RecordingTestBackend backend_;
};

// Pinned display 2 moves into the first display slot and display 1 into the last, while window 40
// keeps the middle slot. `alias` is absent from a row without one. The automatic label is renamed
// after display 1's custom name, `Desk`.
TEST_F(ListSources, TheBackEndsListingWithNamesPinsAndTheAutoName) {
  backend_.set_listing(BackendListing{{display(1, "Built-in"), window(40, "Notes"), display(2, "Studio")},
                                      "Auto \u00b7 Built-in", 1u});
  ASSERT_TRUE(set_display_name(home_, 1, "Desk"));
  ASSERT_TRUE(set_window_name(home_, 40, "My notes"));
  ASSERT_TRUE(set_source_pin(home_, "display", 2, true));

  auto listing = list_sources(backend_, home_, false);
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(json::to_compact(*listing),
            R"({"sources":[{"id":2,"label":"Studio","kind":"display","width":1920,"height":1080,"pinned":true},)"
            R"({"id":40,"label":"Notes","kind":"window","width":0,"height":0,"alias":"My notes","pinned":false},)"
            R"({"id":1,"label":"Built-in","kind":"display","width":1920,"height":1080,"alias":"Desk","pinned":false}],)"
            R"("auto":"Auto · Desk","auto_display_id":1})");

  // Display id 0 keeps its automatic label, but its row still gets the `Zero` alias.
  backend_.set_listing(BackendListing{{display(0, "X11 :0")}, "Auto \u00b7 X11 :0", 0u});
  ASSERT_TRUE(set_display_name(home_, 0, "Zero"));
  listing = list_sources(backend_, home_, true);
  EXPECT_EQ(listing->auto_label, "Auto \u00b7 X11 :0") << "display 0 never renames the automatic choice";
  EXPECT_EQ(listing->sources.at(0).alias, "Zero");

  backend_.set_listing(std::unexpected(capture::CaptureError::unsupported("no listing here")));
  EXPECT_EQ(list_sources(backend_, home_, false).error(), "unsupported: no listing here");
}

TEST_F(ListSources, WindowThumbnailsAreJpegDataOrTheBackEndsText) {
  backend_.set_thumbnail(std::unexpected(capture::CaptureError::unsupported("Window thumbnails need macOS.")));
  EXPECT_EQ(window_thumbnail(backend_).error(), "unsupported: Window thumbnails need macOS.");
  // A 2×2 picture needs 16 bytes, four per pixel; 15 bytes fail the size check.
  backend_.set_thumbnail(capture::WindowThumbnail{2, 2, std::vector<std::uint8_t>(16, 200)});
  auto data = window_thumbnail(backend_);
  ASSERT_TRUE(data) << data.error();
  EXPECT_TRUE(data->starts_with("data:image/jpeg;base64,/9j/")) << *data;
  backend_.set_thumbnail(capture::WindowThumbnail{2, 2, std::vector<std::uint8_t>(15, 200)});
  EXPECT_EQ(window_thumbnail(backend_).error(), "Thumbnail pixels do not match the size.");
}

TEST(ResolveSourceReference, NumbersLabelsAndDisplayForms) {
  // `Desk ` has a trailing space, and two windows share the label `Notes`, to exercise untrimmed
  // display labels and window ambiguity.
  const std::vector<NamedSource> sources{
      {"display", "Display 1 \u00b7 Built-in", 1}, {"display", "Studio Monitor", 3}, {"display", "Desk ", 4},
      {"window", "Notes", 11},                     {"window", "Notes", 12},          {"window", "Mail", 13},
  };
  struct Case {
    const char* reference;
    std::optional<ResolvedSource> source;
    const char* error;
  } cases[] = {
      {" 42 ", ResolvedSource{Kind::window, 42}, ""},  // a number is a window even when none is listed
      {"+42", ResolvedSource{Kind::window, 42}, ""},
      {"Display-ID 3", ResolvedSource{Kind::display, 3}, ""},
      {"display-id 9", std::nullopt, "no display id 9"},
      {"studio monitor", ResolvedSource{Kind::display, 3}, ""},
      {"Studio Monitor ", ResolvedSource{Kind::display, 3}, ""},
      {"display 1", ResolvedSource{Kind::display, 1}, ""},
      {"display 2", ResolvedSource{Kind::display, 3}, ""},  // the second display in list order
      {"   ", std::nullopt, "name a display or a window id"},
      {"notes", std::nullopt, "several windows match notes. Closest: Notes (11), Notes (12)"},
      // One window of that label is still only named: windows are chosen by number.
      {"Mail", std::nullopt, "no source named Mail. Closest: Desk, Mail (13), Notes (11)"},
      {"display 5", std::nullopt, "no source named display 5. Closest: Desk, Mail (13), Notes (11)"},
      {"-42", std::nullopt, "no source named -42. Closest: Desk, Notes (12), Mail (13)"},
      {"Desk", std::nullopt, "no source named Desk. Closest: Desk, Notes (11), Notes (12)"},  // labels compare untrimmed
  };
  // Each case either resolves to the expected kind and id or fails with exactly the expected text.
  for (const auto& c : cases) {
    auto resolved = resolve_source_reference(c.reference, sources);
    if (c.source) {
      ASSERT_TRUE(resolved) << c.reference << ": " << resolved.error();
      EXPECT_EQ(*resolved, *c.source) << c.reference;
    } else {
      ASSERT_FALSE(resolved) << c.reference;
      EXPECT_EQ(resolved.error(), c.error) << c.reference;
    }
  }
  // A number past 32 bits is not a window id; with no sources, the error has no `Closest` part.
  EXPECT_EQ(resolve_source_reference("4294967296", {}).error(), "no source named 4294967296");
  // `display-id x` is not followed by a number, so it falls through and matches a display label
  // literally.
  EXPECT_EQ(resolve_source_reference("display-id x", {{"display", "display-id x", 6}})->id, 6u);
  // A single window with that label is still not chosen: windows are only chosen by number.
  EXPECT_EQ(resolve_source_reference("Notes", {{"window", "Notes", 11}}).error(),
            "no source named Notes. Closest: Notes (11)");
}

// The saved kind must be lowercase, while `WINDOW` in the listing still matches.
TEST(MatchSavedSource, OnlyExactWindowOrDisplayKinds) {
  const std::vector<std::pair<std::string, std::uint32_t>> listed{{"WINDOW", 7}, {"display", 2}};
  EXPECT_EQ(match_saved_source(std::pair{std::string("window"), 7u}, listed), "window:7");
  EXPECT_EQ(match_saved_source(std::pair{std::string("Window"), 7u}, listed), "display:any");
  EXPECT_EQ(match_saved_source(std::pair{std::string("display"), 3u}, listed), "display:any");
  EXPECT_EQ(match_saved_source(std::nullopt, listed), "display:any");
}

TEST(PickCaptureSource, WindowDisplayAutoThenFirstDisplay) {
  BackendListing listing{{window(11, "Notes"), display(1, "Left"), display(2, "Right")}, "Auto \u00b7 Right", 2u};
  auto choice = [&](std::optional<std::uint32_t> d, std::optional<std::uint32_t> w) {
    return pick_capture_source(listing, d, w);
  };
  EXPECT_EQ(choice(std::nullopt, 11u), (SourceChoice{"Notes", std::nullopt, std::nullopt, std::nullopt}));
  // The wanted window wins over the display that is also given; since it is gone, there is no
  // choice at all.
  EXPECT_EQ(choice(1u, 99u), std::nullopt) << "a wanted window that is gone gives no choice";
  EXPECT_EQ(choice(1u, std::nullopt), (SourceChoice{"Left", 1920u, 1080u, 1u}));
  EXPECT_EQ(choice(std::nullopt, std::nullopt), (SourceChoice{"Auto \u00b7 Right", 1920u, 1080u, 2u}));
  // Automatic id 8 is not listed, so the automatic label is returned with no size and no display
  // id.
  listing.auto_display_id = 8;
  EXPECT_EQ(choice(std::nullopt, std::nullopt), (SourceChoice{"Auto \u00b7 Right", std::nullopt, std::nullopt, std::nullopt}));
  listing.auto_display_id.reset();
  listing.auto_label.reset();
  // Without an automatic id or label, the first display is used under its own name.
  EXPECT_EQ(choice(std::nullopt, std::nullopt), (SourceChoice{"Left", 1920u, 1080u, 1u}));
  listing.sources = {window(11)};
  // A listing with only windows and no automatic label gives no choice.
  EXPECT_EQ(choice(std::nullopt, std::nullopt), std::nullopt);
}

TEST(SourceHelpers, SmallRules) {
  EXPECT_TRUE(device_id_listed(true, 3, {1, 3}));
  EXPECT_FALSE(device_id_listed(false, 3, {3}));
  EXPECT_FALSE(device_id_listed(true, 0, {0}));
  EXPECT_EQ(trimmed_or_default("Display", std::string("  Desk ")), "Desk");
  EXPECT_EQ(trimmed_or_default("Display", std::string(" ")), "Display");

  struct Rect {
    const char* json;
    std::optional<capture::NormRect> rect;
  } rects[] = {
      {R"({"x": 1, "y": 2, "width": 3, "height": 4})", capture::NormRect{1, 2, 3, 4}},
      {R"({"x": 4294967297, "y": 0, "width": 0, "height": 0})", capture::NormRect{1, 0, 0, 0}},
      {R"({"x": 1, "y": 2, "width": 1.5, "height": 4})", std::nullopt},
      {R"({"x": -1, "y": 2, "width": 3, "height": 4})", std::nullopt},
      {R"({"x": 1, "y": 2, "width": 3})", std::nullopt},
      {"[1, 2, 3, 4]", std::nullopt},
  };
  for (const auto& r : rects) EXPECT_EQ(read_rect_fields(*json::parse(r.json)), r.rect) << r.json;

  // Window 0 is kept but display 0 is dropped, and `source_kind_ids` keeps both.
  const std::vector<BackendSource> listed{window(0), display(0), display(5), window(7)};
  EXPECT_EQ(window_source_ids(listed), (std::vector<std::uint32_t>{0, 7}));
  EXPECT_EQ(display_ids_in_list(listed), (std::vector<std::uint32_t>{5}));
  EXPECT_EQ(source_kind_ids(listed).at(1), (std::pair<std::string, std::uint32_t>{"display", 0}));

  // Trimmed, caseless labels make windows 1 and 3 match `NOTES`; the display with the same label
  // is not a window.
  const std::vector<NamedSource> named{{"window", " Notes ", 1}, {"display", "Notes", 2}, {"window", "notes", 3}};
  EXPECT_EQ(window_sources_labelled(named, "NOTES").size(), 2u);
  EXPECT_EQ(display_sources(named), (std::vector<NamedSource>{{"display", "Notes", 2}}));
}

}  // namespace
}  // namespace corv::desktop
