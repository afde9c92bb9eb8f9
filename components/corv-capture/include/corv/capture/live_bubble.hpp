#pragma once
// The one live camera bubble of a running capture. A take, a stream or a
// project session starts it; while it runs it can be moved, resized,
// restyled and hidden, follows the data folder's "camera-bubbles.json" and
// "camera-shape-settings.json", and publishes its values to those files and
// to "camera-bubble-live.json". It records every move and style change with
// the time since it was built; when it ends, those records become the take's
// bubble segments, returned and written beside the take as
// "{take file name}.bubbles.json".
//
// There is at most one in the process, held in one slot. Every call finds
// the bubble itself and does nothing (answers nothing) when none runs.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json/value.hpp"
#include "corv/capture/request.hpp"
#include "corv/project/bubbles.hpp"
#include "corv/project/regions.hpp"

namespace corv::capture {

inline constexpr std::string_view kLiveBubbleFileName = "camera-bubble-live.json";

// What a capture start hands over. `display` 0 counts as unset; a non-zero
// fixed region (width and height in the 10000 x 10000 frame) keeps the
// bubble's rectangle as it was placed into the request.
struct LiveBubbleStart {
  std::string shape;  // any spelling the shape reader knows
  std::filesystem::path take_file;
  std::string cutout_quality;                        // an unknown one becomes "balanced"
  std::optional<std::filesystem::path> bubble_file;  // the "camera-bubbles.json" to follow; none follows no file
  std::optional<std::uint32_t> display;
  double x = 1.0;
  double y = 1.0;
  double size = 0.22;
  std::uint32_t fixed_width = 0;
  std::uint32_t fixed_height = 0;
  bool mirror = false;
  bool border = false;
  bool hidden = false;
  bool notice = false;  // answer the notice text
};

// The sentence the start answers when asked for its notice.
inline constexpr std::string_view kLiveBubbleNotice =
    "Linux capture cannot exclude one window the way ScreenCaptureKit can, so the live bubble stays off the "
    "screen. The preview still places it, and the recording keeps that placement.";

// Ends a running bubble first, then starts the new one. Fails only for a
// shape the reader does not know (a running bubble then keeps running).
// Answers the notice text when asked, else an empty text.
[[nodiscard]] std::expected<std::string, std::string> start_live_bubble(const LiveBubbleStart& start);

// Ends the running bubble at `end_ms` into its take (0: now) and gives its
// segments, which are also written beside the take file; empty when none runs.
std::vector<project::BubbleSegment> finish_live_bubble(std::uint64_t end_ms);

// A change for the running bubble; an absent field leaves its value as it
// is. `size` is the bubble's size; the look values are those of the look in
// force, whose own size a change never sets.
struct LiveBubbleChange {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> size;
  std::optional<double> crop;
  std::optional<double> scale;
  std::optional<double> pan_x;
  std::optional<double> pan_y;
  std::optional<double> radius;
  std::optional<double> feather;
  std::optional<double> feather_opacity;
  std::optional<double> edge;
  std::optional<double> threshold;
  std::optional<std::string> shape;
  std::optional<std::string> cutout_quality;
  std::optional<bool> border;
  std::optional<bool> mirror;
  std::optional<bool> hidden;
  std::optional<bool> shadow;
};

// True when a bubble runs and took the change.
bool apply_live_bubble_change(const LiveBubbleChange& change);

// The page's poll: takes in what other writers changed in the two settings
// files since the bubble last looked, then publishes pending changes.
void refresh_live_bubble();

// Flips the hidden switch; the new value, or none when no bubble runs.
std::optional<bool> toggle_live_bubble_hidden();

// Moves the bubble to another display; true when it moved (never to 0).
bool move_live_bubble_to_display(std::uint32_t display_id);

// The running bubble's display when set and not 0.
std::optional<std::uint32_t> live_bubble_display();
// Gives a running bubble without a display this one (0 does nothing).
void adopt_live_bubble_display(std::uint32_t display_id);
// The running bubble's canonical shape name.
std::optional<std::string> live_bubble_shape();

struct LiveBubbleView {
  project::CameraBubble bubble;  // its display 1 when unset
  bool toolbar = false;

  friend bool operator==(const LiveBubbleView&, const LiveBubbleView&) = default;
};
std::optional<LiveBubbleView> live_bubble_snapshot();

// The live values of a display's bubble (display 0 read as 1): the running
// bubble's when it shows that display; else, when no bubble runs here, the
// values another running process published in the data folder's live file
// (written within the last 5 s by a process that is still alive). None when
// the stored bubble is what is shown.
[[nodiscard]] std::optional<LiveBubbleView> read_live_bubble(const std::filesystem::path& data_folder,
                                                             std::uint32_t display);

// ---------------------------------------------------------------- plain rules

// One entry of "camera-bubbles.json" as the live bubble reads it: each field
// absent when missing or of another JSON kind.
struct BubbleFileEntry {
  std::optional<std::string> shape;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> size;
  std::optional<bool> border;
  std::optional<bool> mirror;
  std::optional<bool> hidden;
  std::optional<std::string> cutout_quality;

  friend bool operator==(const BubbleFileEntry&, const BubbleFileEntry&) = default;
};
[[nodiscard]] BubbleFileEntry read_bubble_entry(const json::Value& object);

// The bubble file's text with the display's entry set to `bubble` (appended
// when missing); a text that is no JSON array counts as an empty one. Written
// compactly, every object's keys in byte order.
[[nodiscard]] std::string upsert_bubble_entry(std::string_view text, const project::CameraBubble& bubble);

struct BubblePlacement {
  double x = 0;
  double y = 0;
  double size = 0;

  friend bool operator==(const BubblePlacement&, const BubblePlacement&) = default;
};
// A region of the 10000 x 10000 frame read back as a bubble's place and size.
[[nodiscard]] BubblePlacement bubble_position_from_region(const project::PlacedRegion& region);

// The first id when set and not 0, else the second when set and not 0.
[[nodiscard]] std::optional<std::uint32_t> pick_bubble_display(std::optional<std::uint32_t> first,
                                                               std::optional<std::uint32_t> second);

// Lays the bubble over the screen of a request that shows the screen: layout
// custom, regions the whole frame and the bubble, the round switch for a
// circle. An unknown shape is placed as "widescreen". A camera-only request
// is left alone. `width` x `height` is the screen in pixels (0: not known).
void place_bubble_in_request(RecordingRequest& request, double x, double y, double size, std::string_view shape,
                             std::uint32_t width, std::uint32_t height, double scale);

// How the running bubble is drawn in a frame of `frame_width` x `frame_height`.
struct BubbleRenderState {
  project::PlacedRegion rect;
  project::ShapeLook look;  // its size and border those of the bubble
  bool circle = false;
  bool rounded = false;
  bool border = false;
  bool hidden = false;
  bool mirror = false;
  bool cutout = false;
};
std::optional<BubbleRenderState> live_bubble_render_state(std::uint32_t frame_width, std::uint32_t frame_height);

}  // namespace corv::capture
