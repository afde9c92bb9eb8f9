#pragma once
// The transcript of a take, and the state that says why there is none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/base/text.hpp"

namespace corv::project {

struct TranscriptCue {
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string text;

  friend bool operator==(const TranscriptCue&, const TranscriptCue&) = default;
};

constexpr auto describe(std::type_identity<TranscriptCue>) {
  using namespace corv::json;
  return record<TranscriptCue>("TranscriptCue", required("start_ms", &TranscriptCue::start_ms),
                               required("end_ms", &TranscriptCue::end_ms), required("text", &TranscriptCue::text));
}

struct TranscriptStatus {
  std::string state;   // "ready", "unavailable" or "deferred"
  std::string reason;  // why there is no transcript; empty when ready
  std::vector<TranscriptCue> cues;

  friend bool operator==(const TranscriptStatus&, const TranscriptStatus&) = default;
};

constexpr auto describe(std::type_identity<TranscriptStatus>) {
  using namespace corv::json;
  return record<TranscriptStatus>("TranscriptStatus", required("state", &TranscriptStatus::state),
                                  required("reason", &TranscriptStatus::reason),
                                  required("cues", &TranscriptStatus::cues));
}

// The status of a take that no transcriber has worked on.
[[nodiscard]] inline TranscriptStatus no_local_transcriber() {
  return {"unavailable", "no local transcriber is installed", {}};
}

// The status of a take whose transcriber ran but gave no aligned words: it
// names the program (trimmed); without a program name it is the status of
// no transcriber at all.
[[nodiscard]] inline TranscriptStatus transcriber_gave_no_words(std::optional<std::string_view> program) {
  if (!program || text::is_blank(*program)) return no_local_transcriber();
  return {"unavailable", std::string(text::trim(*program)) + " is installed but did not return aligned words", {}};
}

}  // namespace corv::project
