/*
 * Checks the source name and pin books end to end against a temporary home. The tests cover how
 * names are cleaned, keyed and removed, and which inputs are refused without touching the files.
 * They also cover how presets add names, how pins are ordered, how damaged books read and get
 * replaced, and that parallel writers keep every entry. Most tests read a book back as raw text to
 * pin down its exact pretty JSON, including key order.
 */
#include "corv/studio/source_names.hpp"

#include <thread>

#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

// The fixture shares its name with the desktop::SourceNames map type, so tests in this namespace
// write desktop::SourceNames to reach the map. book returns a book file's raw text from the data
// folder.
class SourceNames : public testing::HomeTest {
 protected:
  std::string book(std::string_view file) const { return read(data() / file); }
};

TEST_F(SourceNames, WindowNamesAreCleanedStoredByIdAndRemovedWhenBlank) {
  ASSERT_TRUE(set_window_name(home_, 12, "Slides\ndeck\t "));
  ASSERT_TRUE(set_window_name(home_, 3, " Notes "));
  // Keys are sorted as text, so "12" comes before "3".
  EXPECT_EQ(book("window-names.json"), "{\n  \"names\": {\n    \"12\": \"Slides deck\",\n    \"3\": \"Notes\"\n  }\n}");
  EXPECT_EQ(custom_window_name(home_, 12), "Slides deck");
  EXPECT_EQ(custom_source_name(home_, "Window", 3), "Notes");

  // A name made only of blanks and line breaks cleans to nothing and removes id 12.
  ASSERT_TRUE(set_window_name(home_, 12, " \r\n "));
  EXPECT_EQ(book("window-names.json"), "{\n  \"names\": {\n    \"3\": \"Notes\"\n  }\n}");
  ASSERT_TRUE(set_window_name(home_, 3, ""));
  // With no names left, the book keeps an empty "names" object rather than being deleted.
  EXPECT_EQ(book("window-names.json"), "{\n  \"names\": {}\n}");
  EXPECT_EQ(custom_window_name(home_, 3), std::nullopt);
}

TEST_F(SourceNames, RefusalsLeaveTheBooksAlone) {
  ASSERT_TRUE(set_window_name(home_, 1, "Kept"));
  std::string before = book("window-names.json");
  // These two names sit right at the 80-character limit, one in ASCII and one made of 80 two-byte
  // characters, which shows the limit counts characters.
  const std::string eighty(80, 'x');
  const std::string eighty_dots = [] {
    std::string s;
    for (int i = 0; i < 80; ++i) s += "\u00b7";  // 80 characters, 160 bytes
    return s;
  }();
  ASSERT_TRUE(set_window_name(home_, 2, eighty));
  ASSERT_TRUE(set_window_name(home_, 2, eighty_dots));
  // Name 1 is written again after the two long names so that before is the snapshot the refusals
  // must leave unchanged.
  ASSERT_TRUE(set_window_name(home_, 1, "Kept"));
  before = book("window-names.json");

  // Each call runs while the array is built, so all four refusals have happened before the checks
  // below.
  struct Case {
    std::expected<void, std::string> result;
    const char* error;
  } cases[] = {
      {set_window_name(home_, 0, "Zero"), "Window id is missing."},
      {set_window_name(home_, 1, eighty + "y"), "Use 80 characters or fewer."},
      {set_display_name(home_, 1, eighty_dots + "\u00b7"), "Use 80 characters or fewer."},
      {store_display_name(home_, "  ", "Name"), "Display id is missing."},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result) << c.error;
    EXPECT_EQ(c.result.error(), c.error);
  }
  EXPECT_EQ(book("window-names.json"), before);
  // The display refusals return before change_book, so the display book file is not created.
  EXPECT_FALSE(std::filesystem::exists(data() / "display-names.json"));
}

