/*
 * Checks which preview watch texts the reader accepts: the seven required keys in an object, or
 * seven values in an array, with every other member taking its default. It also checks that wrong
 * types, negatives, missing or duplicate keys, short arrays and anything before or after the JSON
 * value are refused.
 */
#include "corv/preview/preview_watch.hpp"

#include <gtest/gtest.h>

namespace corv::desktop {
namespace {

constexpr std::string_view kRequired =
    R"({"watching": true, "has_frame": false, "unavailable": true, "note": "n", "shared": "", "at_ms": 5, "applied_ms": 0})";

std::string with(std::string_view member) {
  std::string text(kRequired);
  // Inserts the member before the final closing brace, so the result stays a single object; member
  // must be a complete "key": value text.
  text.insert(text.rfind('}'), std::string(", ") + std::string(member));
  return text;
}

TEST(PreviewWatchReader, SevenRequiredKeysAndDefaultsForTheRest) {
  auto watch = parse_preview_watch(kRequired);
  ASSERT_TRUE(watch) << watch.error();
  // has_frame, shared and applied_ms are left out of the expected value because the text sets them
  // to what the comparison's defaults hold.
  EXPECT_EQ(*watch, (PreviewWatch{.watching = true, .unavailable = true, .note = "n", .at_ms = 5}));

  // An unknown key such as x is ignored, and a null width reads as no width.
  watch = parse_preview_watch(with(R"("width": null, "height": 720, "replaced": true, "fit": "fill", "x": [1])"));
  ASSERT_TRUE(watch) << watch.error();
  EXPECT_EQ(watch->width, std::nullopt);
  EXPECT_EQ(watch->height, 720u);
  EXPECT_TRUE(watch->replaced);
  EXPECT_EQ(watch->fit, "fill");

  // In the array form the first seven positions are required, and the largest 64-bit value still
  // fits in at_ms.
  auto array = parse_preview_watch(R"([true, false, false, "", "", 18446744073709551615, 1])");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->at_ms, 18446744073709551615u);
}

TEST(PreviewWatchReader, RefusesWhatTheStudioNeverWrites) {
  struct Case {
    std::string text;
    const char* error;  // the start of the reader's message
  } cases[] = {
      {R"({"watching": true, "has_frame": false, "unavailable": true, "note": "n", "shared": "", "at_ms": -1, "applied_ms": 0})",
       "invalid value"},
      {R"({"watching": true, "has_frame": false, "unavailable": true, "note": "n", "shared": "", "at_ms": 1.0, "applied_ms": 0})",
       "invalid type"},
      {R"({"watching": true, "has_frame": false, "unavailable": true, "note": "n", "shared": ""})",
       "missing field `at_ms`"},
      {R"([true, false, false, "", "", 1])", "invalid length 6, expected struct PreviewWatch with 14 elements"},
      {with(R"("note": "again")"), "duplicate field `note`"},
      {with(R"("width": "720")"), "invalid type"},
      {std::string(kRequired) + " {}", "trailing characters"},
      {"\xEF\xBB\xBF" + std::string(kRequired), "expected value"},
  };
  for (const auto& c : cases) {
    auto watch = parse_preview_watch(c.text);
    ASSERT_FALSE(watch) << c.text;
    EXPECT_TRUE(watch.error().starts_with(c.error)) << c.text << "\n  gave: " << watch.error();
  }
}

}  // namespace
}  // namespace corv::desktop
