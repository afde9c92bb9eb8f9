// The update commands: the feed check, the stored status with the build
// stamp, and the update preferences.
#include <optional>
#include <string>

#include "corv/updates/update_check.hpp"
#include "corv/settings/update_prefs.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/build_stamp.hpp"
#include "corv/updates/updater_service.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {
namespace {

desktop::UpdateStatus with_build_info(desktop::UpdateStatus status) {
  status.commit = kBuildCommit;
  status.build_date = kBuildDate;
  return status;
}

// Every failure of the feed is a status; so is a check that could not run.
desktop::UpdateStatus update_feed(AppSession& session, AppHandle& app) {
  const auto& endpoints = update_settings().endpoints;
  try {
    return with_build_info(desktop::check_update_feed(session.paths.home, app.version(), endpoints,
                                                             {.ca_file = session.tools.ca_file}));
  } catch (...) {
    return with_build_info(desktop::failed_check_status(app.version(), endpoints));
  }
}

std::optional<desktop::UpdateStatus> update_status(AppSession& session, AppHandle& app) {
  auto status = desktop::update_status(session.paths.home, app.version());
  if (!status) return std::nullopt;
  return with_build_info(std::move(*status));
}

// The two switches always; the other two keep their stored values when absent.
std::expected<desktop::UpdatePrefs, std::string> set_update_prefs(AppSession& session, bool auto_check,
                                                                  bool auto_download,
                                                                  std::optional<bool> auto_install,
                                                                  std::optional<std::string> dismissed_version) {
  return desktop::change_update_prefs(session.paths.home, {auto_check, auto_download, auto_install,
                                                           std::move(dismissed_version)});
}

}  // namespace

void register_update_commands(CommandTable& d) {
  d.async("update_feed", update_feed, State{}, App{});
  d.sync("update_status", update_status, State{}, App{});
  d.sync("update_prefs", [](AppSession& s) { return desktop::load_update_prefs(s.paths.home); }, State{});
  d.sync("set_update_prefs", set_update_prefs, State{}, Arg<bool>{"autoCheck"}, Arg<bool>{"autoDownload"},
         OptArg<bool>{"autoInstall"}, OptArg<std::string>{"dismissedVersion"});
}

}  // namespace corv::shell
