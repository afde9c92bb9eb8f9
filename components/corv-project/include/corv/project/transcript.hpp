#pragma once
// The transcript of a take, and the state that says why there is none.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"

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

}  // namespace corv::project

// Compiled once, in transcript.cpp.
CORV_JSON_EXTERN(corv::project::TranscriptCue);
CORV_JSON_EXTERN(corv::project::TranscriptStatus);
