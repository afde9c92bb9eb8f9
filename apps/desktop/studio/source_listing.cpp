/*
 * Turns the capture back end's source listings into page rows, orders them by the user's pins,
 * resolves a typed reference to a display or window, and picks the source a capture should use.
 * `list_sources` fetches the listing, reorders it with `order_sources_by_pins`, and adds aliases
 * and pin flags through `capture_source_row`; it may also rename the automatic label after a
 * custom display name. `resolve_source_reference` tries, in order, a bare number, `display-id N`,
 * an exact display label and `display N`. If none of these match, it reports ambiguous windows or
 * the names closest by edit distance. `pick_capture_source` prefers an explicit window, then a
 * display, then the automatic display, then the first display.
 */
#include "corv/studio/source_listing.hpp"

#include <algorithm>
#include <charconv>
#include <numeric>

#include <fmt/format.h>

#include "corv/base/json/lists.hpp"
#include "corv/base/text.hpp"
#include "corv/studio/frame_grabs.hpp"
#include "corv/studio/source_names.hpp"

namespace corv::desktop {
namespace {

using capture::BackendListing;
using capture::BackendSource;

// Separator that may follow the `display N` prefix in a display label.
constexpr std::string_view kMiddleDot = "\u00b7";

// A decimal number that fits 32 unsigned bits, one leading "+" allowed.
std::optional<std::uint32_t> decimal_u32(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // Only ASCII digits pass, so `-42`, a fraction or inner spaces give `nullopt`; callers trim
  // beforehand.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // `from_chars` reports out of range for `4294967296`, so anything over 32 bits gives `nullopt`
  // rather than a wrapped value.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Reads only the first word of `rest` as `split_whitespace` splits it; later words are ignored,
// and no words gives `nullopt`.
std::optional<std::uint32_t> first_word_number(std::string_view rest) {
  auto words = text::split_whitespace(rest);
  if (words.empty()) return std::nullopt;
  return decimal_u32(words.front());
}

// Kinds compare ignoring ASCII case, so `Display` counts as a display here.
bool is_display(const NamedSource& s) { return text::eq_ignore_ascii_case(s.kind, "display"); }
bool is_window(const NamedSource& s) { return text::eq_ignore_ascii_case(s.kind, "window"); }

// The text as Unicode scalar values; a stray byte counts as one.
std::vector<char32_t> scalars(std::string_view s) {
  std::vector<char32_t> out;
  while (!s.empty()) {
    // Forcing `n` to at least 1 makes the loop always advance, even on a byte `take_chars` does
    // not accept.
    std::size_t n = text::take_chars(s, 1).size();
    if (n == 0) n = 1;
    char32_t c = 0;
    // Packs the character's bytes into one value, first byte highest: the bytes 0xC3 0xA9 give
    // 0xC3A9.
    for (std::size_t i = 0; i < n; ++i) c = (c << 8) | static_cast<unsigned char>(s[i]);
    out.push_back(c);  // a distinct value per character is all the distance needs
    s.remove_prefix(n);
  }
  return out;
}

// Levenshtein distance over characters, with insert, delete and substitute each costing 1,
// computed in one rolling row. `row[j]` holds the distance from the first `i` characters of `a` to
// the first `j` of `b`, and `diagonal` keeps the previous row's `row[j-1]`. For example, `desk`
// against `disk` gives 1, and an empty `a` gives the length of `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  auto x = scalars(a);
  auto y = scalars(b);
  std::vector<std::size_t> row(y.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// Windows are named with their id, e.g. `Notes (11)`, because several windows can share a label.
std::string window_name(const NamedSource& s) { return fmt::format("{} ({})", text::trim(s.label), s.id); }

// Ranks every source with a non-blank label by lowercase edit distance to the reference and names
// up to three of them. `stable_sort` keeps list order among equal scores. Window names include the
// id suffix, so the suffix counts toward their distance. With no candidates, only the first
// sentence is returned.
std::string closest_sources(std::string_view reference, const std::vector<NamedSource>& sources) {
  struct Candidate {
    std::size_t score;
    std::size_t position;
    std::string name;
  };
  std::vector<Candidate> candidates;
  std::string folded = text::ascii_lowercase(reference);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const auto& s = sources[i];
    if (text::is_blank(s.label)) continue;
    std::string name = is_window(s) ? window_name(s) : std::string(text::trim(s.label));
    candidates.push_back({edit_distance(folded, text::ascii_lowercase(name)), i, std::move(name)});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  std::vector<std::string> named;
  for (std::size_t i = 0; i < candidates.size() && i < 3; ++i) named.push_back(candidates[i].name);
  if (named.empty()) return fmt::format("no source named {}", text::quoted_input(reference));
  return fmt::format("no source named {}. Closest: {}", text::quoted_input(reference), fmt::join(named, ", "));
}

std::optional<SourceChoice> choice_of(const BackendSource& s, std::string label) {
  // Width and height are copied only when both are nonzero, so windows listed at 0×0 carry no
  // size. `display_id` is set only for displays, and this function never returns `nullopt`.
  SourceChoice choice{std::move(label), std::nullopt, std::nullopt, std::nullopt};
  if (s.width != 0 && s.height != 0) {
    choice.width = s.width;
    choice.height = s.height;
  }
  if (!s.is_window) choice.display_id = s.id;
  return choice;
}

// First source of the wanted kind with that id, or `nullptr` when none is listed.
const BackendSource* find_source(const BackendListing& listing, bool window, std::uint32_t id) {
  for (const auto& s : listing.sources)
    if (s.is_window == window && s.id == id) return &s;
  return nullptr;
}

// Used when the automatic display is not in the list: the backend's automatic label alone, with no
// size and no display id.
std::optional<SourceChoice> auto_label_alone(const BackendListing& listing) {
  if (!listing.auto_label) return std::nullopt;
  return SourceChoice{*listing.auto_label, std::nullopt, std::nullopt, std::nullopt};
}

}  // namespace

std::string_view source_kind_text(const BackendSource& source) { return source.is_window ? "window" : "display"; }

bool is_window_source(const BackendSource& source) { return source.is_window; }

// `include_private` is passed inverted to the backend. Backend errors come back as the formatted
// text, e.g. `unsupported: no listing here`.
std::expected<SourceListing, std::string> list_sources(capture::CaptureBackend& backend,
                                                       const std::filesystem::path& home, bool include_private) {
  auto listed = backend.list_sources(!include_private);
  if (!listed) return std::unexpected(capture::format_capture_error(listed.error()));
  auto sources = std::move(listed->sources);
  order_sources_by_pins(sources, load_source_pins(home));

  SourceListing answer{{}, std::move(listed->auto_label), listed->auto_display_id};
  // Display id 0 never renames the automatic choice. Otherwise a custom name for that display
  // replaces the whole label with `Auto ·` followed by the name.
  if (answer.auto_display_id && *answer.auto_display_id != 0)
    if (auto name = custom_display_name(home, *answer.auto_display_id)) answer.auto_label = "Auto \u00b7 " + *name;
  for (const auto& s : sources) answer.sources.push_back(capture_source_row(s, home));
  return answer;
}

// Reorders within each kind separately. It collects the slots that hold that kind, stable-sorts a
// copy of those sources by pin position, and writes them back into the same slots. Displays and
// windows therefore keep their interleaving: `{d1, w7, d2, w9}` with pins `{window:9, display:2}`
// becomes `{d2, w9, d1, w7}`.
void order_sources_by_pins(std::vector<BackendSource>& sources, const std::vector<std::string>& pins) {
  for (bool window : {false, true}) {
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < sources.size(); ++i)
      if (sources[i].is_window == window) places.push_back(i);
    std::vector<BackendSource> kind;
    for (auto i : places) kind.push_back(sources[i]);
    std::stable_sort(kind.begin(), kind.end(), [&](const BackendSource& a, const BackendSource& b) {
      return pin_position(pins, source_kind_text(a), a.id) < pin_position(pins, source_kind_text(b), b.id);
    });
    for (std::size_t k = 0; k < places.size(); ++k) sources[places[k]] = std::move(kind[k]);
  }
}

// The alias comes from the window-name or display-name store depending on the kind. The pin flag
// is looked up by the same kind text and id.
CaptureSource capture_source_row(const BackendSource& source, const std::filesystem::path& home) {
  auto kind = source_kind_text(source);
  return CaptureSource{
      .id = source.id,
      .label = source.name,
      .kind = std::string(kind),
      .width = source.width,
      .height = source.height,
      .alias = source.is_window ? custom_window_name(home, source.id) : custom_display_name(home, source.id),
      .pinned = is_source_pinned(home, kind, source.id),
  };
}

// Failures come back as the backend's formatted error. Otherwise the pixels and their dimensions
// are encoded into thumbnail data.
std::expected<std::string, std::string> window_thumbnail(capture::CaptureBackend& backend) {
  auto picture = backend.window_thumbnail();
  if (!picture) return std::unexpected(capture::format_capture_error(picture.error()));
  return encode_thumbnail_data(picture->pixels, picture->width, picture->height);
}

std::expected<ResolvedSource, std::string> resolve_source_reference(std::string_view reference,
                                                                    const std::vector<NamedSource>& sources) {
  std::string_view trimmed = text::trim(reference);
  if (trimmed.empty()) return std::unexpected("name a display or a window id");
  // A bare number is taken as a window id without checking the list, so `42` resolves even when no
  // window 42 exists.
  if (auto id = decimal_u32(trimmed)) return ResolvedSource{ResolvedSource::Kind::window, *id};

  std::string key = text::ascii_lowercase(trimmed);
  // `display-id ` is 11 characters long. If the word after it is not a number, the reference falls
  // through to label matching; if it is, that display must be listed or the call fails.
  if (key.starts_with("display-id "))
    if (auto n = first_word_number(std::string_view(key).substr(11))) {
      for (const auto& s : sources)
        if (is_display(s) && s.id == *n) return ResolvedSource{ResolvedSource::Kind::display, *n};
      return std::unexpected(fmt::format("no display id {}", *n));
    }

  // The lowercased label is compared untrimmed against the trimmed key, so a label `Desk ` never
  // matches `desk`.
  for (const auto& s : sources)
    if (is_display(s) && text::ascii_lowercase(s.label) == key) return ResolvedSource{ResolvedSource::Kind::display, s.id};

  if (key.starts_with("display "))
    if (auto n = first_word_number(std::string_view(key).substr(8))) {
      // A label counts only if `display N` is followed by its end, a space or the middle dot. This
      // way `display 1` does not match `Display 10`.
      std::string prefix = fmt::format("display {}", *n);
      std::vector<const NamedSource*> displays;
      for (const auto& s : sources) {
        if (!is_display(s)) continue;
        displays.push_back(&s);
        std::string label = text::ascii_lowercase(s.label);
        if (!label.starts_with(prefix)) continue;
        std::string_view after = std::string_view(label).substr(prefix.size());
        if (after.empty() || after.starts_with(' ') || after.starts_with(kMiddleDot))
          return ResolvedSource{ResolvedSource::Kind::display, s.id};
      }
      // Otherwise N is taken 1-based over the displays in list order, so `display 2` picks the
      // second display; 0 or a number past the end falls through.
      if (*n >= 1 && *n <= displays.size()) return ResolvedSource{ResolvedSource::Kind::display, displays[*n - 1]->id};
    }

  // Windows match by trimmed label ignoring case. Two or more matches is reported as ambiguous,
  // and a single match still falls through, since windows are chosen by number.
  std::vector<std::string> matches;
  for (const auto& s : sources)
    if (is_window(s) && text::eq_ignore_ascii_case(text::trim(s.label), trimmed)) matches.push_back(window_name(s));
  if (matches.size() >= 2)
    return std::unexpected(fmt::format("several windows match {}. Closest: {}", text::quoted_input(trimmed), fmt::join(matches, ", ")));
  return std::unexpected(closest_sources(trimmed, sources));
}

std::string match_saved_source(const std::optional<std::pair<std::string, std::uint32_t>>& saved,
                               const std::vector<std::pair<std::string, std::uint32_t>>& listed) {
  // The saved kind must be exactly `window` or `display`, lowercase, while listed kinds compare
  // ignoring case. The answer is `kind:id` in the saved spelling, or `display:any` when nothing
  // matches.
  if (!saved || (saved->first != "window" && saved->first != "display")) return "display:any";
  for (const auto& [kind, id] : listed)
    if (text::eq_ignore_ascii_case(kind, saved->first) && id == saved->second)
      return fmt::format("{}:{}", saved->first, id);
  return "display:any";
}

std::optional<SourceChoice> pick_capture_source(const BackendListing& listing, std::optional<std::uint32_t> display,
                                                std::optional<std::uint32_t> window) {
  // A window id of 0 counts as not given. A wanted window that is not listed gives `nullopt` even
  // when a display is also given.
  if (window && *window != 0) {
    const auto* s = find_source(listing, true, *window);
    return s ? choice_of(*s, s->name) : std::nullopt;
  }
  if (display && *display != 0) {
    const auto* s = find_source(listing, false, *display);
    return s ? choice_of(*s, s->name) : std::nullopt;
  }
  // The automatic choice takes the backend's automatic label when there is one, and the source's
  // own name otherwise.
  auto automatic = [&](const BackendSource& s) { return choice_of(s, listing.auto_label.value_or(s.name)); };
  if (listing.auto_display_id) {
    const auto* s = find_source(listing, false, *listing.auto_display_id);
    // If the automatic display is not listed, the automatic label stands alone; with no label,
    // that is `nullopt`.
    return s ? automatic(*s) : auto_label_alone(listing);
  }
  // Without an automatic display id, the first listed display is used; with no display at all, the
  // automatic label alone.
  for (const auto& s : listing.sources)
    if (!s.is_window) return automatic(s);
  return auto_label_alone(listing);
}

// True only when `on` is set, the id is nonzero and the id is in `ids`.
bool device_id_listed(bool on, std::uint32_t id, const std::vector<std::uint32_t>& ids) {
  return on && id != 0 && std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A missing or blank value gives the fallback; any other value is returned trimmed.
std::string trimmed_or_default(std::string_view fallback, const std::optional<std::string>& given) {
  if (given && !text::is_blank(*given)) return std::string(text::trim(*given));
  return std::string(fallback);
}

std::optional<capture::NormRect> read_rect_fields(const json::Value& object) {
  // Needs an object carrying all four of `x`, `y`, `width` and `height`, each accepted by
  // `json::low_u32`. Any missing or rejected field gives `nullopt` for the whole rectangle.
  if (!object.as_object()) return std::nullopt;
  std::uint32_t values[4] = {};
  const char* keys[4] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    const json::Value* v = object.get(keys[i]);
    auto low = v ? json::low_u32(*v) : std::nullopt;
    if (!low) return std::nullopt;
    values[i] = *low;
  }
  return capture::NormRect{values[0], values[1], values[2], values[3]};
}

// One `kind:id` pair per source, in list order, in the shape `match_saved_source` takes.
std::vector<std::pair<std::string, std::uint32_t>> source_kind_ids(const std::vector<BackendSource>& sources) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (const auto& s : sources) out.emplace_back(source_kind_text(s), s.id);
  return out;
}

// Window ids are kept even when 0.
std::vector<std::uint32_t> window_source_ids(const std::vector<BackendSource>& sources) {
  std::vector<std::uint32_t> out;
  for (const auto& s : sources)
    if (s.is_window) out.push_back(s.id);
  return out;
}

// Display ids of 0 are dropped, unlike window ids.
std::vector<std::uint32_t> display_ids_in_list(const std::vector<BackendSource>& sources) {
  std::vector<std::uint32_t> out;
  for (const auto& s : sources)
    if (!s.is_window && s.id != 0) out.push_back(s.id);
  return out;
}

// Here the kind need only contain `window`, unlike `is_window`, which needs equality. Source
// labels are trimmed, but `label` itself is compared as given.
std::vector<NamedSource> window_sources_labelled(const std::vector<NamedSource>& sources, std::string_view label) {
  std::vector<NamedSource> out;
  for (const auto& s : sources)
    if (s.kind.find("window") != std::string::npos && text::eq_ignore_ascii_case(text::trim(s.label), label))
      out.push_back(s);
  return out;
}

// Kept when the kind contains `display` anywhere, compared case-sensitively.
std::vector<NamedSource> display_sources(const std::vector<NamedSource>& sources) {
  std::vector<NamedSource> out;
  for (const auto& s : sources)
    if (s.kind.find("display") != std::string::npos) out.push_back(s);
  return out;
}

}  // namespace corv::desktop

CORV_JSON_INSTANTIATE(corv::desktop::CaptureSource);
CORV_JSON_INSTANTIATE(corv::desktop::SourceListing);
