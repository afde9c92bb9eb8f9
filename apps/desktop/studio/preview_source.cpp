/*
 * Remembers the last screen-source question (scene, display and window) with its answer, so a
 * repeated question needs no new back-end listing. It also labels camera sources.
 */
#include "corv/studio/preview_source.hpp"

#include "corv/base/text.hpp"
#include "corv/studio/source_listing.hpp"

namespace corv::desktop {

PreviewSourceChoice PreviewSourceCache::choose(capture::CaptureBackend& backend, std::string_view scene,
                                               std::optional<std::uint32_t> display,
                                               std::optional<std::uint32_t> window, bool refresh) {
  Question question{std::string(scene), display, window};
  {
    std::lock_guard lock(mutex_);
    // A refresh skips the remembered answer but still replaces it below.
    if (!refresh && question_ == question) return answer_;
  }
  // Listed outside the lock: xdpyinfo may take its time.
  PreviewSourceChoice answer;
  // A failed listing, or no source picked from it, gives an empty choice, which is remembered like
  // any other.
  if (auto listing = backend.list_sources(true))
    if (auto picked = pick_capture_source(*listing, display, window))
      answer = {picked->label, picked->width, picked->height, picked->display_id};
  // Two callers that both miss may both list; whichever stores last is the one remembered.
  std::lock_guard lock(mutex_);
  question_ = std::move(question);
  answer_ = answer;
  return answer;
}

PreviewSourceChoice camera_source_label(std::string_view kind, const PreviewSourceChoice& given,
                                        const std::optional<std::string>& name) {
  if (kind != "camera") return given;
  // A camera's label is its trimmed name, or "Camera" when the name is missing or blank.
  std::string label = name && !text::is_blank(*name) ? std::string(text::trim(*name)) : std::string("Camera");
  return PreviewSourceChoice{std::move(label), std::nullopt, std::nullopt, std::nullopt};
}

}  // namespace corv::desktop
