#pragma once
// The source the live preview shows: its label and pixel size as the page
// and outside controllers see them. The front end asks twice a second, so
// the last answer is kept and listing is repeated only for a new question.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "corv/capture/backend.hpp"

namespace corv::desktop {

struct PreviewSourceChoice {
  std::optional<std::string> label;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::uint32_t> display_id;

  bool operator==(const PreviewSourceChoice&) const = default;
};

class PreviewSourceCache {
 public:
  // The choice for a scene and the chosen display or window; `refresh` asks
  // the back end again even for the last question. A failed listing gives a
  // choice with nothing in it.
  PreviewSourceChoice choose(capture::CaptureBackend& backend, std::string_view scene,
                             std::optional<std::uint32_t> display, std::optional<std::uint32_t> window, bool refresh);

 private:
  struct Question {
    std::string scene;
    std::optional<std::uint32_t> display;
    std::optional<std::uint32_t> window;
    bool operator==(const Question&) const = default;
  };
  std::mutex mutex_;
  std::optional<Question> question_;
  PreviewSourceChoice answer_;
};

// For the kind "camera", a choice labelled with the trimmed name ("Camera"
// when it is blank or absent) and nothing else; any other kind keeps `given`.
PreviewSourceChoice camera_source_label(std::string_view kind, const PreviewSourceChoice& given,
                                        const std::optional<std::string>& name);

}  // namespace corv::desktop
