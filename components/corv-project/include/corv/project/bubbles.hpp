#pragma once
// The camera bubble: one display's bubble setting, the stretches of a take
// with one bubble each (bubble segments), the names of shapes and cutout
// qualities, and the edits of a take's segments. Failures are one sentence.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/shape_look.hpp"

namespace corv::project {

// ---------------------------------------------------------------- names

// The canonical shape name: "circle", "square" ("1:1"), "rounded-square"
// ("rounded_square", "rounded square", "rounded", "round"), "cutout",
// "widescreen" ("wide", "16:9") or "portrait" ("9:16"), read after trimming
// and lower-casing ASCII letters. Else "unknown camera shape {text}".
[[nodiscard]] std::expected<std::string, std::string> parse_bubble_shape(std::string_view text);

// "fast", "balanced" or "accurate", read the same way. Else "unknown cutout
// quality {text}".
[[nodiscard]] std::expected<std::string, std::string> parse_cutout_quality(std::string_view text);

// The quality of a record that leaves its quality out.
[[nodiscard]] inline std::string default_cutout_quality() { return "balanced"; }

// ---------------------------------------------------------------- one display's bubble

struct CameraBubble {
  std::string shape;  // canonical when stored by the change operation; other writers may store any text
  double x = 0;       // 0 against the left edge, 1 against the right
  double y = 0;       // 0 against the top edge, 1 against the bottom
  double size = 0;    // width as a fraction of the screen width
  std::uint32_t display_id = 0;
  bool mirror = false;
  bool border = false;
  bool hidden = false;
  std::string cutout_quality = default_cutout_quality();

  friend bool operator==(const CameraBubble&, const CameraBubble&) = default;
};

constexpr auto describe(std::type_identity<CameraBubble>) {
  using namespace corv::json;
  using B = CameraBubble;
  return record<B>("CameraBubble", required("shape", &B::shape), required("x", &B::x), required("y", &B::y),
                   required("size", &B::size), required("display_id", &B::display_id), field("mirror", &B::mirror),
                   field("border", &B::border), field("hidden", &B::hidden),
                   field("cutout_quality", &B::cutout_quality));
}

// The bubble of a display that has none stored: a 0.22 "widescreen" bubble in
// the bottom-right corner of a 16:9 screen, every switch off.
[[nodiscard]] CameraBubble default_camera_bubble(std::uint32_t display_id);

// ---------------------------------------------------------------- segments

struct BubbleSegment {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  double x = 0;     // 0 against the left edge, 1 against the right
  double y = 0;     // 0 against the top edge, 1 against the bottom
  double size = 0;  // width as a fraction of the screen width
  std::string shape;
  bool border = false;
  bool mirror = false;
  bool hidden = false;
  ShapeLook look;

  // Floats compare by value: a NaN equals nothing, 0 equals -0.
  friend bool operator==(const BubbleSegment&, const BubbleSegment&) = default;
};

// The reader takes any values; the users clamp where they draw.
constexpr auto describe(std::type_identity<BubbleSegment>) {
  using namespace corv::json;
  return record<BubbleSegment>(
      "BubbleSegment", required("id", &BubbleSegment::id), required("start_ms", &BubbleSegment::start_ms),
      required("end_ms", &BubbleSegment::end_ms), required("x", &BubbleSegment::x), required("y", &BubbleSegment::y),
      required("size", &BubbleSegment::size), required("shape", &BubbleSegment::shape),
      field("border", &BubbleSegment::border), field("mirror", &BubbleSegment::mirror),
      field("hidden", &BubbleSegment::hidden), field("look", &BubbleSegment::look));
}

// Where the live bubble was at one moment of a recording.
struct BubbleMove {
  std::uint64_t at_ms = 0;
  double x = 0;
  double y = 0;
  double size = 0;
};

// A style change the live bubble recorded.
struct BubbleLookChange {
  std::string shape;
  ShapeLook look;
  std::uint64_t at_ms = 0;
  bool border = false;
  bool mirror = false;
  bool hidden = false;
};

// The first segment of a take: "bubble-1" over the whole take (at least 1 ms),
// place and size held within their ranges, the default look.
[[nodiscard]] std::expected<BubbleSegment, std::string> seed_bubble_segment(std::string_view shape, double x,
                                                                            double y, double size,
                                                                            std::uint64_t duration_ms);

// The edits below find their segment by exact id ("unknown bubble segment
// {id}") and leave the list unchanged when they fail.

// New place, size and shape for one segment; times, switches and look stay.
[[nodiscard]] std::expected<void, std::string> set_bubble_segment(std::vector<BubbleSegment>& segments,
                                                                  std::string_view id, double x, double y,
                                                                  double size, std::string_view shape);

// Cuts a segment in the middle; the second half gets the next free
// "bubble-{n}" id, which is answered.
[[nodiscard]] std::expected<std::string, std::string> split_bubble_segment(std::vector<BubbleSegment>& segments,
                                                                           std::string_view id);

// Gives every segment the place, size and shape of one.
[[nodiscard]] std::expected<void, std::string> apply_bubble_to_all_segments(std::vector<BubbleSegment>& segments,
                                                                            std::string_view id);

// Puts one segment back in the bottom-right corner as a 0.22 "widescreen"
// bubble with every switch off; id, times and look stay.
[[nodiscard]] std::expected<void, std::string> reset_bubble_segment(std::vector<BubbleSegment>& segments,
                                                                    std::string_view id);

[[nodiscard]] bool bubble_segments_equal(std::span<const BubbleSegment> a, std::span<const BubbleSegment> b);

// The list as a value tree (its objects' keys then in byte order).
[[nodiscard]] json::Value bubble_segments_json(std::span<const BubbleSegment> segments);

// The segments of a finished recording: one per place the bubble held, in
// time order, covering the whole take (a duration of 0 counts as 1 ms).
[[nodiscard]] std::expected<std::vector<BubbleSegment>, std::string> build_recorded_segments(
    std::uint64_t duration_ms, std::string_view shape, std::vector<BubbleMove> moves);

// Cuts the segments where the recorded style changes fall and gives each
// piece the style in force at its start; then numbers every segment afresh.
void apply_look_changes(std::vector<BubbleSegment>& segments, std::vector<BubbleLookChange> changes);

}  // namespace corv::project

// Compiled once, in bubbles.cpp.
CORV_JSON_EXTERN(corv::project::CameraBubble);
CORV_JSON_EXTERN(corv::project::BubbleSegment);
