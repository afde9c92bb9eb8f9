// The answer words of the preview sync.
#include <ranges>
#include <vector>

#include "corv/preview/preview_sync.hpp"

namespace corv::shell {
namespace {

// Splits on every bar and keeps empty words, so "" gives one empty word and "a|" gives "a" and "".
std::vector<std::string_view> words_of(std::string_view answer) {
  std::vector<std::string_view> words;
  while (true) {
    auto bar = answer.find('|');
    words.push_back(answer.substr(0, bar));
    if (bar == std::string_view::npos) return words;
    answer.remove_prefix(bar + 1);
  }
}

}  // namespace

std::optional<std::string> preview_source_label(std::optional<std::uint32_t> display,
                                                std::optional<std::uint32_t> window) {
  // A window takes precedence when both are given: display 2 with window 9 gives "window:9".
  if (window) return "window:" + std::to_string(*window);
  if (display) return "display:" + std::to_string(*display);
  return std::nullopt;
}

std::optional<std::string> sync_answer_words(bool switched, const std::optional<std::string>& fit,
                                             const std::optional<std::string>& label) {
  std::optional<std::string> answer;
  if (switched) answer = add_answer_word(answer, "screen");
  // Words go in a fixed order, screen then fit then source, e.g. "screen|fill|source:display:2";
  // an empty fit adds nothing, and if nothing applies the result stays nullopt.
  if (fit && !fit->empty()) answer = answer ? *answer + "|" + *fit : *fit;
  if (label) answer = answer ? *answer + "|source:" + *label : "source:" + *label;
  return answer;
}

std::optional<std::string> add_answer_word(const std::optional<std::string>& answer, std::string_view word) {
  // A missing or empty answer becomes just the word; otherwise the word is appended only if no
  // whole word already equals it, so "changes" does not block "change".
  if (!answer || answer->empty()) return std::string(word);
  for (auto w : words_of(*answer))
    if (w == word) return answer;
  return *answer + "|" + std::string(word);
}

std::optional<std::string> drop_held_words(const std::optional<std::string>& answer) {
  if (!answer) return std::nullopt;
  std::string kept;
  bool any = false;
  for (auto w : words_of(*answer)) {
    if (w == "held") continue;
    if (any) kept.push_back('|');
    kept.append(w);
    any = true;
  }
  // An answer made only of held words, or an empty one, gives nullopt rather than an empty string.
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::optional<std::string> hiding_words(std::string_view verb) {
  // The verb must start with "hides" exactly, but the switches are found anywhere in it. For each
  // switch "on" wins over "off", private is always written before finder, and a verb with neither
  // switch gives an empty string, not nullopt.
  if (verb.size() < 5 || !verb.starts_with("hides")) return std::nullopt;
  std::string words;
  auto add = [&](std::string_view w) {
    if (!words.empty()) words.push_back('|');
    words.append(w);
  };
  if (verb.find("private-on") != std::string_view::npos) add("private:on");
  else if (verb.find("private-off") != std::string_view::npos) add("private:off");
  if (verb.find("finder-on") != std::string_view::npos) add("finder:on");
  else if (verb.find("finder-off") != std::string_view::npos) add("finder:off");
  return words;
}

std::vector<std::string_view> source_spec_words(std::string_view source_text) {
  std::vector<std::string_view> out;
  for (auto piece : source_text | std::views::split('|')) {
    std::string_view word(piece.begin(), piece.end());
    // Empty pieces and the exact word held are dropped and nothing is trimmed; the views point
    // into source_text, so they must not outlive it.
    if (!word.empty() && word != "held") out.push_back(word);
  }
  return out;
}

}  // namespace corv::shell