TEST_F(SourceNames, DisplayNamesAreKeptInByteOrderUnderDisplayKeys) {
  ASSERT_TRUE(set_display_name(home_, 10, "Left"));
  ASSERT_TRUE(set_display_name(home_, 9, "Right"));
  ASSERT_TRUE(set_display_name(home_, 0, "Zero"));
  // Byte order puts "display:10" before "display:9", and id 0 is a valid display.
  EXPECT_EQ(book("display-names.json"),
            "{\n  \"names\": {\n    \"display:0\": \"Zero\",\n    \"display:10\": \"Left\",\n"
            "    \"display:9\": \"Right\"\n  }\n}");
  EXPECT_EQ(custom_display_name(home_, 0), "Zero");
  EXPECT_EQ(custom_source_name(home_, "DISPLAY", 9), "Right");
  EXPECT_EQ(custom_source_name(home_, "camera", 9), std::nullopt);
}

TEST_F(SourceNames, PresetNamesAddButNeverRemove) {
  ASSERT_TRUE(set_display_name(home_, 1, "Studio"));
  // Of these four entries only display:2 is taken. The blank name for display:1, the blank key and
  // the 81-character name are all skipped, so "Studio" stays.
  ASSERT_TRUE(apply_preset_display_names(home_, {{" display:1 ", ""},
                                                 {"display:2", " Desk\n"},
                                                 {"  ", "no key"},
                                                 {"display:3", std::string(81, 'x')}}));
  EXPECT_EQ(load_display_names(home_), (desktop::SourceNames{{"display:1", "Studio"}, {"display:2", "Desk"}}));

  std::filesystem::remove(data() / "display-names.json");
  // The file was removed first so the check can tell that an empty map does not create it.
  ASSERT_TRUE(apply_preset_display_names(home_, {}));
  EXPECT_FALSE(std::filesystem::exists(data() / "display-names.json")) << "an empty map writes nothing";
}

TEST_F(SourceNames, PinsKeepTheLatestFirst) {
  struct Case {
    const char* kind;
    std::uint32_t id;
    const char* key_or_error;
  } keys[] = {
      {" Window ", 5, "window:5"},
      {"display", 0, "display:0"},
      {"window", 0, "Source id is missing."},
      {"camera", 1, "Pin a window or a display."},
  };
  for (const auto& k : keys) {
    auto key = source_pin_key(k.kind, k.id);
    EXPECT_EQ(key ? *key : key.error(), k.key_or_error);
  }

  EXPECT_EQ(set_source_pin(home_, "window", 5, true), true);
  EXPECT_EQ(set_source_pin(home_, "display", 2, true), true);
  // Re-pinning window 5 in another letter case moves it back in front of display:2 without adding
  // a second copy.
  EXPECT_EQ(set_source_pin(home_, "Window", 5, true), true);
  EXPECT_EQ(book("source-pins.json"), "{\n  \"pins\": [\n    \"window:5\",\n    \"display:2\"\n  ]\n}");
  EXPECT_EQ(set_source_pin(home_, "display", 2, false), false);
  // set_source_pin answers the requested state, so unpinning returns false even when nothing was
  // pinned.
  EXPECT_EQ(set_source_pin(home_, "display", 7, false), false) << "unpinning what is not pinned rewrites the book";
  EXPECT_EQ(book("source-pins.json"), "{\n  \"pins\": [\n    \"window:5\"\n  ]\n}");
  // A refused key leaves the pin book exactly as it was.
  EXPECT_EQ(set_source_pin(home_, "window", 0, true).error(), "Source id is missing.");
  EXPECT_EQ(book("source-pins.json"), "{\n  \"pins\": [\n    \"window:5\"\n  ]\n}");

  EXPECT_TRUE(is_source_pinned(home_, "window", 5));
  EXPECT_FALSE(is_source_pinned(home_, "window", 0));
  // A given list may hold duplicates; the first position is the one reported.
  const std::vector<std::string> pins{"window:12", "display:2", "window:12"};
  EXPECT_EQ(pin_position(pins, "window", 12), 0u);
  EXPECT_EQ(pin_position(pins, "display", 2), 1u);
  EXPECT_EQ(pin_position(pins, "display", 12), kNotPinned);
  EXPECT_EQ(pin_position(pins, "camera", 12), kNotPinned);
}

