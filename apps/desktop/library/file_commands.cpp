// Takes and stills shown in the file browser or put on the clipboard.
#include "corv/library/take_files.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {

namespace {

// These only look at the folder, so a chosen one that is gone makes nothing
// anew; they say so in their own words ("That recording folder is not on
// disk.").
std::expected<std::filesystem::path, std::string> folder_to_show(AppSession& s) { return s.library.folder(); }

}  // namespace

void register_file_commands(CommandTable& d) {
  d.sync(
      "reveal_take",
      [](const std::string& path, AppSession& s) -> std::expected<void, std::string> {
        return desktop::reveal_take(CORV_TRY(folder_to_show(s)), path);
      },
      Arg<std::string>{"path"}, State{});
  // The clipboard is handed to xclip, a child program.
  d.async(
      "copy_take_file",
      [](const std::string& path, AppSession& s) -> std::expected<void, std::string> {
        return desktop::copy_take_file(CORV_TRY(folder_to_show(s)), path);
      },
      Arg<std::string>{"path"}, State{});
  d.sync(
      "reveal_recording_folder",
      [](AppSession& s) -> std::expected<void, std::string> {
        return desktop::reveal_recording_folder(CORV_TRY(folder_to_show(s)));
      },
      State{});
  d.sync(
      "reveal_still", [](const std::string& path, AppSession& s) { return desktop::reveal_still(s.paths.home, path); },
      Arg<std::string>{"path"}, State{});
  d.async(
      "copy_still_image",
      [](const std::string& path, AppSession& s) { return desktop::copy_still_image(s.paths.home, path); },
      Arg<std::string>{"path"}, State{});
}

}  // namespace corv::shell
