/*
 * Publishes one take to YouTube or X in a fixed order: check the destination, load the credential
 * file, block with a list of missing variables, check the take on disk, settle its clips, render
 * the export beside the take, then upload it. A failure at any step returns its error and stops
 * before the next. So nothing is rendered when credentials are missing, and nothing is sent when
 * rendering fails. Missing credentials are not an error but a "blocked" outcome that says nothing
 * was posted.
 */
#include "corv/publish/publish_take.hpp"

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "corv/base/text.hpp"
#include "corv/media/media_probe.hpp"
#include "corv/publish/publish_credentials.hpp"
#include "corv/export/take_exports.hpp"
#include "corv/publish/x_upload.hpp"
#include "corv/publish/youtube_upload.hpp"
#include "corv/project/clip_rules.hpp"
#include "corv/project/take_sidecars.hpp"

namespace corv::desktop {
namespace {

// Each destination's variables, in the order its upload call takes the values below; values[0]
// comes from the first name in the list.
constexpr std::array<std::string_view, 3> kYouTubeNames{"CORVANTA_YOUTUBE_CLIENT_ID", "CORVANTA_YOUTUBE_CLIENT_SECRET",
                                                        "CORVANTA_YOUTUBE_REFRESH_TOKEN"};
constexpr std::array<std::string_view, 4> kXNames{"CORVANTA_X_API_KEY", "CORVANTA_X_API_SECRET",
                                                  "CORVANTA_X_ACCESS_TOKEN", "CORVANTA_X_ACCESS_TOKEN_SECRET"};

// The file name without its last extension; "take" when there is none to
// speak of or it is not text.
std::string export_stem(const std::filesystem::path& take) {
  if (!take.has_filename()) return "take";
  // stem() drops only the last extension: "a.b.mp4" gives "a.b", and ".hidden" stays ".hidden".
  std::string stem = take.stem().native();
  if (stem.empty() || !text::is_valid_utf8(stem)) return "take";
  return stem;
}

}  // namespace

PublishOutcome blocked_publish_outcome(std::string_view destination, std::string_view label,
                                       const std::vector<std::string>& missing) {
  return PublishOutcome{
      std::string(destination), "blocked",
      fmt::format("Direct {} upload is blocked. Set {} on this computer. Nothing was posted.", label, fmt::join(missing, ", "))};
}

TakeExport studio_take_export(const std::string& ffmpeg) {
  return TakeExport{
      .probe_duration = [ffmpeg](const std::filesystem::path& take) -> std::expected<std::uint64_t, std::string> {
        if (auto ms = probe_media_duration(take, ffmpeg)) return *ms;
        return std::unexpected(std::string("could not read this take's duration"));
      },
      .render = [ffmpeg](const std::filesystem::path& take, const std::vector<project::TimelineClip>& clips,
                         const std::filesystem::path& output) { return render_take_edit(take, clips, output, ffmpeg); },
  };
}

std::filesystem::path publish_export_path(const std::filesystem::path& take) {
  return take.parent_path() / (export_stem(take) + "-export.mp4");
}

std::expected<PublishOutcome, std::string> publish_take(const PublishServices& services, const TakeExport& media,
                                                        const std::filesystem::path& data_folder,
                                                        std::string_view path, std::string_view destination,
                                                        std::vector<project::TimelineClip> clips) {
  // Trimmed and lowercased, so " YouTube\t" picks YouTube, while "you tube" is refused.
  const std::string chosen = text::ascii_lowercase(text::trim(destination));
  const bool youtube = chosen == "youtube";
  if (!youtube && chosen != "x") return std::unexpected(std::string("choose YouTube or X"));
  const std::span<const std::string_view> names =
      youtube ? std::span<const std::string_view>(kYouTubeNames) : std::span<const std::string_view>(kXNames);

  auto stored = CORV_TRY(load_stored_credentials(publish_credentials_path(data_folder)));
  auto missing = missing_credential_names(names, services.environment, stored);
  if (!missing.empty()) return blocked_publish_outcome(chosen, youtube ? "YouTube" : "X", missing);

  const std::filesystem::path take(path);
  CORV_TRY(project::check_take_on_disk(take));
  // An unreadable length counts as 0. The default whole-take clip is then 1 ms long, since max(0,
  // 1) is 1.
  auto duration = media.probe_duration(take).value_or(0);
  if (clips.empty()) clips.push_back(project::whole_take_clip(std::max<std::uint64_t>(duration, 1)));
  CORV_TRY(project::validate_clips(clips, duration));

  const auto output = publish_export_path(take);
  CORV_TRY(media.render(take, clips, output));
  std::string title = export_stem(take);
  // The title is the stem with hyphens turned into spaces: "my-first-take" becomes "my first
  // take".
  std::replace(title.begin(), title.end(), '-', ' ');

  std::vector<std::string> values;
  // This is the same lookup the missing check used, environment first, so each name normally has a
  // value here.
  for (auto name : names) {
    auto value = credential_from_env(name, services.environment, stored);
    if (!value) return std::unexpected(fmt::format("{} is not set", name));
    values.push_back(std::move(*value));
  }
  auto detail = CORV_TRY(youtube ? upload_to_youtube(services, values[0], values[1], values[2], output, title)
                                 : post_video_to_x(services, XCredentials{values[0], values[1], values[2], values[3]},
                                                   output, title));
  return PublishOutcome{chosen, "posted", std::move(detail)};
}

}  // namespace corv::desktop
