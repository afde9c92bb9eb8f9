#pragma once
// Small list rules shared by command bodies: typed picks from JSON arrays, the
// ids of listed capture sources of one kind, the pin order of a source
// listing, shape-look rows, microphone track paths, the words of a preview
// source text and the missing publishing credentials. None keeps state,
// writes a file or fails.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/base/text.hpp"
#include "corv/project/regions.hpp"
#include "corv/project/shape_look.hpp"
#include "corv/project/timeline.hpp"
#include "corv/shell/result_records.hpp"

namespace corv::shell {

// ---------------------------------------------------------------- listed sources

// What these rules read of one entry of the capture back end's listing. The
// source helpers take the caller's own entries and a projection to this view,
// so they serve whatever record the back end lists.
struct ListedSource {
  std::string_view kind_name;  // "Display" or "Window"; its case does not matter
  std::uint32_t id = 0;
  std::string_view label;
};

// The kind name in ASCII lower case: "display" or "window".
[[nodiscard]] std::string source_kind_text(const ListedSource& source);

template <class Projection, class Source>
concept SourceProjection = std::is_invocable_r_v<ListedSource, Projection&, const Source&>;

// Reorders `sources` by the user's pins without moving any source into a
// position held by another kind: within each kind, pinned sources come first
// in pin order and the unpinned keep their listed order after them.
// `pin_rank(kind_text, id)` is the source's place in the pin list, the largest
// value when it is not pinned.
template <std::ranges::random_access_range Sources, class Projection, class PinRank>
  requires SourceProjection<Projection, std::ranges::range_value_t<Sources>> &&
           std::is_invocable_r_v<std::size_t, PinRank&, std::string_view, std::uint32_t>
void order_sources_by_pins(Sources& sources, Projection as_listed, PinRank pin_rank) {
  using Source = std::ranges::range_value_t<Sources>;
  const std::size_t n = std::ranges::size(sources);
  auto at = [&](std::size_t i) -> Source& { return std::ranges::begin(sources)[static_cast<std::ptrdiff_t>(i)]; };

  // Ranks are taken before anything moves.
  std::vector<std::string> kinds;
  std::vector<std::size_t> ranks;
  kinds.reserve(n);
  ranks.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    ListedSource listed = as_listed(std::as_const(at(i)));
    kinds.push_back(source_kind_text(listed));
    ranks.push_back(pin_rank(std::string_view(kinds.back()), listed.id));
  }

  std::vector<bool> placed(n, false);
  for (std::size_t first = 0; first < n; ++first) {
    if (placed[first]) continue;
    std::vector<std::size_t> positions;
    for (std::size_t i = first; i < n; ++i) {
      if (kinds[i] != kinds[first]) continue;
      positions.push_back(i);
      placed[i] = true;
    }
    std::vector<std::size_t> order = positions;
    std::ranges::stable_sort(order, {}, [&](std::size_t i) { return ranks[i]; });
    std::vector<Source> moved;
    moved.reserve(order.size());
    for (std::size_t i : order) moved.push_back(std::move(at(i)));
    for (std::size_t k = 0; k < positions.size(); ++k) at(positions[k]) = std::move(moved[k]);
  }
}

// (kind text, id) of every listed source, in listed order.
template <std::ranges::input_range Sources, class Projection>
  requires SourceProjection<Projection, std::ranges::range_value_t<Sources>>
[[nodiscard]] std::vector<std::pair<std::string, std::uint32_t>> source_kind_ids(const Sources& sources,
                                                                                 Projection as_listed) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (const auto& s : sources) {
    ListedSource listed = as_listed(s);
    out.emplace_back(source_kind_text(listed), listed.id);
  }
  return out;
}

// The ids of the listed windows, id 0 included.
template <std::ranges::input_range Sources, class Projection>
  requires SourceProjection<Projection, std::ranges::range_value_t<Sources>>
[[nodiscard]] std::vector<std::uint32_t> window_source_ids(const Sources& sources, Projection as_listed) {
  std::vector<std::uint32_t> out;
  for (const auto& s : sources) {
    ListedSource listed = as_listed(s);
    if (text::eq_ignore_ascii_case(listed.kind_name, "window")) out.push_back(listed.id);
  }
  return out;
}

// The ids of the listed displays; a display with id 0 names no display and is
// left out.
template <std::ranges::input_range Sources, class Projection>
  requires SourceProjection<Projection, std::ranges::range_value_t<Sources>>
[[nodiscard]] std::vector<std::uint32_t> display_ids_in_list(const Sources& sources, Projection as_listed) {
  std::vector<std::uint32_t> out;
  for (const auto& s : sources) {
    ListedSource listed = as_listed(s);
    if (listed.id != 0 && text::eq_ignore_ascii_case(listed.kind_name, "display")) out.push_back(listed.id);
  }
  return out;
}

// ---------------------------------------------------------------- shape looks

using NamedShapeLook = std::pair<std::string, project::ShapeLook>;

// One answer row per (shape name, look), unchanged and in order.
[[nodiscard]] std::vector<ShapeLookEntry> shape_look_rows(std::span<const NamedShapeLook> looks);

// One {"shape": name, "look": {twelve keys}} object per pair, in order, for a
// preset payload. As value trees their keys are written sorted ("look" first).
[[nodiscard]] json::Value::Array preset_shape_values(std::span<const NamedShapeLook> looks);

// ---------------------------------------------------------------- JSON arrays

// The items that are objects holding "x", "y", "width" and "height" as
// non-negative JSON integers (each kept as its low 32 bits); anything else,
// an array item included, is skipped.
[[nodiscard]] std::vector<project::PlacedRegion> collect_region_rects(const json::Value::Array& items);

// The items that are JSON strings, unchanged (empty ones too).
[[nodiscard]] std::vector<std::string> json_string_list(const json::Value::Array& items);

// The items that are non-negative JSON integers, each kept as its low 32
// bits; negative, fractional or exponent numbers and other types are skipped.
[[nodiscard]] std::vector<std::uint32_t> json_id_list(const json::Value::Array& items);

// ---------------------------------------------------------------- texts

// The paths of the tracks whose kind is exactly "microphone". The views point
// into `tracks`.
[[nodiscard]] std::vector<std::string_view> microphone_track_paths(std::span<const project::TimelineTrack> tracks);

// The pieces of a preview source text between "|", without empty pieces and
// without the marker "held" (exact case). The views point into `source_text`.
[[nodiscard]] std::vector<std::string_view> source_spec_words(std::string_view source_text);

// ---------------------------------------------------------------- publishing credentials

inline constexpr std::array<std::string_view, 3> kYouTubeCredentialNames = {
    "CORVANTA_YOUTUBE_CLIENT_ID", "CORVANTA_YOUTUBE_CLIENT_SECRET", "CORVANTA_YOUTUBE_REFRESH_TOKEN"};
inline constexpr std::array<std::string_view, 4> kXCredentialNames = {
    "CORVANTA_X_API_KEY", "CORVANTA_X_API_SECRET", "CORVANTA_X_ACCESS_TOKEN", "CORVANTA_X_ACCESS_TOKEN_SECRET"};

// The names, in order, for which `credential_is_missing` answers true.
[[nodiscard]] std::vector<std::string> missing_credential_fields(
    std::span<const std::string_view> names, const std::function<bool(std::string_view)>& credential_is_missing);

}  // namespace corv::shell
