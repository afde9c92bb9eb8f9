/*
 * Edits the timeline of camera bubble segments, each holding an id, a millisecond span, a place,
 * size, shape, look and switches. Shape names and cutout qualities are read into canonical text
 * first, then numbers are checked for finiteness and held to 0–1 for place and 0.12–0.6 for size
 * before a segment is touched, so a failing edit leaves the list as it was. Ids take the form
 * bubble-N: splitting picks the next free number, while building from recorded moves and applying
 * look changes renumber the whole list from 1. Copies made by splitting or applying to all first
 * replace any non-finite value with a default.
 */
#include "corv/project/bubbles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "corv/base/text.hpp"
#include "corv/project/bubble_rect.hpp"

namespace corv::project {
namespace {

constexpr std::string_view kIdPrefix = "bubble-";
constexpr double kSamePlace = 0.0001;  // moves closer than this in x, y and size are one place

const std::string kPositionNotFinite = "camera position must be a finite number";

std::string segment_id(std::uint64_t n) { return fmt::format("{}{}", kIdPrefix, n); }

// Saturates at the largest value, so a 1 ms minimum span at the end of the range cannot wrap to 0.
std::uint64_t plus_one(std::uint64_t v) { return v == std::numeric_limits<std::uint64_t>::max() ? v : v + 1; }

bool all_finite(double x, double y, double size) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(size);
}

double held_place(double v) { return std::clamp(v, 0.0, 1.0); }
double held_size(double v) { return std::clamp(v, 0.12, 0.6); }

// Values copied from a segment as it was read may be infinite (a number too
// large for a double reads as infinity); they are never written back as such.
void keep_finite(BubbleSegment& s) {
  // These defaults are the bottom-right place and size that reset_bubble_segment also uses.
  if (!std::isfinite(s.x)) s.x = 1.0;
  if (!std::isfinite(s.y)) s.y = 1.0;
  if (!std::isfinite(s.size)) s.size = 0.22;
  s.look = finite_shape_look(s.look);
}

std::expected<std::size_t, std::string> find_segment(const std::vector<BubbleSegment>& segments,
                                                     std::string_view id) {
  // Returns the first match, so among repeated ids only the earliest segment can be reached.
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (segments[i].id == id) return i;
  return std::unexpected(fmt::format("unknown bubble segment {}", text::quoted_input(id)));
}

// The number of an id "bubble-{n}": decimal digits after one optional "+",
// within 64 bits.
std::optional<std::uint64_t> id_number(std::string_view id) {
  if (!id.starts_with(kIdPrefix)) return std::nullopt;
  std::string_view digits = id.substr(kIdPrefix.size());
  // Leading zeros are accepted too, so bubble-+3 and bubble-03 both count as 3.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Refuses a digit that would pass the 64-bit maximum: with n at max/10 a final 6 would
    // overflow while a 5 gives exactly max, and a refused id counts as unnumbered.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// One more than the largest numbered id, or "bubble-1". An id numbered with
// the largest 64-bit value still gets a new, unique successor rather than a
// repeat of itself.
std::string next_segment_id(const std::vector<BubbleSegment>& segments) {
  std::optional<std::uint64_t> largest;
  for (const auto& s : segments)
    if (auto n = id_number(s.id); n && (!largest || *n > *largest)) largest = n;
  if (!largest) return segment_id(1);
  // The decimal text of the maximum plus one is written out directly, since it cannot be held in
  // 64 bits.
  if (*largest == std::numeric_limits<std::uint64_t>::max()) return std::string(kIdPrefix) + "18446744073709551616";
  return segment_id(*largest + 1);
}

}  // namespace

std::expected<std::string, std::string> parse_bubble_shape(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kNames{{
      {"circle", "circle"},
      {"square", "square"},
      {"1:1", "square"},
      {"rounded-square", "rounded-square"},
      {"rounded_square", "rounded-square"},
      {"rounded square", "rounded-square"},
      {"rounded", "rounded-square"},
      {"round", "rounded-square"},
      {"cutout", "cutout"},
      {"widescreen", "widescreen"},
      {"wide", "widescreen"},
      {"16:9", "widescreen"},
      {"portrait", "portrait"},
      {"9:16", "portrait"},
  }};
  // Matching happens after trimming and ASCII lowercasing, so " Rounded " and "ROUND" both give
  // rounded-square; the error reports the normalised name.
  std::string name = text::ascii_lowercase(text::trim(text));
  for (const auto& [accepted, canonical] : kNames)
    if (accepted == name) return std::string(canonical);
  return std::unexpected("unknown camera shape " + text::quoted_input(name));
}

std::expected<std::string, std::string> parse_cutout_quality(std::string_view text) {
  std::string name = text::ascii_lowercase(text::trim(text));
  // Same normalisation as shapes; only these three names are accepted, returned in lowercase.
  if (name == "fast" || name == "balanced" || name == "accurate") return name;
  return std::unexpected("unknown cutout quality " + text::quoted_input(name));
}

CameraBubble default_camera_bubble(std::uint32_t display_id) {
  constexpr double kSize = 0.22;
  // The place is computed for a widescreen bubble on a 16:9 screen, whatever display the id names.
  auto place = default_bubble_position("widescreen", kSize, 16, 9);
  return CameraBubble{.shape = "widescreen",
                      .x = place.x,
                      .y = place.y,
                      .size = kSize,
                      .display_id = display_id,
                      .mirror = false,
                      .border = false,
                      .hidden = false,
                      .cutout_quality = default_cutout_quality()};
}

std::expected<BubbleSegment, std::string> seed_bubble_segment(std::string_view shape, double x, double y,
                                                              double size, std::uint64_t duration_ms) {
  // The shape is checked before the numbers, so a bad name is reported even when the numbers are
  // also bad.
  auto canonical = CORV_TRY(parse_bubble_shape(shape));
  if (!all_finite(x, y, size)) return std::unexpected(kPositionNotFinite);
  BubbleSegment s;
  s.id = segment_id(1);
  s.start_ms = 0;
  // A zero duration still gives a 1 ms segment, so start < end holds.
  s.end_ms = duration_ms == 0 ? 1 : duration_ms;
  s.x = held_place(x);
  s.y = held_place(y);
  s.size = held_size(size);
  s.shape = std::move(canonical);
  return s;
}

std::expected<void, std::string> set_bubble_segment(std::vector<BubbleSegment>& segments, std::string_view id,
                                                    double x, double y, double size, std::string_view shape) {
  auto canonical = CORV_TRY(parse_bubble_shape(shape));
  if (!all_finite(x, y, size)) return std::unexpected(kPositionNotFinite);
  // The segment is looked up only after both checks; its span, look, border, mirror and hidden are
  // left as they were.
  auto& s = segments[CORV_TRY(find_segment(segments, id))];
  s.x = held_place(x);
  s.y = held_place(y);
  s.size = held_size(size);
  s.shape = std::move(canonical);
  return {};
}

std::expected<std::string, std::string> split_bubble_segment(std::vector<BubbleSegment>& segments,
                                                             std::string_view id) {
  auto index = CORV_TRY(find_segment(segments, id));
  const auto& found = segments[index];
  // A reversed span sets middle to start so the check below refuses it; 1000–1002 splits at 1001,
  // while 1000–1001 gives 1000 and is refused.
  std::uint64_t middle =
      found.end_ms < found.start_ms ? found.start_ms : found.start_ms + (found.end_ms - found.start_ms) / 2;
  if (!(found.start_ms < middle && middle < found.end_ms))
    return std::unexpected(std::string("that segment is too short to split"));

  // The copy is taken before the first half's end is cut, so it keeps the original end, and its id
  // is chosen while the list holds only the old ids.
  BubbleSegment second = found;
  second.id = next_segment_id(segments);
  second.start_ms = middle;
  keep_finite(second);
  std::string new_id = second.id;
  segments[index].end_ms = middle;
  keep_finite(segments[index]);
  // found is not used after the insert, which may reallocate the vector; the new half goes
  // directly after its source.
  segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(second));
  return new_id;
}

