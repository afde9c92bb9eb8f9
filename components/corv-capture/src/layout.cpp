/*
 * Maps Layout values to their canonical names and parses typed names back, accepting aliases such
 * as "picture_in_picture" and "full_screen". Parsing ignores case and surrounding space and treats
 * spaces and hyphens as underscores, while layout_name returns the canonical form.
 */
#include "corv/capture/layout.hpp"

#include <array>
#include <string>
#include <utility>

#include "corv/base/text.hpp"

namespace corv::capture {
namespace {

constexpr std::array<std::pair<std::string_view, Layout>, 11> kNames{{
    {"pip", Layout::pip},
    {"picture_in_picture", Layout::pip},
    {"side_by_side", Layout::side_by_side},
    {"full", Layout::full},
    {"full_screen", Layout::full},
    {"full_camera", Layout::full_camera},
    {"three_way", Layout::three_way},
    {"grid", Layout::grid},
    {"presenter_slides", Layout::presenter_slides},
    {"custom", Layout::custom},
    {"smart", Layout::smart},
}};

}  // namespace

std::string_view layout_name(Layout layout) {
  switch (layout) {
    case Layout::pip: return "pip";
    case Layout::side_by_side: return "side_by_side";
    case Layout::full: return "full";
    case Layout::full_camera: return "full_camera";
    case Layout::three_way: return "three_way";
    case Layout::grid: return "grid";
    case Layout::presenter_slides: return "presenter_slides";
    case Layout::custom: return "custom";
    case Layout::smart: return "smart";
  }
  // Reached only for a value outside the listed enumerators, and it falls back to "pip".
  return "pip";
}

std::optional<Layout> parse_layout(std::string_view typed) {
  // e.g. " Full Screen" is trimmed, lowercased and becomes "full_screen", which parses as
  // Layout::full.
  std::string name = text::ascii_lowercase(text::trim(typed));
  for (char& c : name)
    if (c == ' ' || c == '-') c = '_';
  for (const auto& [known, layout] : kNames)
    if (known == name) return layout;
  return std::nullopt;
}

}  // namespace corv::capture
