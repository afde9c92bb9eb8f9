/*
 * Pins down the order and deduplication of the preview answer words, the removal of held markers,
 * the hiding switches read from a verb, and the splitting of a source spec.
 */
#include <gtest/gtest.h>

#include "corv/preview/preview_sync.hpp"

namespace corv::shell {
namespace {

using Words = std::optional<std::string>;

TEST(PreviewSyncWords, AreAddedInTheirOrder) {
  EXPECT_EQ(sync_answer_words(true, "fill", preview_source_label(2, std::nullopt)), "screen|fill|source:display:2");
  EXPECT_EQ(sync_answer_words(false, std::nullopt, preview_source_label(2, 9)), "source:window:9");
  // An empty fit with no switch and no label yields no answer at all.
  EXPECT_EQ(sync_answer_words(false, std::string(), std::nullopt), std::nullopt);
  EXPECT_EQ(preview_source_label(std::nullopt, std::nullopt), std::nullopt);

  struct Case {
    Words answer;
    Words with_change;
    Words without_held;
  };
  // Each answer is checked twice: once with "change" added and once with held words dropped.
  const Case cases[] = {
      {std::nullopt, "change", std::nullopt},
      {"", "change", std::nullopt},
      {"fill", "fill|change", "fill"},
      {"change", "change", "change"},
      {"screen|change|held", "screen|change|held", "screen|change"},
      {"held", "held|change", std::nullopt},
      {"held|fit|held", "held|fit|held|change", "fit"},
      {"changes", "changes|change", "changes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(add_answer_word(c.answer, "change"), c.with_change) << c.answer.value_or("(none)");
    EXPECT_EQ(drop_held_words(c.answer), c.without_held) << c.answer.value_or("(none)");
  }
}

TEST(PreviewSyncWords, HidingSwitchesComeFromAVerbBeginningWithHides) {
  // A verb with "hides" but no switch gives an empty string, while one without the exact lowercase
  // prefix gives nullopt; when both on and off appear for a switch, on wins.
  const std::pair<const char*, Words> cases[] = {
      {"hides:private-on:finder-off", "private:on|finder:off"},
      {"hides-private-off", "private:off"},
      {"hides-finder-on-private-off", "private:off|finder:on"},
      {"hides-private-on-private-off", "private:on"},
      {"hides", ""},
      {"hidesomething", ""},
      {"private-on", std::nullopt},
      {"Hides-private-on", std::nullopt},
      {"hide", std::nullopt},
  };
  for (const auto& [verb, words] : cases) EXPECT_EQ(hiding_words(verb), words) << verb;
}


TEST(ShellText, SourceSpecWords) {
  // Empty pieces vanish wherever they fall, and held is removed only as a whole, exactly matching
  // word.
  const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> cases = {
      {"display|held|2|", {"display", "2"}},
      {"held", {}},
      {"Held", {"Held"}},  // the marker is matched exactly
      {"", {}},
      {"||window|||7", {"window", "7"}},
      {" a |b", {" a ", "b"}},  // not trimmed
      {"heldheld|held ", {"heldheld", "held "}},
  };
  for (const auto& [input, words] : cases) EXPECT_EQ(source_spec_words(input), words) << input;
}

}  // namespace
}  // namespace corv::shell