std::expected<void, std::string> apply_bubble_to_all_segments(std::vector<BubbleSegment>& segments,
                                                              std::string_view id) {
  // A copy rather than a reference, because the loop also overwrites the source segment. Only
  // place, size and shape are spread; look, border, mirror, hidden and spans stay per segment.
  BubbleSegment source = segments[CORV_TRY(find_segment(segments, id))];
  keep_finite(source);
  for (auto& s : segments) {
    s.x = source.x;
    s.y = source.y;
    s.size = source.size;
    s.shape = source.shape;
  }
  return {};
}

std::expected<void, std::string> reset_bubble_segment(std::vector<BubbleSegment>& segments, std::string_view id) {
  // The look is not reset; only place, size, shape and the three switches return to their
  // defaults.
  auto& s = segments[CORV_TRY(find_segment(segments, id))];
  s.x = 1.0;
  s.y = 1.0;
  s.size = 0.22;
  s.shape = "widescreen";
  s.border = false;
  s.mirror = false;
  s.hidden = false;
  return {};
}

bool bubble_segments_equal(std::span<const BubbleSegment> a, std::span<const BubbleSegment> b) {
  // Element-wise ==, so a NaN field makes a list unequal even to itself, while 0.0 and -0.0
  // compare equal.
  return std::ranges::equal(a, b);
}

