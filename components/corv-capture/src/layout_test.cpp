/*
 * Tests parse_layout with a table of typed and stored spellings, where case, surrounding white
 * space and blank or hyphen separators all map to one Layout and anything else gives none. It also
 * checks that each canonical name from layout_name reads back to its own value.
 */
#include "corv/capture/layout.hpp"

#include <gtest/gtest.h>

namespace corv::capture {
namespace {

TEST(ParseLayout, ReadsTypedAndStoredNames) {
  struct Row {
    std::string_view text;
    std::optional<Layout> layout;
  };
  // Each row pairs an input with its expected result; the std::nullopt rows are inputs that must
  // be rejected, such as tabs inside the name, extra digits, punctuation or an accented letter.
  const Row rows[] = {
      {"pip", Layout::pip},
      {"Picture in Picture", Layout::pip},
      {"  PIP \t", Layout::pip},
      {"picture-in-picture", Layout::pip},
      {"\u00a0pip\u3000", Layout::pip},  // Unicode white space is trimmed too
      {"Full Screen", Layout::full},
      {"full camera", Layout::full_camera},
      {"side_by side", Layout::side_by_side},
      {"Side-By-Side", Layout::side_by_side},
      {"presenter_slides", Layout::presenter_slides},
      {"smart", Layout::smart},
      // Only blanks and hyphens stand for underscores; nothing else matches.
      {"side\tby\tside", std::nullopt},
      {"grid2", std::nullopt},
      {"", std::nullopt},
      {"PiP!", std::nullopt},
      {"PÍP", std::nullopt},
  };
  // Streaming the text into the failure message names the row that failed.
  for (const auto& row : rows) EXPECT_EQ(parse_layout(row.text), row.layout) << row.text;
}

TEST(ParseLayout, CanonicalNamesReadBack) {
  // Round trip over the nine layouts listed here; a layout that is not in this list is not
  // checked.
  for (auto layout : {Layout::pip, Layout::side_by_side, Layout::full, Layout::full_camera, Layout::three_way,
                      Layout::grid, Layout::presenter_slides, Layout::custom, Layout::smart})
    EXPECT_EQ(parse_layout(layout_name(layout)), layout) << layout_name(layout);
}

}  // namespace
}  // namespace corv::capture
