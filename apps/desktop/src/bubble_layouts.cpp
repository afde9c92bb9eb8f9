/*
 * Keeps camera bubble positions per display and per layout name in one JSON book in the data
 * folder. Each change loads the whole book, edits it in memory through put_layout_bubble_slot, and
 * writes it back atomically under a process-wide lock. A damaged or missing file reads as an empty
 * book. The remember flag gates store_layout_bubble, while set_remember_bubble_layouts writes the
 * flag itself.
 */
#include "corv/desktop/bubble_layouts.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/desktop/home.hpp"
#include "corv/desktop/layout.hpp"
#include "state_text.hpp"

namespace corv::desktop {
namespace {

// Serialises this process's load-change-save of the file.
std::mutex g_book_lock;

std::filesystem::path book_path(const std::filesystem::path& data_folder) {
  return data_folder / kBubbleLayoutsFileName;
}

}  // namespace

// Known layouts take their canonical name; any other name is trimmed and lowercased, so " Custom "
// becomes "custom".
std::string bubble_layout_name(std::string_view layout) {
  auto trimmed = text::trim(layout);
  if (auto known = parse_layout(trimmed)) return std::string(layout_name(*known));
  return text::ascii_lowercase(trimmed);
}

BubbleLayoutBook load_bubble_layout_book(const std::filesystem::path& data_folder) {
  auto text = detail::read_state_text(book_path(data_folder));
  // A missing or unreadable file, or text that does not parse, gives the default book.
  if (!text) return {};
  auto book = json::from_text<BubbleLayoutBook>(*text);
  if (!book) return {};
  // A number too large for a double reads as infinite; like any other damage
  // it makes the whole book empty rather than come back as null.
  for (const auto& slot : book->slots)
    if (!std::isfinite(slot.x) || !std::isfinite(slot.y)) return {};
  return std::move(*book);
}

std::expected<void, std::string> save_bubble_layout_book(const std::filesystem::path& data_folder,
                                                         const BubbleLayoutBook& book) {
  // The folder is made first, so the first save can succeed.
  CORV_TRY(create_data_folder_at(data_folder));
  return write_file_atomic(book_path(data_folder), json::to_compact(book));
}

std::expected<void, std::string> put_layout_bubble_slot(BubbleLayoutBook& book, std::uint32_t display,
                                                        std::string_view layout, double x, double y) {
  auto name = bubble_layout_name(layout);
  // The check follows trimming, so a blank name is rejected too.
  if (name.empty()) return std::unexpected(std::string("layout name is empty"));
  if (!std::isfinite(x) || !std::isfinite(y))
    return std::unexpected(std::string("camera position must be a finite number"));
  // Positions are fractions kept between 0 and 1; for example, 1.3 becomes 1.0 and -0.2 becomes
  // 0.0.
  x = std::clamp(x, 0.0, 1.0);
  y = std::clamp(y, 0.0, 1.0);
  // Display 0 is stored as 1, which matches the lookup in layout_bubble_positions.
  if (display == 0) display = 1;
  // There is one slot per pair of display and name, so a repeated store overwrites it.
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
  // No display, or display 0, reads the slots of display 1.
  std::uint32_t wanted = display.value_or(0) == 0 ? 1 : *display;
  std::vector<LayoutBubblePosition> out;
  for (const auto& slot : load_bubble_layout_book(data_folder).slots)
    if (slot.display_id == wanted) out.push_back(LayoutBubblePosition{slot.layout, slot.x, slot.y});
  return out;
}

std::expected<void, std::string> store_layout_bubble(const std::filesystem::path& data_folder, std::uint32_t display,
                                                     std::string_view layout, double x, double y) {
  // The lock spans load to save, so two threads storing at once cannot lose each other's change.
  std::lock_guard lock(g_book_lock);
  auto book = load_bubble_layout_book(data_folder);
  // While remembering is off, nothing is written and success is returned.
  if (!book.remember) return {};
  CORV_TRY(put_layout_bubble_slot(book, display, layout, x, y));
  return save_bubble_layout_book(data_folder, book);
}

bool remember_bubble_layouts(const std::filesystem::path& data_folder) {
  return load_bubble_layout_book(data_folder).remember;
}

std::expected<void, std::string> set_remember_bubble_layouts(const std::filesystem::path& data_folder, bool on,
                                                             std::uint32_t display, std::string_view layout,
                                                             double x, double y) {
  std::lock_guard lock(g_book_lock);
  auto book = load_bubble_layout_book(data_folder);
  // Turning remembering off keeps the stored slots in the file.
  book.remember = on;
  // Turning it on also stores the current position, and an invalid name or position fails before
  // anything is saved.
  if (on) CORV_TRY(put_layout_bubble_slot(book, display, layout, x, y));
  return save_bubble_layout_book(data_folder, book);
}

}  // namespace corv::desktop
