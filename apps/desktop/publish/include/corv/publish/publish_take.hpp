#pragma once
// Publishing one take directly: on YouTube as a private video, or on X as a
// public post. Missing credentials are not an error but a "blocked" outcome
// that names what to set; otherwise the chosen clips are rendered into an
// MP4 beside the take and that file is uploaded.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/publish/publish_services.hpp"
#include "corv/project/timeline.hpp"

namespace corv::desktop {

struct PublishOutcome {
  std::string destination;  // "youtube" or "x"
  std::string state;        // "posted" or "blocked"
  std::string detail;       // the sentence for the user

  bool operator==(const PublishOutcome&) const = default;
};
constexpr auto describe(std::type_identity<PublishOutcome>) {
  using namespace corv::json;
  using O = PublishOutcome;
  return record<O>("PublishOutcome", field("destination", &O::destination), field("state", &O::state),
                   field("detail", &O::detail));
}

// What publishing needs of the media side of the studio: the length of a
// take (a failure counts as unknown), and the render of clips of a take into
// one video file.
struct TakeExport {
  std::function<std::expected<std::uint64_t, std::string>(const std::filesystem::path& take)> probe_duration;
  std::function<std::expected<void, std::string>(const std::filesystem::path& take,
                                                 const std::vector<project::TimelineClip>& clips,
                                                 const std::filesystem::path& output)>
      render;
};

// The studio's own media side: the media probe's length (`ffmpeg` measuring
// what else cannot) and the take's edit rendered with its recorded clicks.
[[nodiscard]] TakeExport studio_take_export(const std::string& ffmpeg);

PublishOutcome blocked_publish_outcome(std::string_view destination, std::string_view label,
                                       const std::vector<std::string>& missing);

// The take's file stem followed by "-export.mp4", in the take's folder.
std::filesystem::path publish_export_path(const std::filesystem::path& take);

// The `publish_take` command. An empty clip list publishes the whole take.
// The export stays beside the take whether the upload succeeds or not.
[[nodiscard]] std::expected<PublishOutcome, std::string> publish_take(const PublishServices& services,
                                                                      const TakeExport& media,
                                                                      const std::filesystem::path& data_folder,
                                                                      std::string_view path,
                                                                      std::string_view destination,
                                                                      std::vector<project::TimelineClip> clips);

}  // namespace corv::desktop
