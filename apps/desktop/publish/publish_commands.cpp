// Publishing a take on YouTube or X, and the stored publishing credentials.
#include "corv/net/http_client.hpp"
#include "corv/publish/publish_credentials.hpp"
#include "corv/publish/publish_take.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/arg_records.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {
namespace {

using desktop::StoredCredentials;

std::filesystem::path credentials_file(const AppSession& s) {
  return desktop::publish_credentials_path(s.paths.data_folder);
}

// Turns the page's clip arguments into the timeline clips that `publish_take` renders, keeping
// their order; an empty list stays empty, which `publish_take` reads as the whole take.
std::vector<project::TimelineClip> timeline_clips(const std::vector<ClipArg>& clips) {
  std::vector<project::TimelineClip> out;
  out.reserve(clips.size());
  for (const auto& c : clips) out.push_back({c.id, c.start_ms, c.end_ms});
  return out;
}

}  // namespace

void register_publish_commands(CommandTable& d) {
  // Publishing renders the take before it uploads, so it runs on the
  // blocking-task pool like the exports.
  d.async(
      "publish_take",
      [](AppSession& s, const std::string& path, const std::string& destination, const std::vector<ClipArg>& clips) {
        // A new HTTP sender is built for each call from the session's CA file; `now` and `sleep`
        // are left at their defaults, so X's processing wait uses the real clock.
        return desktop::publish_take({.send = desktop::http::sender({.ca_file = s.tools.ca_file}),
                                      .addresses = s.services,
                                      .environment = s.tools.environment},
                                     desktop::studio_take_export(s.tools.ffmpeg),
                                     s.paths.data_folder, path, destination, timeline_clips(clips));
      },
      State{}, Arg<std::string>{"path"}, Arg<std::string>{"destination"}, Arg<std::vector<ClipArg>>{"clips"})
      .cancellable();
  // Only stored values decide the status; environment variables are never consulted here.
  d.sync(
      "publish_credential_status", [](AppSession& s) { return desktop::publish_credential_status(s.paths.data_folder); },
      State{});
  d.sync(
      "save_publish_credentials",
      [](AppSession& s, const StoredCredentials& typed) {
        // Blank typed values keep what is stored, and the answer is readiness only, never the
        // values themselves.
        return desktop::save_stored_credentials(credentials_file(s), typed);
      },
      State{}, Arg<StoredCredentials>{"credentials"});
  // The field name is trimmed and must match exactly, either one value or a whole destination.
  d.sync(
      "clear_publish_credential",
      [](AppSession& s, const std::string& field) { return desktop::clear_stored_credential(credentials_file(s), field); },
      State{}, Arg<std::string>{"field"});
}

}  // namespace corv::shell
