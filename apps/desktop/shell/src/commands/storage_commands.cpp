// Library-folder and cloud storage commands.
#include "corv/shell/app_session.hpp"
#include "families.hpp"

namespace corv::shell {

void register_storage_commands(Dispatcher& d) {
  d.sync(
      "choose_storage_folder",
      [](AppSession&) -> std::expected<void, std::string> {
        // Every call fails with this sentence, so the interface has to collect the storage folder
        // as a typed path.
        return std::unexpected("Type the folder path. This system has no folder picker.");
      },
      State{});
}

}  // namespace corv::shell
