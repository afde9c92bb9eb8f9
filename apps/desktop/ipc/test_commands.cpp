// Commands that exist only when the end-to-end tests ask for them
// (CORVANTA_TEST_COMMANDS=1): they let a test hold the command thread.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "corv/ipc/families.hpp"

namespace corv::shell {

bool test_commands_enabled() {
  const char* value = std::getenv("CORVANTA_TEST_COMMANDS");
  return value != nullptr && std::string_view(value) == "1";
}

void register_test_commands(CommandTable& d) {
  // Sleeps on the command thread (at most 10 seconds) and answers how long.
  d.sync("test_hold_command_thread", [](std::uint32_t ms) {
    ms = std::min<std::uint32_t>(ms, 10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return ms;
  }, Arg<std::uint32_t>{"ms"});
}

}  // namespace corv::shell
