#pragma once
// Stopping long jobs (renders, uploads, probes) when the studio quits. The
// task run time holds one source for every job it runs; each job's thread
// carries that source's token while the job runs, and the process runner and
// the HTTP client check it: a child is killed, a transfer aborted, and the
// job's own clean-up (temporary outputs removed as they go out of scope)
// runs as for any other failure.

#include <stop_token>
#include <string_view>

namespace corv {

using CancelToken = std::stop_token;
using CancelSource = std::stop_source;

// What a stopped job answers.
inline constexpr std::string_view kJobCancelled = "the job was stopped because the studio is quitting";

// The token of the job this thread runs; a token that never stops outside one.
[[nodiscard]] CancelToken current_cancel_token();

// `explicit_token` when it can stop, else the thread's own.
[[nodiscard]] CancelToken effective_cancel_token(const CancelToken& explicit_token);

// Makes `token` the thread's token for as long as it lives.
class CancelScope {
 public:
  explicit CancelScope(CancelToken token);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  CancelToken previous_;
};

}  // namespace corv
