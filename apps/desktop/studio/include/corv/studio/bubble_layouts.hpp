#pragma once
// Bubble positions remembered per display and layout,
// "bubble-layout-positions.json" in the data folder, so that switching back to
// a layout brings the bubble back to where it was. Remembering is off until
// the page turns it on; while it is off, stores are accepted and ignored.
// Nothing else in the back end reads the file: the positions go back to the
// page, which moves the bubble itself.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"

namespace corv::desktop {

inline constexpr std::string_view kBubbleLayoutsFileName = "bubble-layout-positions.json";

// One remembered position: x and y (0..1) as a bubble's place. At most one
// slot exists for each display and layout name.
struct LayoutBubbleSlot {
  std::uint32_t display_id = 0;  // never 0 once stored
  std::string layout;
  double x = 0;
  double y = 0;

  friend bool operator==(const LayoutBubbleSlot&, const LayoutBubbleSlot&) = default;
};

constexpr auto describe(std::type_identity<LayoutBubbleSlot>) {
  using namespace corv::json;
  using S = LayoutBubbleSlot;
  return record<S>("LayoutBubbleSlot", required("display_id", &S::display_id), required("layout", &S::layout),
                   required("x", &S::x), required("y", &S::y));
}

struct BubbleLayoutBook {
  bool remember = false;
  std::vector<LayoutBubbleSlot> slots;  // in the order first stored; never shrinks

  friend bool operator==(const BubbleLayoutBook&, const BubbleLayoutBook&) = default;
};

constexpr auto describe(std::type_identity<BubbleLayoutBook>) {
  using namespace corv::json;
  using B = BubbleLayoutBook;
  return record<B>("BubbleLayoutBook", field("remember", &B::remember), field("slots", &B::slots));
}

// One answer row of `layout_bubble_slots`.
struct LayoutBubblePosition {
  std::string layout;
  double x = 0;
  double y = 0;

  friend bool operator==(const LayoutBubblePosition&, const LayoutBubblePosition&) = default;
};

constexpr auto describe(std::type_identity<LayoutBubblePosition>) {
  using namespace corv::json;
  using P = LayoutBubblePosition;
  return record<P>("LayoutBubblePosition", field("layout", &P::layout), field("x", &P::x), field("y", &P::y));
}

// The name a layout is remembered under: a known layout by its own name
// ("Side-By-Side" and "side by side" are "side_by_side"), any other text
// trimmed with its ASCII capitals lowered.
[[nodiscard]] std::string bubble_layout_name(std::string_view layout);

// The book; a file that is missing, unreadable or damaged anywhere is the
// empty book (remembering off), reported nowhere.
[[nodiscard]] BubbleLayoutBook load_bubble_layout_book(const std::filesystem::path& data_folder);

[[nodiscard]] std::expected<void, std::string> save_bubble_layout_book(const std::filesystem::path& data_folder,
                                                                       const BubbleLayoutBook& book);

// Stores one position in the book (x and y held within 0..1, display 0 taken
// as 1): "layout name is empty" or "camera position must be a finite number".
[[nodiscard]] std::expected<void, std::string> put_layout_bubble_slot(BubbleLayoutBook& book, std::uint32_t display,
                                                                      std::string_view layout, double x, double y);

// The remembered positions of a display (none or 0: display 1), in file order,
// also while remembering is off.
[[nodiscard]] std::vector<LayoutBubblePosition> layout_bubble_positions(const std::filesystem::path& data_folder,
                                                                        std::optional<std::uint32_t> display);

// Stores a position while remembering is on; does nothing while it is off.
[[nodiscard]] std::expected<void, std::string> store_layout_bubble(const std::filesystem::path& data_folder,
                                                                   std::uint32_t display, std::string_view layout,
                                                                   double x, double y);

[[nodiscard]] bool remember_bubble_layouts(const std::filesystem::path& data_folder);

// Switches remembering; switching it on also stores the current position.
// A failed store leaves the file, switch included, as it was.
[[nodiscard]] std::expected<void, std::string> set_remember_bubble_layouts(const std::filesystem::path& data_folder,
                                                                           bool on, std::uint32_t display,
                                                                           std::string_view layout, double x,
                                                                           double y);

}  // namespace corv::desktop