TEST_F(SourceNames, DamagedBooksReadAsEmptyAndAreReplacedOnTheNextChange) {
  struct Case {
    const char* text;
    std::vector<std::string> pins;
  } cases[] = {
      {R"([["window:1", "display:2"]])", {"window:1", "display:2"}},
      {"[]", {}},
      {R"({"other": 1})", {}},
      {R"({"pins": ["a", "a"]})", {"a", "a"}},
      {"null", {}},
      {R"(["window:1"])", {}},
      {"3", {}},
      {R"({"pins": ["a", 2]})", {}},
      {"\xEF\xBB\xBF{\"pins\": [\"a\"]}", {}},
      {R"({"pins": ["a"], "pins": ["b"]})", {}},
  };
  // Each text is written raw and then loaded. Texts the reader accepts, such as an array holding
  // the list in place of the object, or a list with repeated entries, give their pins. Anything
  // refused, such as wrong types, a leading byte-order mark or a repeated field, loads as an empty
  // list.
  for (const auto& c : cases) {
    write(data() / "source-pins.json", c.text);
    EXPECT_EQ(load_source_pins(home_), c.pins) << c.text;
  }
  // The last text written, with the repeated field, is refused, so the change starts from an empty
  // book and the result holds only display:4.
  ASSERT_TRUE(set_source_pin(home_, "display", 4, true));
  EXPECT_EQ(load_source_pins(home_), (std::vector<std::string>{"display:4"}));
}

TEST(SourceNameBooks, ReadingRules) {
  // Within the names map a repeated key keeps the last value, while a repeated top-level field is
  // refused, as the checks below show.
  auto book = read_window_name_book(R"({"names": {"b": "x", "a": "y", "b": "z"}})");
  ASSERT_TRUE(book) << book.error();
  EXPECT_EQ(book->names, (desktop::SourceNames{{"a", "y"}, {"b", "z"}})) << "a repeated name keeps the last";
  EXPECT_TRUE(read_display_name_book("[]"));
  EXPECT_TRUE(read_display_name_book("{}"));
  EXPECT_TRUE(read_display_name_book(R"([{"display:1": "A"}])"));
  EXPECT_TRUE(read_display_name_book(R"({"names": {}, "names": {}})").error().starts_with("duplicate field `names`"));
  // Names must be strings and the map may not be null; a book missing its field reads as empty.
  EXPECT_FALSE(read_window_name_book(R"({"names": {"1": 2}})"));
  EXPECT_FALSE(read_window_name_book(R"({"names": null})"));
  EXPECT_FALSE(read_source_pin_book(R"({"pins": [1]})"));
  EXPECT_TRUE(read_source_pin_book(R"({"other": 1})")->pins.empty());
}

TEST_F(SourceNames, ChangesAtTheSameTimeKeepEveryEntry) {
  std::vector<std::thread> threads;
  for (std::uint32_t id = 1; id <= 16; ++id)
    threads.emplace_back([this, id] {
      // Each thread writes both books at the same time as the others, which exercises the lock in
      // change_book.
      ASSERT_TRUE(set_window_name(home_, id, "w" + std::to_string(id)));
      ASSERT_TRUE(set_source_pin(home_, "window", id, true));
    });
  for (auto& t : threads) t.join();
  // All 16 names and all 16 pins must survive the concurrent writes.
  EXPECT_EQ(load_window_names(home_).size(), 16u);
  EXPECT_EQ(load_source_pins(home_).size(), 16u);
}

}  // namespace
}  // namespace corv::desktop
