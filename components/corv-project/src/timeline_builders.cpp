/*
 * Builds the first timeline of a take. Both builders start from whole_take_timeline, which trims
 * nothing and keeps the whole take as one clip with the default layout. quick_timeline adds a
 * single video track and keeps the transcript it is given. session_timeline takes the caller's
 * tracks and the no-local-transcriber status, and adds an opener, a lower third and an end card
 * whose times are clamped to the take length.
 */
#include "corv/project/timeline_builders.hpp"

#include <algorithm>
#include <utility>

#include "corv/base/text.hpp"
#include "corv/project/brand_kit.hpp"
#include "corv/project/clip_rules.hpp"

namespace corv::project {
namespace {

// What both builders share: the whole take as one kept clip.
Timeline whole_take_timeline(std::uint64_t take_ms, TranscriptStatus transcript) {
  Timeline t;
  t.duration_ms = take_ms;
  t.transcript = std::move(transcript);
  t.trim_start_ms = 0;
  t.trim_end_ms = take_ms;
  t.clips = {whole_take_clip(take_ms)};
  t.layout = default_layout_name();
  return t;
}

std::string opener_title(std::string_view purpose) {
  // When there is no newline, find returns npos and substr keeps the whole text, so a one-line
  // purpose is its own first line.
  std::string_view first_line = purpose.substr(0, purpose.find('\n'));
  std::string_view title = text::trim(first_line);
  // An empty or blank first line falls back to a fixed title.
  return title.empty() ? std::string("Corvanta") : std::string(title);
}

// Plain substring matches after ASCII-only lowercasing, over the whole purpose, later lines
// included: "screensaver" matches, and an accented letter never folds to match "demo".
bool prefers_screen(std::string_view purpose) {
  std::string lower = text::ascii_lowercase(purpose);
  return lower.find("screen") != std::string::npos || lower.find("demo") != std::string::npos;
}

}  // namespace

Timeline quick_timeline(std::string media_path, std::uint64_t take_ms, TranscriptStatus transcript) {
  Timeline t = whole_take_timeline(take_ms, std::move(transcript));
  t.tracks = {TimelineTrack{"quick", "Quick", "video", std::move(media_path)}};
  return t;
}

Timeline session_timeline(std::string_view purpose, std::vector<TimelineTrack> tracks,
                          const std::vector<Person>& people, std::uint64_t take_ms) {
  // Each length is clamped to the take: a 3000 ms take gives an opener and an end card of 3000 ms
  // each.
  const std::uint64_t opener_ms = std::min<std::uint64_t>(take_ms, 4000);
  const std::uint64_t end_card_ms = std::min<std::uint64_t>(take_ms, 5000);

  std::map<std::string, std::string> opener{{"title", opener_title(purpose)}};
  if (prefers_screen(purpose)) opener.emplace("prefer_screen", "true");

  std::map<std::string, std::string> lower_third{{"speaker_name", "Host"}, {"speaker_role", "Presenter"}};
  // Only the first person counts; their name and role are copied even when empty.
  if (!people.empty()) lower_third = {{"speaker_name", people.front().name}, {"speaker_role", people.front().role}};

  // The end card always speaks for the product, whatever kit the project carries.
  const BrandKit kit = default_brand_kit();

  Timeline t = whole_take_timeline(take_ms, no_local_transcriber());
  t.tracks = std::move(tracks);
  // The lower third starts where the opener ends and runs at most 6000 ms into what is left;
  // take_ms - opener_ms cannot underflow because opener_ms <= take_ms. The end card always ends at
  // the take's end, so a short take makes it overlap: at 8000 ms it covers 3000..8000, over both
  // other graphics.
  t.graphics = {
      TimelineGraphic{"opener", "opener", 0, opener_ms, std::move(opener)},
      TimelineGraphic{"lower_third", "lower_third", opener_ms, std::min<std::uint64_t>(take_ms - opener_ms, 6000),
                      std::move(lower_third)},
      TimelineGraphic{"end_card", "end_card", take_ms - end_card_ms, end_card_ms,
                      {{"cta", kit.end_cta}, {"headline", kit.end_headline}}},
  };
  return t;
}

}  // namespace corv::project
