#pragma once
// Opening a recorded take for review: measure it, bring its timeline sidecar
// into a fresh state (keeping the user's clips, clicks and everything else
// not worked out anew), transcribe a short take on the spot, and note the
// edit in progress as a recovery offer.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/timeline.hpp"
#include "corv/project/transcription.hpp"

namespace corv::desktop {

// Takes longer than this are not transcribed on review.
inline constexpr std::uint64_t kReviewTranscribeLimitMs = 120'000;

struct TakeReview {
  std::uint64_t duration_ms = 0;
  std::uint64_t trim_start_ms = 0;
  std::uint64_t trim_end_ms = 0;
  std::vector<project::TimelineClip> clips;
  project::TranscriptStatus transcript;

  friend bool operator==(const TakeReview&, const TakeReview&) = default;
};

constexpr auto describe(std::type_identity<TakeReview>) {
  using namespace corv::json;
  return record<TakeReview>("TakeReview", required("duration_ms", &TakeReview::duration_ms),
                            required("trim_start_ms", &TakeReview::trim_start_ms),
                            required("trim_end_ms", &TakeReview::trim_end_ms), required("clips", &TakeReview::clips),
                            required("transcript", &TakeReview::transcript));
}

// `library_folder` holds the catalog that gets the recovery offer; a take
// without a transcript is transcribed with the transcribers of `setup`;
// `ffmpeg` measures a take its own boxes and ffprobe cannot.
[[nodiscard]] std::expected<TakeReview, std::string> review_take(const std::filesystem::path& library_folder,
                                                                 const std::string& path,
                                                                 const project::TranscriberSetup& setup,
                                                                 const std::string& ffmpeg);

}  // namespace corv::desktop
