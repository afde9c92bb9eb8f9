// Takes and stills shown in the file browser or put on the clipboard.
#include "corv/desktop/take_files.hpp"
#include "families.hpp"

namespace corv::shell {

void register_file_commands(Dispatcher& d) {
  d.sync("reveal_take", [](const std::string& path) { return desktop::reveal_take(path); }, Arg<std::string>{"path"});
  d.sync("copy_take_file", [](const std::string& path) { return desktop::copy_take_file(path); },
         Arg<std::string>{"path"});
  d.sync("reveal_recording_folder", [] { return desktop::reveal_recording_folder(); });
  d.sync("reveal_still", [](const std::string& path) { return desktop::reveal_still(path); }, Arg<std::string>{"path"});
  d.sync("copy_still_image", [](const std::string& path) { return desktop::copy_still_image(path); },
         Arg<std::string>{"path"});
}

}  // namespace corv::shell
