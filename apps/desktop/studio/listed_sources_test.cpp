/*
 * Tests the helpers over listed capture sources: ordering by a pin list inside each kind, picking
 * ids by kind, and building reference rows that prefer saved names. Each test turns back-end style
 * entries into ListedSource through as_listed, runs the helper, and compares labels, ids or rows
 * with the expected lists.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/studio/listed_sources.hpp"

namespace corv::shell {
namespace {

// A back-end entry of the kind the capture listing gives.
struct ListedEntry {
  // Kind names are written as the back end gives them; one test mixes upper and lower case on
  // purpose.
  std::string kind;  // "Display" or "Window"
  std::uint32_t id = 0;
  std::string label;
};

ListedSource as_listed(const ListedEntry& e) { return ListedSource{e.kind, e.id, e.label}; }

ListedEntry display(std::uint32_t id) { return {"Display", id, "Display " + std::to_string(id)}; }
ListedEntry window(std::uint32_t id) { return {"Window", id, "Window " + std::to_string(id)}; }

// The place of "kind:id" in the pin list, the largest value when absent.
auto rank_in(std::vector<std::string> pins) {
  // Matching is exact text, so a key equals a pin only when its kind and id are spelled the same
  // way. Unpinned sources get the largest value, so they sort after every pinned source of their
  // kind.
  return [pins = std::move(pins)](std::string_view kind, std::uint32_t id) -> std::size_t {
    const std::string key = std::string(kind) + ":" + std::to_string(id);
    for (std::size_t i = 0; i < pins.size(); ++i)
      if (pins[i] == key) return i;
    return std::numeric_limits<std::size_t>::max();
  };
}

std::vector<std::string> labels(const std::vector<ListedEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.label);
  return out;
}

TEST(ShellText, OrderSourcesByPinsKeepsKindPositions) {
  struct Case {
    const char* what;
    std::vector<ListedEntry> listed;
    std::vector<std::string> pins;
    std::vector<std::string> expected;
  };
  // Each case keeps the slots each kind held. In the first case the slots are display, window,
  // display, window; display 2 is pinned, so it fills the first display slot, and window 9 fills
  // the first window slot. The result is Display 2, Window 9, Display 1, Window 7.
  const std::vector<Case> cases = {
      {"pins reorder within each kind only",
       {display(1), window(7), display(2), window(9)},
       {"window:9", "display:2"},
       {"Display 2", "Window 9", "Display 1", "Window 7"}},
      {"pin order, not list order, decides",
       {window(11), display(1), window(12), display(2)},
       {"window:12", "display:2"},
       {"Window 12", "Display 2", "Window 11", "Display 1"}},
      {"no pins keep the back end's order", {display(1), window(7), display(2)}, {}, {"Display 1", "Window 7", "Display 2"}},
      {"pins of unlisted sources change nothing",
       {display(1), window(7)},
       {"window:99", "display:5"},
       {"Display 1", "Window 7"}},
      {"unpinned windows keep their order whatever the display pins",
       {window(5), display(1), window(3), display(2)},
       {"display:2", "display:1"},
       {"Window 5", "Display 2", "Window 3", "Display 1"}},
      {"several pinned, then the rest in listed order",
       {window(1), window(2), window(3), window(4)},
       {"window:4", "window:2"},
       {"Window 4", "Window 2", "Window 1", "Window 3"}},
  };
  // The listing is copied per case because order_sources_by_pins reorders the vector it is given.
  for (const auto& c : cases) {
    auto sources = c.listed;
    order_sources_by_pins(sources, as_listed, rank_in(c.pins));
    EXPECT_EQ(labels(sources), c.expected) << c.what;
  }
}

TEST(ShellText, OrderSourcesGroupsKindsWithoutRegardToCase) {
  // "WINDOW" and "window" share the window slots, the first and third. The pin "window:2" moves c
  // into the first of them, so the order is c, b, a.
  std::vector<ListedEntry> sources = {{"WINDOW", 1, "a"}, {"Display", 1, "b"}, {"window", 2, "c"}};
  order_sources_by_pins(sources, as_listed, rank_in({"window:2"}));
  EXPECT_EQ(labels(sources), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(ShellText, SourceIdsByKind) {
  // The list mixes an id 0 of each kind, a window kind in capitals, a repeated display and a
  // camera.
  const std::vector<ListedEntry> sources = {display(0), window(0), {"WINDOW", 4, "w"}, display(2), display(2), {"Camera", 9, "c"}};
  // A window with id 0 is kept, a display with id 0 is not.
  EXPECT_EQ(window_source_ids(sources, as_listed), (std::vector<std::uint32_t>{0, 4}));
  // Display 0 is dropped and the repeated display 2 is kept twice.
  EXPECT_EQ(display_ids_in_list(sources, as_listed), (std::vector<std::uint32_t>{2, 2}));
  const std::vector<std::pair<std::string, std::uint32_t>> kind_ids = {
      {"display", 0}, {"window", 0}, {"window", 4}, {"display", 2}, {"display", 2}, {"camera", 9}};
  // Every entry is kept with its kind lowercased, including the camera and both zero ids.
  EXPECT_EQ(source_kind_ids(sources, as_listed), kind_ids);
}

TEST(FormatHelpers, SourceReferenceRowsPreferTheSavedName) {
  struct Entry {
    std::string kind;
    std::uint32_t id;
    std::string label;
  };
  const std::vector<Entry> sources = {
      {"Display", 1, "Built-in"}, {"Display", 2, "DELL U27"}, {"Window", 7, " Notes "}, {"Window", 8, "Mail"}};
  std::vector<std::pair<std::string, std::uint32_t>> asked;
  // Records each question, so the test can check that every source is asked exactly once and in
  // order.
  auto saved_name = [&](std::string_view kind, std::uint32_t id) -> std::optional<std::string> {
    asked.emplace_back(kind, id);
    // A saved name with spaces around it is trimmed into the label.
    if (id == 1) return "  Left screen  ";
    // A blank saved name leaves the listed label in place.
    if (id == 2) return "   ";
    // The trailing line break is trimmed away, which gives "Inbox".
    if (id == 8) return "Inbox\n";
    return std::nullopt;
  };
  auto rows = source_reference_rows(
      sources, [](const Entry& e) { return ListedSource{e.kind, e.id, e.label}; }, saved_name);
  // Window 7 has no saved name, so its label " Notes " stays untrimmed.
  EXPECT_EQ(rows, (std::vector<SourceReference>{
                      {"display", "Left screen", 1}, {"display", "DELL U27", 2}, {"window", " Notes ", 7}, {"window", "Inbox", 8}}));
  // The kind passed to the lookup is already lowercase.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::uint32_t>>{
                       {"display", 1}, {"display", 2}, {"window", 7}, {"window", 8}}));
}

}  // namespace
}  // namespace corv::shell
