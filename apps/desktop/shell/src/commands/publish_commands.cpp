// Publishing a take on YouTube or X, and the stored publishing credentials.
#include "corv/desktop/http_client.hpp"
#include "corv/desktop/media_probe.hpp"
#include "corv/desktop/publish_credentials.hpp"
#include "corv/desktop/publish_take.hpp"
#include "corv/desktop/take_exports.hpp"
#include "corv/shell/app_session.hpp"
#include "corv/shell/arg_records.hpp"
#include "families.hpp"

namespace corv::shell {
namespace {

using desktop::StoredCredentials;

// The credentials file lives under the data folder, not the library folder, so moving the library
// leaves it in place.
std::filesystem::path credentials_file(const AppSession& s) {
  return desktop::publish_credentials_path(s.paths.data_folder);
}

// Publishing measures the take with the media probe and renders the clips as
// an export does, with the take's own click zooms.
desktop::TakeExport take_export() {
  return desktop::TakeExport{
      .probe_duration = [](const std::filesystem::path& take) -> std::expected<std::uint64_t, std::string> {
        // An empty probe result becomes an error string rather than a zero length.
        auto ms = desktop::probe_media_duration(take);
        if (!ms) return std::unexpected(std::string("the take's length is unknown"));
        return *ms;
      },
      .render = [](const std::filesystem::path& take, const std::vector<project::TimelineClip>& clips,
                   const std::filesystem::path& output) { return desktop::render_take_edit(take, clips, output); },
  };
}

// Copies each clip's id, start and end in order; an empty list gives an empty timeline.
std::vector<project::TimelineClip> timeline_clips(const std::vector<ClipArg>& clips) {
  std::vector<project::TimelineClip> out;
  out.reserve(clips.size());
  for (const auto& c : clips) out.push_back({c.id, c.start_ms, c.end_ms});
  return out;
}

}  // namespace

// Each command's descriptors follow its lambda's parameter order: State{} supplies the AppSession
// and each Arg reads the named key of the invocation.
void register_publish_commands(Dispatcher& d) {
  d.sync(
      "publish_take",
      [](AppSession& s, const std::string& path, const std::string& destination, const std::vector<ClipArg>& clips) {
        // The HTTP send function and the session's service addresses are passed in together with
        // the export callbacks, so publish_take itself picks no transport or endpoints.
        return desktop::publish_take({.send = desktop::http::send, .addresses = s.services}, take_export(),
                                     s.paths.data_folder, path, destination, timeline_clips(clips));
      },
      State{}, Arg<std::string>{"path"}, Arg<std::string>{"destination"}, Arg<std::vector<ClipArg>>{"clips"});
  // The status is read from the data folder, while saving and clearing are given the credentials
  // file path itself.
  d.sync(
      "publish_credential_status", [](AppSession& s) { return desktop::publish_credential_status(s.paths.data_folder); },
      State{});
  d.sync(
      "save_publish_credentials",
      [](AppSession& s, const StoredCredentials& typed) {
        return desktop::save_stored_credentials(credentials_file(s), typed);
      },
      State{}, Arg<StoredCredentials>{"credentials"});
  d.sync(
      "clear_publish_credential",
      [](AppSession& s, const std::string& field) { return desktop::clear_stored_credential(credentials_file(s), field); },
      State{}, Arg<std::string>{"field"});
}

}  // namespace corv::shell
