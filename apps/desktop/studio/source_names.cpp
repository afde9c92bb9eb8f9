/*
 * Keeps three small JSON books in the data folder under the home path: names for windows keyed by
 * decimal id, names for displays keyed by text such as "display:3", and an ordered list of pinned
 * source keys. Reads go through load_book and book_of, which turn a missing, non-UTF-8 or
 * unparseable file into an empty book, so a lookup in it finds nothing. Every write goes through
 * change_book, which reloads the current book under the file's lock, applies one edit and writes
 * the whole book back as pretty JSON. Names are cleaned and length-checked before any file is
 * touched.
 */
#include "corv/studio/source_names.hpp"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/text.hpp"
#include "corv/settings/home.hpp"

namespace corv::desktop {
namespace {

// Parses the text straight into the book type and turns a parse failure into its error text. The
// read_*_book functions hand that text to callers, and change_book uses it to decide whether the
// old file is readable.
template <class Book>
std::expected<Book, std::string> read_book(std::string_view text) {
  auto book = json::from_text<Book>(text);
  if (!book) return std::unexpected(book.error().text());
  return std::move(*book);
}

// A missing, unreadable or damaged book reads as an empty one.
template <class Book>
Book book_of(const StateFile& file) {
  // The UTF-8 check comes first, so the JSON reader only sees valid text.
  if (!file.bytes || !text::is_valid_utf8(*file.bytes)) return {};
  return read_book<Book>(*file.bytes).value_or(Book{});
}

template <class Book>
Book load_book(const std::filesystem::path& home, std::string_view file) {
  return book_of<Book>(load_state_file(data_folder(home) / file));
}

// Each change reads, changes and writes a whole book under the file's lock,
// so that two changes at once, in this process or another, never drop one
// another's entry; a damaged book is kept before it is replaced.
template <class Book>
std::expected<void, std::string> change_book(const std::filesystem::path& home, std::string_view file,
                                             const std::function<void(Book&)>& change) {
  // The data folder is created first so the locked update has somewhere to write; a failure here
  // returns before any book is read.
  CORV_TRY(create_data_folder(home));
  // Tells update_state_file which old texts count as a readable book, using the same two checks
  // book_of makes.
  StateFileRules rules{
      .readable = [](std::string_view text) { return text::is_valid_utf8(text) && read_book<Book>(text).has_value(); }};
  return update_state_file(data_folder(home) / file, rules,
                           [&](const StateFile& old) -> std::expected<std::optional<std::string>, std::string> {
                             // The edit starts from what is on disk now, read inside the lock, not
                             // from an earlier load, so entries written meanwhile by another
                             // writer are kept.
                             Book book = book_of<Book>(old);
                             change(book);
                             return json::to_pretty(book);
                           });
}

// Cleans before counting, so surrounding blanks don't count toward the limit. It counts
// characters, not bytes: 80 middle dots (160 bytes) pass, while 81 characters fail. An empty
// result is returned as a success, and callers treat it as removal.
std::expected<std::string, std::string> checked_name(std::string_view name) {
  std::string cleaned = clean_source_name(name);
  if (text::char_count(cleaned) > kMaxSourceNameChars)
    return std::unexpected(fmt::format("Use {} characters or fewer.", kMaxSourceNameChars));
  return cleaned;
}

// A stored name that trims to nothing is answered as no name, the same as a missing key.
std::optional<std::string> name_under(const SourceNames& names, std::string_view key) {
  auto found = names.find(std::string(key));
  if (found == names.end()) return std::nullopt;
  std::string_view name = text::trim(found->second);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

}  // namespace

std::expected<WindowNameBook, std::string> read_window_name_book(std::string_view text) {
  return read_book<WindowNameBook>(text);
}
std::expected<DisplayNameBook, std::string> read_display_name_book(std::string_view text) {
  return read_book<DisplayNameBook>(text);
}
std::expected<SourcePinBook, std::string> read_source_pin_book(std::string_view text) {
  return read_book<SourcePinBook>(text);
}

SourceNames load_window_names(const std::filesystem::path& home) {
  return load_book<WindowNameBook>(home, kWindowNamesFileName).names;
}
SourceNames load_display_names(const std::filesystem::path& home) {
  return load_book<DisplayNameBook>(home, kDisplayNamesFileName).names;
}
std::vector<std::string> load_source_pins(const std::filesystem::path& home) {
  return load_book<SourcePinBook>(home, kSourcePinsFileName).pins;
}

// Line breaks and tabs become spaces and the ends are trimmed, while inner spaces are kept. For
// example, "Slides\ndeck\t " becomes "Slides deck  " and then "Slides deck".
std::string clean_source_name(std::string_view name) {
  std::string flat(name);
  std::replace_if(flat.begin(), flat.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return std::string(text::trim(flat));
}

std::expected<void, std::string> set_window_name(const std::filesystem::path& home, std::uint32_t id,
                                                 std::string_view name) {
  // Id 0 is refused for windows, while displays accept it. Refusals return before change_book, so
  // no file or folder is created.
  if (id == 0) return std::unexpected("Window id is missing.");
  auto cleaned = CORV_TRY(checked_name(name));
  return change_book<WindowNameBook>(home, kWindowNamesFileName, [&](WindowNameBook& book) {
    // A blank cleaned name deletes the entry instead of storing an empty string.
    if (cleaned.empty()) book.names.erase(std::to_string(id));
    else book.names.insert_or_assign(std::to_string(id), std::move(cleaned));
  });
}

std::expected<void, std::string> set_display_name(const std::filesystem::path& home, std::uint32_t id,
                                                  std::string_view name) {
  // Display keys are "display:" plus the id, so id 10 is stored under "display:10". The map orders
  // keys by bytes, which puts "display:10" before "display:9".
  return store_display_name(home, fmt::format("display:{}", id), name);
}

std::expected<void, std::string> store_display_name(const std::filesystem::path& home, std::string_view key,
                                                    std::string_view name) {
  // Only the key's ends are trimmed, so " display:1 " and "display:1" name the same entry.
  std::string trimmed(text::trim(key));
  if (trimmed.empty()) return std::unexpected("Display id is missing.");
  auto cleaned = CORV_TRY(checked_name(name));
  return change_book<DisplayNameBook>(home, kDisplayNamesFileName, [&](DisplayNameBook& book) {
    if (cleaned.empty()) book.names.erase(trimmed);
    else book.names.insert_or_assign(std::move(trimmed), std::move(cleaned));
  });
}

std::expected<void, std::string> save_display_names(const std::filesystem::path& home, const SourceNames& names) {
  // Replaces the whole map with the given one as it is. Unlike the other writers, it neither
  // cleans names nor drops blank ones.
  return change_book<DisplayNameBook>(home, kDisplayNamesFileName, [&](DisplayNameBook& book) { book.names = names; });
}

std::expected<void, std::string> apply_preset_display_names(const std::filesystem::path& home,
                                                            const SourceNames& given) {
  // An empty map returns before change_book, so no file is created or rewritten.
  if (given.empty()) return {};
  return change_book<DisplayNameBook>(home, kDisplayNamesFileName, [&](DisplayNameBook& book) {
    for (const auto& [key, name] : given) {
      std::string_view trimmed = text::trim(key);
      std::string cleaned = clean_source_name(name);
      // Bad entries are skipped one by one rather than failing the call. The map is only added to
      // or overwritten, so a preset with a blank name for "display:1" leaves the stored name in
      // place.
      if (trimmed.empty() || cleaned.empty() || text::char_count(cleaned) > kMaxSourceNameChars) continue;
      book.names.insert_or_assign(std::string(trimmed), std::move(cleaned));
    }
  });
}

std::expected<std::string, std::string> source_pin_key(std::string_view kind, std::uint32_t id) {
  // The kind is trimmed and ASCII-lowercased, so " Window " with id 5 gives "window:5".
  std::string folded = text::ascii_lowercase(text::trim(kind));
  if (folded == "window") {
    // Window ids must be nonzero; a display id may be 0, giving "display:0".
    if (id == 0) return std::unexpected("Source id is missing.");
  } else if (folded != "display") {
    return std::unexpected("Pin a window or a display.");
  }
  return fmt::format("{}:{}", folded, id);
}

std::expected<bool, std::string> set_source_pin(const std::filesystem::path& home, std::string_view kind,
                                                std::uint32_t id, bool on) {
  auto key = CORV_TRY(source_pin_key(kind, id));
  CORV_TRY(change_book<SourcePinBook>(home, kSourcePinsFileName, [&](SourcePinBook& book) {
    // Every copy of the key is removed first, so re-pinning moves it to the front instead of
    // adding a second copy. Unpinning a key that is absent still rewrites the book.
    std::erase(book.pins, key);
    if (on) book.pins.insert(book.pins.begin(), key);
  }));
  // Answers the requested state, not whether anything changed.
  return on;
}

bool is_source_pinned(const std::filesystem::path& home, std::string_view kind, std::uint32_t id) {
  auto key = source_pin_key(kind, id);
  // An unknown kind or a window with id 0 reads as not pinned rather than as an error.
  if (!key) return false;
  auto pins = load_source_pins(home);
  return std::find(pins.begin(), pins.end(), *key) != pins.end();
}

std::size_t pin_position(const std::vector<std::string>& pins, std::string_view kind, std::uint32_t id) {
  auto key = source_pin_key(kind, id);
  if (!key) return kNotPinned;
  auto found = std::find(pins.begin(), pins.end(), *key);
  // Answers the index of the first match, so in a list holding "window:12" twice it answers 0.
  return found == pins.end() ? kNotPinned : static_cast<std::size_t>(found - pins.begin());
}

std::optional<std::string> custom_window_name(const std::filesystem::path& home, std::uint32_t id) {
  if (id == 0) return std::nullopt;
  return name_under(load_window_names(home), std::to_string(id));
}

std::optional<std::string> custom_display_name(const std::filesystem::path& home, std::uint32_t id) {
  return name_under(load_display_names(home), fmt::format("display:{}", id));
}

std::optional<std::string> custom_source_name(const std::filesystem::path& home, std::string_view kind,
                                              std::uint32_t id) {
  // Any letter case of "window" or "display" is accepted; other kinds answer no name.
  std::string folded = text::to_lowercase(kind);
  if (folded == "window") return custom_window_name(home, id);
  if (folded == "display") return custom_display_name(home, id);
  return std::nullopt;
}

}  // namespace corv::desktop

CORV_JSON_INSTANTIATE(corv::desktop::WindowNameBook);
CORV_JSON_INSTANTIATE(corv::desktop::DisplayNameBook);
CORV_JSON_INSTANTIATE(corv::desktop::SourcePinBook);