json::Value bubble_segments_json(std::span<const BubbleSegment> segments) {
  json::Value::Array out;
  out.reserve(segments.size());
  for (const auto& s : segments) out.push_back(json::to_value(s));
  return json::Value(std::move(out));
}

std::expected<std::vector<BubbleSegment>, std::string> build_recorded_segments(std::uint64_t duration_ms,
                                                                               std::string_view shape,
                                                                               std::vector<BubbleMove> moves) {
  // The shape is parsed once and shared by every built segment, and a zero duration counts as 1
  // ms.
  auto canonical = CORV_TRY(parse_bubble_shape(shape));
  const std::uint64_t d = duration_ms == 0 ? 1 : duration_ms;
  // Stable, so moves with the same time keep their recorded order.
  std::ranges::stable_sort(moves, {}, &BubbleMove::at_ms);
  // No moves gives one segment at the default bottom-right place.
  if (moves.empty()) moves.push_back(BubbleMove{0, 1.0, 1.0, 0.22});

  std::vector<BubbleMove> kept;
  for (auto m : moves) {
    if (!all_finite(m.x, m.y, m.size)) return std::unexpected(kPositionNotFinite);
    m.x = held_place(m.x);
    m.y = held_place(m.y);
    m.size = held_size(m.size);
    // Compared with the last kept move, not the previous one, so a slow drift under 0.0001 per
    // step keeps merging until its total reaches the threshold.
    if (!kept.empty()) {
      const auto& last = kept.back();
      if (std::abs(last.x - m.x) < kSamePlace && std::abs(last.y - m.y) < kSamePlace &&
          std::abs(last.size - m.size) < kSamePlace)
        continue;
    }
    kept.push_back(m);
  }

  std::vector<BubbleSegment> out;
  out.reserve(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    BubbleSegment s;
    s.id = segment_id(k + 1);
    // Times are held to the duration, and a collapsed span gets 1 ms: with duration 100 and moves
    // at 0, 500 and 600 this gives 0–100, 100–101 and 100–101.
    s.start_ms = k == 0 ? 0 : std::min(d, kept[k].at_ms);
    s.end_ms = k + 1 < kept.size() ? std::min(d, kept[k + 1].at_ms) : d;
    if (s.end_ms <= s.start_ms) s.end_ms = plus_one(s.start_ms);
    s.x = kept[k].x;
    s.y = kept[k].y;
    s.size = kept[k].size;
    s.shape = canonical;
    out.push_back(std::move(s));
  }
  // Pushes each start to the previous end so spans never overlap; in that example the third span
  // becomes 101–102.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    auto& next = out[i + 1];
    if (next.start_ms < out[i].end_ms) next.start_ms = out[i].end_ms;
    if (next.start_ms >= next.end_ms) next.end_ms = plus_one(next.start_ms);
  }
  auto& last = out.back();
  // The last segment always reaches the duration.
  if (last.end_ms < d) last.end_ms = d;
  if (last.start_ms >= last.end_ms) last.end_ms = plus_one(last.start_ms);
  return out;
}

void apply_look_changes(std::vector<BubbleSegment>& segments, std::vector<BubbleLookChange> changes) {
  // With either list empty nothing changes, ids included.
  if (segments.empty() || changes.empty()) return;
  std::ranges::stable_sort(changes, {}, &BubbleLookChange::at_ms);

  std::vector<BubbleSegment> pieces;
  for (const auto& seg : segments) {
    std::vector<std::uint64_t> bounds{seg.start_ms};
    for (const auto& c : changes)
      if (c.at_ms > seg.start_ms && c.at_ms < seg.end_ms && c.at_ms != bounds.back()) bounds.push_back(c.at_ms);
    bounds.push_back(seg.end_ms);

    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
      BubbleSegment piece = seg;
      piece.start_ms = bounds[i];
      piece.end_ms = bounds[i + 1];
      const BubbleLookChange* style = nullptr;
      // The latest change at or before the piece's start wins, the later recorded one on a tie,
      // and pieces before every change keep the segment's own style; the shape text is copied
      // without parsing.
      for (const auto& c : changes)
        if (c.at_ms <= piece.start_ms) style = &c;
      if (style) {
        piece.shape = style->shape;
        piece.look = finite_shape_look(style->look);
        piece.border = style->border;
        piece.mirror = style->mirror;
        piece.hidden = style->hidden;
      }
      pieces.push_back(std::move(piece));
    }
  }
  // Every piece is renumbered from 1, even when no change fell inside any segment.
  for (std::size_t i = 0; i < pieces.size(); ++i) pieces[i].id = segment_id(i + 1);
  segments = std::move(pieces);
}

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::CameraBubble);
CORV_JSON_INSTANTIATE(corv::project::BubbleSegment);
