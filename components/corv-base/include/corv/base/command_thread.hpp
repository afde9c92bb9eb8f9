#pragma once
// The window shell runs the page's quick commands one after another on one
// thread. A network request or a child program there would hold every later
// command behind it, so the HTTP client and the process runner ask here first
// and refuse on that thread. The mark is one thread-local flag: asking costs
// next to nothing.

#include <optional>
#include <string>
#include <string_view>

namespace corv::command_thread {

// Marks (or unmarks) the calling thread as the serial command thread.
void mark_serial(bool on = true);

[[nodiscard]] bool is_serial();

// On the serial command thread: the refusal "internal: network or child
// program on the serial command thread", logged with `what` (the program or
// the address); elsewhere none.
[[nodiscard]] std::optional<std::string> refuse_long_work(std::string_view what);

}  // namespace corv::command_thread
