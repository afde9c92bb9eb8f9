/*
 * Turns a short typed instruction into the JSON edit object that the edit actions take, or into an
 * error. Some errors say the instruction needs a model. The first word, lowercased, picks the
 * command. The other words are read as times, numbers, clip ids, track names or a source path,
 * depending on that command. instruction_time reads one time word as milliseconds from plain
 * digits, m:ss or h:mm:ss. The small helpers below read those fields and round seconds to
 * milliseconds.
 */
#include "corv/project/edit_instructions.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "corv/base/text.hpp"

namespace corv::project {
namespace {

// An empty string is not all digits, so the empty field in "1::2" or ":30" fails here.
bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Reads an unsigned field with at most one leading '+', so "+1:00" reads its minutes as 1.
// from_chars reports overflow, and that also gives none.
std::optional<std::uint64_t> whole(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A decimal number read whole ("2.5", "+1", "1e3", "inf"); none otherwise.
std::optional<double> decimal(std::string_view s) {
  // from_chars for double takes no leading '+', so one is dropped. It stays when a '-' follows, so
  // "+-1" is still refused.
  if (s.starts_with('+') && !s.substr(1).starts_with('-')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Seconds must lie in [0, 60). The negated check also turns away NaN, and it turns away "inf"
// because inf is not below 60.
std::optional<double> seconds_part(std::string_view s) {
  auto v = decimal(s);
  if (!v || !(*v >= 0.0 && *v < 60.0)) return std::nullopt;
  return v;
}

// Rounds half away from zero, so 0.0005 s becomes 0.5 ms and rounds to 1. Negative or NaN values
// give 0, and values at or past 2^64 ms are capped at the uint64 maximum, so the cast never
// overflows.
std::uint64_t rounded_ms(double seconds) {
  double ms = std::round(seconds * 1000.0);
  if (!(ms > 0)) return 0;
  if (ms >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

// Joins the words from index from with single spaces. Runs of whitespace in the input collapse, so
// "/a  b.mp4" comes back as "/a b.mp4".
std::string joined(const std::vector<std::string_view>& words, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

json::Value edit(json::Value::Object members) { return json::Value(std::move(members)); }

Error needs_model() { return {ErrorKind::NeedsModel, std::string(kNeedsModel)}; }

}  // namespace

// Times are whole milliseconds or colon-separated fields. For example "1:02:03.5" gives 3600 + 120
// + 3.5 = 3723.5 s, which is 3723500 ms. Signed forms such as "-5" and "+5", units such as "5s",
// and four or more fields give none.
std::optional<std::uint64_t> instruction_time(std::string_view word) {
  word = text::trim(word);
  if (word.empty()) return std::nullopt;
  // Pure digits are read straight as an integer, with no trip through double, so the full uint64
  // range stays exact.
  if (all_digits(word)) {
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc()) return std::nullopt;
    return v;
  }
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto colon = word.find(':', start);
    parts.push_back(word.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  // Two fields are minutes and seconds. The minutes have no upper bound, so "90:00" is allowed.
  if (parts.size() == 2) {
    auto m = whole(parts[0]);
    auto s = seconds_part(parts[1]);
    if (!m || !s) return std::nullopt;
    return rounded_ms(static_cast<double>(*m) * 60.0 + *s);
  }
  // In the three-field form the minutes are checked to be at most 59, so "1:60:00" is refused.
  if (parts.size() == 3) {
    auto h = whole(parts[0]);
    auto m = whole(parts[1]);
    auto s = seconds_part(parts[2]);
    if (!h || !m || *m > 59 || !s) return std::nullopt;
    return rounded_ms(static_cast<double>(*h) * 3600.0 + static_cast<double>(*m) * 60.0 + *s);
  }
  return std::nullopt;
}

bool instruction_mentions_bubble(std::string_view instruction) {
  return text::ascii_lowercase(instruction).find("bubble") != std::string::npos;
}

// The returned object uses the same key names that apply_edit_action reads. Empty or blank input
// goes to the model, as does any unknown first word.
std::expected<json::Value, Error> read_instruction(std::string_view instruction) {
  auto words = text::split_whitespace(instruction);
  if (words.empty()) return std::unexpected(needs_model());
  const std::string command = text::ascii_lowercase(words[0]);

  // Every word that reads as a time is collected, and only the first two are used as start and
  // end. The first word that is not a time is taken as the clip id and stays empty if there is
  // none. Example: "trim 0:02 0:09.5" gives clipId "", startMs 2000 and endMs 9500.
  if (command == "trim") {
    std::vector<std::uint64_t> times;
    std::string clip;
    bool clip_found = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (auto t = instruction_time(words[i])) {
        times.push_back(*t);
      } else if (!clip_found) {
        clip = std::string(words[i]);
        clip_found = true;
      }
    }
    if (times.size() < 2) return std::unexpected(Error::failed("trim needs a start and an end in milliseconds"));
    return edit({{"action", "trim"},
                 {"clipId", std::move(clip)},
                 {"startMs", json::Value::from_u64(times[0])},
                 {"endMs", json::Value::from_u64(times[1])}});
  }
  // The rest of the words, with their case kept, name the track. The action reuses the lowercased
  // command.
  if (command == "hide" || command == "show") {
    auto track = joined(words, 1);
    if (track.empty()) return std::unexpected(Error::failed("name the track"));
    return edit({{"action", command}, {"track", std::move(track)}});
  }
  if (command == "move") {
    // "move" is only read here when the word bubble appears somewhere, in any case. Any other
    // move, such as "move the camera left", needs a model.
    if (!instruction_mentions_bubble(instruction)) return std::unexpected(needs_model());
    std::vector<double> numbers;
    for (auto w : words)
      if (auto n = decimal(w)) numbers.push_back(*n);
    // The first two words that read as decimals become x and y, and extra numbers are ignored.
    // Range checks are left to the bubble edit.
    if (numbers.size() < 2) return std::unexpected(Error::failed("move bubble needs an x and a y from 0 to 1"));
    // Not-finite values travel as null, which the bubble edit refuses.
    return edit({{"action", "bubble"}, {"x", json::Value::from_f64(numbers[0])}, {"y", json::Value::from_f64(numbers[1])}});
  }
  if (command == "split") {
    // Searching from the last word backward means the last time given wins: "split 1000 at 2000
    // now" splits at 2000.
    for (auto it = words.rbegin(); it != words.rend(); ++it)
      if (auto t = instruction_time(*it)) return edit({{"action", "split"}, {"atMs", json::Value::from_u64(*t)}});
    return std::unexpected(Error::failed("split needs a time in milliseconds"));
  }
  // Only the second word is the clip id, so "trash clip-2 please" ignores "please".
  if (command == "trash") {
    if (words.size() < 2) return std::unexpected(Error::failed("name the clip"));
    return edit({{"action", "trash"}, {"clipId", std::string(words[1])}});
  }
  if (command == "add") {
    if (words.size() < 2) return std::unexpected(Error::failed("add needs a kind and a label"));
    // "add captions", in any case, is its own action and needs no label.
    if (text::eq_ignore_ascii_case(words[1], "captions")) return edit({{"action", "captions"}});
    std::string kind(words[1]);
    std::string label = words.size() > 2 ? std::string(words[2]) : std::string();
    if (kind.empty() || label.empty()) return std::unexpected(Error::failed("add needs a kind and a label"));
    // Words after the label form the source path, joined with single spaces. If there are none the
    // source is empty, and the add action refuses that later.
    return edit({{"action", "add"}, {"kind", std::move(kind)}, {"label", std::move(label)}, {"source", joined(words, 3)}});
  }
  return std::unexpected(needs_model());
}

}  // namespace corv::project
