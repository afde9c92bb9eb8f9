#pragma once
// Rules over the entries of any capture back end's source listing: the pin
// order, the ids of one kind, and the candidates for a typed source
// reference. None keeps state, writes a file or fails.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "corv/base/text.hpp"

namespace corv::shell {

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

// One candidate for a typed source reference.
struct SourceReference {
  std::string kind;  // "display" or "window"
  std::string label;
  std::uint32_t id = 0;

  friend bool operator==(const SourceReference&, const SourceReference&) = default;
};

// The label is the user's saved name trimmed, unless that is absent or blank;
// then the listed label unchanged.
[[nodiscard]] SourceReference source_reference_row(const ListedSource& source,
                                                   const std::optional<std::string>& saved_name);

// One candidate per listed source, in order. `saved_name(kind_text, id)` is
// the user's saved name of that source, if any.
template <std::ranges::input_range Sources, class Projection, class SavedName>
  requires SourceProjection<Projection, std::ranges::range_value_t<Sources>> &&
           std::is_invocable_r_v<std::optional<std::string>, SavedName&, std::string_view, std::uint32_t>
[[nodiscard]] std::vector<SourceReference> source_reference_rows(const Sources& sources, Projection as_listed,
                                                                  SavedName saved_name) {
  std::vector<SourceReference> out;
  for (const auto& s : sources) {
    ListedSource listed = as_listed(s);
    std::string kind = source_kind_text(listed);
    std::optional<std::string> saved = saved_name(std::string_view(kind), listed.id);
    out.push_back(source_reference_row(listed, saved));
  }
  return out;
}

}  // namespace corv::shell
