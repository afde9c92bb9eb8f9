/*
 * Keeps a book of remembered bubble positions per display and layout in one JSON file in the data
 * folder, together with a switch that says whether new positions are remembered. Reads go through
 * load_bubble_layout_book, where any damage yields the empty book. Every write goes through
 * change_book, a single locked load-change-save that writes nothing when the change reports no
 * change and nothing at all on an error. put_layout_bubble_slot makes the layout name canonical,
 * checks and clamps the position and maps display 0 to 1 before it replaces or appends a slot.
 */
#include "corv/studio/bubble_layouts.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "corv/base/fs.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/text.hpp"
#include "corv/settings/home.hpp"
#include "corv/capture/layout.hpp"
#include "corv/settings/state_text.hpp"

namespace corv::desktop {
namespace {

std::filesystem::path book_path(const std::filesystem::path& data_folder) {
  return data_folder / kBubbleLayoutsFileName;
}

// The book in a file's text; a number too large for a double reads as
// infinite, and like any other damage makes the whole book unreadable rather
// than come back as null.
std::optional<BubbleLayoutBook> book_in(std::string_view text) {
  auto book = json::from_text<BubbleLayoutBook>(text);
  if (!book) return std::nullopt;
  for (const auto& slot : book->slots)
    if (!std::isfinite(slot.x) || !std::isfinite(slot.y)) return std::nullopt;
  return std::move(*book);
}

// The one load-change-save of the file, under its lock against every other
// writer; a damaged book is kept before it is replaced.
// `change` answers whether it changed the book.
using BookChange = std::function<std::expected<bool, std::string>(BubbleLayoutBook&)>;
// The folder is created before the update so that the file can be written into it.
std::expected<void, std::string> change_book(const std::filesystem::path& data_folder, const BookChange& change) {
  CORV_TRY(create_data_folder_at(data_folder));
  // The file counts as readable only if it is valid UTF-8 and parses as a whole book.
  StateFileRules rules{.readable = [](std::string_view text) {
    return text::is_valid_utf8(text) && book_in(text).has_value();
  }};
  return update_state_file(book_path(data_folder), rules,
                           [&](const StateFile& old) -> std::expected<std::optional<std::string>, std::string> {
                             auto text = detail::state_text_of(old);
                             // A missing or unreadable file starts from the empty book, so a
                             // damaged file is replaced rather than failing the change.
                             auto book = text ? book_in(*text).value_or(BubbleLayoutBook{}) : BubbleLayoutBook{};
                             // A change reporting false returns no text, leaving the file
                             // untouched; a change error ends the update with nothing written.
                             if (!CORV_TRY(change(book))) return std::nullopt;
                             return json::to_compact(book);
                           });
}

}  // namespace

// Known layouts take their canonical name, so "Picture-In-Picture" becomes "pip" and "three way"
// becomes "three_way". Other names are trimmed and lower-cased, so "  My Layout " becomes "my
// layout", and a blank name becomes empty.
std::string bubble_layout_name(std::string_view layout) {
  auto trimmed = text::trim(layout);
  if (auto known = capture::parse_layout(trimmed)) return std::string(capture::layout_name(*known));
  return text::ascii_lowercase(trimmed);
}

BubbleLayoutBook load_bubble_layout_book(const std::filesystem::path& data_folder) {
  auto text = detail::read_state_text(book_path(data_folder));
  if (!text) return {};
  return book_in(*text).value_or(BubbleLayoutBook{});
}

std::expected<void, std::string> save_bubble_layout_book(const std::filesystem::path& data_folder,
                                                         const BubbleLayoutBook& book) {
  // Always reports a change, so the whole book is written even when it is unchanged.
  return change_book(data_folder, [&](BubbleLayoutBook& stored) -> std::expected<bool, std::string> {
    stored = book;
    return true;
  });
}

std::expected<void, std::string> put_layout_bubble_slot(BubbleLayoutBook& book, std::uint32_t display,
                                                        std::string_view layout, double x, double y) {
  auto name = bubble_layout_name(layout);
  // The name is checked before the position, so a blank name is reported even when the coordinates
  // are also bad.
  if (name.empty()) return std::unexpected(std::string("layout name is empty"));
  if (!std::isfinite(x) || !std::isfinite(y))
    return std::unexpected(std::string("camera position must be a finite number"));
  // Out-of-range values are held to the edge, for example 1.7 and -0.2 become 1.0 and 0.0.
  x = std::clamp(x, 0.0, 1.0);
  y = std::clamp(y, 0.0, 1.0);
  if (display == 0) display = 1;
  // The match uses the canonical name, so "Three-Way" and "three way" share one slot; new slots
  // are appended, which keeps first-insertion order.
  auto slot = std::ranges::find_if(
      book.slots, [&](const LayoutBubbleSlot& s) { return s.display_id == display && s.layout == name; });
  if (slot != book.slots.end()) {
    slot->x = x;
    slot->y = y;
  } else {
    book.slots.push_back(LayoutBubbleSlot{display, std::move(name), x, y});
  }
  return {};
}

std::vector<LayoutBubblePosition> layout_bubble_positions(const std::filesystem::path& data_folder,
                                                          std::optional<std::uint32_t> display) {
  // None or 0 both ask for display 1, and slots come back in file order.
  std::uint32_t wanted = display.value_or(0) == 0 ? 1 : *display;
  std::vector<LayoutBubblePosition> out;
  for (const auto& slot : load_bubble_layout_book(data_folder).slots)
    if (slot.display_id == wanted) out.push_back(LayoutBubblePosition{slot.layout, slot.x, slot.y});
  return out;
}

std::expected<void, std::string> store_layout_bubble(const std::filesystem::path& data_folder, std::uint32_t display,
                                                     std::string_view layout, double x, double y) {
  return change_book(data_folder, [&](BubbleLayoutBook& book) -> std::expected<bool, std::string> {
    // While remembering is off this returns no change before any check, so even a blank name with
    // a NaN position succeeds and writes nothing.
    if (!book.remember) return false;
    CORV_TRY(put_layout_bubble_slot(book, display, layout, x, y));
    return true;
  });
}

bool remember_bubble_layouts(const std::filesystem::path& data_folder) {
  // False when the file is missing or damaged, since both read as the empty book.
  return load_bubble_layout_book(data_folder).remember;
}

std::expected<void, std::string> set_remember_bubble_layouts(const std::filesystem::path& data_folder, bool on,
                                                             std::uint32_t display, std::string_view layout,
                                                             double x, double y) {
  return change_book(data_folder, [&](BubbleLayoutBook& book) -> std::expected<bool, std::string> {
    // The switch is set before the slot; if the slot fails, the whole change is dropped and the
    // file keeps its old switch.
    book.remember = on;
    if (on) CORV_TRY(put_layout_bubble_slot(book, display, layout, x, y));
    return true;
  });
}

}  // namespace corv::desktop
