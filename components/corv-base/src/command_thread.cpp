/*
 * Marks, per thread, whether it is the serial command thread; on that thread only,
 * refuse_long_work logs and returns a refusal sentence, and elsewhere returns nullopt.
 */
#include "corv/base/command_thread.hpp"

#include "corv/base/log.hpp"

namespace corv::command_thread {
namespace {

thread_local bool serial = false;

}  // namespace

void mark_serial(bool on) { serial = on; }

bool is_serial() { return serial; }

std::optional<std::string> refuse_long_work(std::string_view what) {
  if (!serial) return std::nullopt;
  // The log line adds `what`; the returned sentence does not.
  std::string sentence = "internal: network or child program on the serial command thread";
  log::target("corvanta_desktop_shell")->error("{}: {}", sentence, what);
  return sentence;
}

}  // namespace corv::command_thread
