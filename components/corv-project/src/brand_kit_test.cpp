/*
 * Checks how a BrandKit reads and writes as JSON. It covers the default kit, the three members
 * that may be absent (typeface, logo_path, lower_third), the object and array forms, and the error
 * texts. Errors read from text carry a line and column; errors read from an already parsed value
 * carry neither.
 */
#include <gtest/gtest.h>

#include "corv/project/brand_kit.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

using test::ErrorCase;
using test::read_error;
using test::read_ok;
using test::value_error;

// The nine members every kit needs, and only those; when read, the three others fall back to
// "Geist", "" and "".
constexpr std::string_view kNineMembers =
    R"({"id":"k","name":"Kit","primary":"#1","accent":"#2","background":"#3","text":"#4",)"
    R"("opener_title":"Hi","end_headline":"Bye","end_cta":"Go"})";

TEST(BrandKitDefaults, DefaultKitAndAbsentMembers) {
  EXPECT_EQ(default_brand_kit(), (BrandKit{"corvanta", "Corvanta", "#111111", "#F5C400", "#FFFFFF", "#111111",
                                           "Corvanta", "Thanks for watching", "Corvanta", "Geist", "", ""}));
  // Through a value the members come out sorted by name, so "accent" leads and "typeface" closes
  // the text; 19 is the length of that closing part.
  auto json = json::to_compact(json::to_value(default_brand_kit()));
  EXPECT_EQ(json.substr(0, 11), R"({"accent":")");
  EXPECT_EQ(json.substr(json.size() - 19), R"("typeface":"Geist"})");

  auto kit = read_ok<BrandKit>(kNineMembers);
  EXPECT_EQ(kit.typeface, "Geist");
  EXPECT_EQ(kit.logo_path, "");
  EXPECT_EQ(kit.lower_third, "");
  // An array reads by position: nine strings fill the required members and leave the typeface at
  // its default.
  EXPECT_EQ(read_ok<BrandKit>(R"(["a","b","c","d","e","f","g","h","i"])").typeface, "Geist");

  std::string with_empty_typeface(kNineMembers);
  // Inserted just before the closing brace. A typeface given as "" stays empty rather than falling
  // back to "Geist", and the unknown member "x" is passed over.
  with_empty_typeface.insert(with_empty_typeface.size() - 1, R"(,"typeface":"","x":5)");
  auto empty = read_ok<BrandKit>(with_empty_typeface);
  EXPECT_EQ(empty.typeface, "");
  // All twelve members are written, empty ones included, and read back equal.
  EXPECT_EQ(json::to_compact(empty),
            R"({"id":"k","name":"Kit","primary":"#1","accent":"#2","background":"#3","text":"#4",)"
            R"("opener_title":"Hi","end_headline":"Bye","end_cta":"Go","typeface":"","logo_path":"","lower_third":""})");
  EXPECT_EQ(json::from_text<BrandKit>(json::to_pretty(empty)), empty);
  EXPECT_EQ(json::from_value<BrandKit>(json::to_value(empty)), empty);
}

TEST(BrandKitRead, ErrorsFromTextAndFromAValue) {
  // From text, the 13-element array reads twelve elements and fails at the thirteenth (column 50)
  // as trailing characters. The same array given as a value fails on its length instead.
  const ErrorCase text_cases[] = {
      {R"({"primary":"#1"})", "missing field `id` at line 1 column 16"},
      {R"({"id":"k","name":"Kit","primary":"#1","accent":"#2","background":"#3","text":"#4","opener_title":"Hi","end_headline":"Bye"})",
       "missing field `end_cta` at line 1 column 123"},
      {R"({"id":"k","accent":5})", "invalid type: integer `5`, expected a string at line 1 column 20"},
      {R"({"id":"k","typeface":null})", "invalid type: null, expected a string at line 1 column 25"},
      {R"(["a","b","c","d","e","f","g","h"])",
       "invalid length 8, expected struct BrandKit with 12 elements at line 1 column 33"},
      {R"(["a","b","c","d","e","f","g","h","i","j","k","l","m"])", "trailing characters at line 1 column 50"},
      {R"(["a","b","c","d","e","f","g","h","i","j","k","l",])", "trailing comma at line 1 column 50"},
      {"7", "invalid type: integer `7`, expected struct BrandKit at line 1 column 1"},
  };
  for (const auto& c : text_cases) EXPECT_EQ(read_error<BrandKit>(c.text), c.error) << c.text;

  const ErrorCase value_cases[] = {
      {R"(["a","b","c","d","e","f","g","h","i","j","k","l","m"])",
       "invalid length 13, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct BrandKit"},
      {R"("kit")", "invalid type: string \"kit\", expected struct BrandKit"},
      {R"({"name":"Kit"})", "missing field `id`"},
  };
  for (const auto& c : value_cases) EXPECT_EQ(value_error<BrandKit>(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace corv::project
