// Studio preset commands: save the live studio as a preset, apply one, and
// rename or delete one.
#include "corv/studio/studio_preset_bridge.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {

void register_preset_commands(CommandTable& d) {
  d.sync("save_studio_preset", save_studio_preset, State{}, OptArg<std::string>{"name"}, OptArg<std::string>{"id"});
  d.sync("apply_studio_preset", apply_studio_preset, State{}, Arg<std::string>{"id"});
  d.sync("rename_studio_preset", rename_studio_preset, State{}, Arg<std::string>{"id"}, Arg<std::string>{"name"});
  d.sync("delete_studio_preset", delete_studio_preset, State{}, Arg<std::string>{"id"});
}

}  // namespace corv::shell
