#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/text.hpp"

namespace corv::text {
namespace {

TEST(Whitespace, IsExactlyTheUnicodeWhiteSpaceSet) {
  // PropList.txt, White_Space.
  const std::set<char32_t> expected = {
      0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
      0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
  };
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    ASSERT_EQ(is_whitespace(c), expected.contains(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Whitespace, TrimsAndSplitsOnUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view in, start, end, both;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {" \t\r\n", "", "", ""},
      {"  a b  ", "a b  ", "  a b", "a b"},
      // no-break space, ideographic space, next line, line separator
      {"\u00A0x\u3000", "x\u3000", "\u00A0x", "x"},
      {"\u0085\u2028x\u2029\u202F", "x\u2029\u202F", "\u0085\u2028x", "x"},
      // zero-width space, byte order mark and the information separators are
      // not white space
      {"\u200Bx\uFEFF", "\u200Bx\uFEFF", "\u200Bx\uFEFF", "\u200Bx\uFEFF"},
      {"\x1Fx\x1C", "\x1Fx\x1C", "\x1Fx\x1C", "\x1Fx\x1C"},
      // a bad byte is kept as text
      {" \xFF ", "\xFF ", " \xFF", "\xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_start(c.in), c.start) << c.in;
    EXPECT_EQ(trim_end(c.in), c.end) << c.in;
    EXPECT_EQ(trim(c.in), c.both) << c.in;
    EXPECT_EQ(is_blank(c.in), c.both.empty()) << c.in;
  }

  EXPECT_EQ(split_whitespace("  one\u00A0two\t\tthree \u3000"), (std::vector<std::string_view>{"one", "two", "three"}));
  EXPECT_EQ(split_whitespace("solo"), (std::vector<std::string_view>{"solo"}));
  EXPECT_TRUE(split_whitespace(" \u2003 ").empty());
}

TEST(AsciiCase, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lowercase("Side-By-Side ÄÖ İ"), "side-by-side ÄÖ İ");
  EXPECT_EQ(ascii_uppercase("youtube ß é"), "YOUTUBE ß é");

  EXPECT_TRUE(eq_ignore_ascii_case("YouTube", "youtube"));
  EXPECT_TRUE(eq_ignore_ascii_case("Straße", "STRAßE"));
  EXPECT_FALSE(eq_ignore_ascii_case("é", "É"));
  EXPECT_FALSE(eq_ignore_ascii_case("x", "xx"));
  EXPECT_FALSE(eq_ignore_ascii_case("[", "{"));  // 0x5B and 0x7B differ by the case bit only
}

TEST(UnicodeCase, FollowsTheFullMappings) {
  const std::pair<std::string_view, std::string_view> lower[] = {
      {"Hello WORLD", "hello world"},
      {"ÄÖÜ ÉÈ", "äöü éè"},
      {"İstanbul", "i\u0307stanbul"},  // keeps the dot as a combining mark
      {"ẞ", "ß"},
      {"ǅ", "ǆ"},
      {"Ⅻ Ⓐ", "ⅻ ⓐ"},
      // capital sigma: final at the end of a word, medial elsewhere
      {"ΟΔΟΣ", "οδος"},
      {"ΟΔΟΣ ΣΑΣ", "οδος σας"},
      {"Σ", "σ"},
      {"ΑΣ.", "ας."},
      {"ΑΣ1", "ας1"},
      {"ΑΣΑ", "ασα"},
      {"ΑΣ'Α", "ασ'α"},       // an apostrophe inside a word is skipped over
      {"Α\u0301Σ", "α\u0301ς"},  // so is a combining mark
      {" Σ ", " σ "},
      {"a\xFF" "B", "a\xFF" "b"},
  };
  for (auto [in, want] : lower) EXPECT_EQ(to_lowercase(in), want) << in;

  const std::pair<std::string_view, std::string_view> upper[] = {
      {"hello world", "HELLO WORLD"},
      {"straße", "STRASSE"},
      {"ﬁx ﬀ", "FIX FF"},
      {"ŉ", "ʼN"},
      {"ᾳ ᾼ", "ΑΙ ΑΙ"},
      {"ǰ", "J\u030C"},
      {"ẞ İ", "ẞ İ"},  // already upper case: unchanged
      {"ǆ ǅ", "Ǆ Ǆ"},
      {"ς σ", "Σ Σ"},
      {"µ", "Μ"},
      {"a\xFF" "b", "A\xFF" "B"},
  };
  for (auto [in, want] : upper) EXPECT_EQ(to_uppercase(in), want) << in;
}

TEST(ScalarValues, CountAndCutWithoutSplittingACharacter) {
  struct Case {
    std::string_view in;
    std::size_t count;
    bool valid;
  };
  const Case cases[] = {
      {"", 0, true},
      {"abc", 3, true},
      {"héllo", 5, true},
      {"😀x", 2, true},
      {"e\u0301", 2, true},                 // combining accent is a scalar of its own
      {"a\xFF" "b", 3, false},              // stray byte
      {"\xE2\x82", 2, false},               // cut-off sequence: each byte one unit
      {"\xC0\xAF", 2, false},               // overlong "/"
      {"\xED\xA0\x80", 3, false},           // surrogate
      {"\xF4\x90\x80\x80", 4, false},       // beyond U+10FFFF
      {"\xF4\x8F\xBF\xBF", 1, true},        // U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(char_count(c.in), c.count) << c.in;
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
  }

  const std::string_view s = "añ😀z";
  EXPECT_EQ(take_chars(s, 0), "");
  EXPECT_EQ(take_chars(s, 2), "añ");
  EXPECT_EQ(take_chars(s, 3), "añ😀");
  EXPECT_EQ(take_chars(s, 99), s);
  EXPECT_EQ(skip_chars(s, 2), "😀z");
  EXPECT_EQ(skip_chars(s, 4), "");
  EXPECT_EQ(skip_chars(s, 99), "");
  EXPECT_EQ(take_chars("\xFF\xFEx", 2), "\xFF\xFE");
}

TEST(ScalarValues, QuotedInputKeepsTwoHundredCharactersAndMarksTheCut) {
  const std::string a200(200, 'a');
  std::string smileys;
  for (int i = 0; i < 201; ++i) smileys += "😀";
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {a200, a200},                                    // exactly the limit: nothing cut
      {a200 + "b", a200 + "…"},
      {std::string(100000, 'x'), std::string(200, 'x') + "…"},
      {smileys, smileys.substr(0, 800) + "…"},         // four bytes each, never split
      {std::string(199, 'a') + "é" + "z", std::string(199, 'a') + "é…"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quoted_input(in), out) << in.size();
}

TEST(Text, LossyUtf8ReplacesEachBrokenSequenceOnce) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"take-01.mp4", "take-01.mp4"},
      {"añ😀", "añ😀"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82x", "\xEF\xBF\xBDx"},  // a cut three-byte sequence is one character
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is no beginning at all
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace corv::text
