#pragma once
// The task run time: the one command thread that runs synchronous command
// bodies in the order they were delivered, a few threads that take
// asynchronous command tasks off the delivering thread, and a larger
// blocking-task pool for the long work (transcription, probes, thumbnails,
// the update feed, ...). None of them is the window's main loop. Every body
// runs with the run time's cancel token as its thread's token, so quitting
// can stop a render or an upload midway (`cancel`, then `join`). Each of the
// three starts its threads when its first work arrives.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "corv/base/cancel.hpp"

namespace corv::shell {

class TaskRuntime {
 public:
  TaskRuntime(std::size_t task_threads, std::size_t blocking_threads);
  TaskRuntime();
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Queues `body` behind every synchronous command delivered before it.
  void run_command(std::move_only_function<void()> body);
  // For a caller that would only wait for an answer (`corvanta invoke`, a
  // line of `corvanta repl`): calls `start` (which delivers the call), then
  // runs the synchronous commands on the calling thread, marked as the
  // command thread, until `stop_lending` is called (from any thread, even
  // before), so a one-shot command starts no thread at all. Once the command
  // thread has started, this only waits.
  void lend_thread_to_commands(std::move_only_function<void()> start);
  void stop_lending();
  void spawn(std::move_only_function<void()> task);
  void spawn_blocking(std::move_only_function<void()> job);
  // Asks every body running or queued to stop: their children are killed
  // and their transfers aborted (see corv/base/cancel.hpp).
  void cancel();
  [[nodiscard]] CancelToken cancel_token() const { return stop_.get_token(); }
  // A job of the blocking pool that starts after every earlier job of the
  // same queue has ended.
  void spawn_queued(const std::string& queue, std::move_only_function<void()> job);
  // Waits for every task and job started so far, then stops the threads;
  // work that arrives afterwards does not run.
  void join();

 private:
  struct Pools;
  [[nodiscard]] std::move_only_function<void()> within_token(std::move_only_function<void()> body) const;

  CancelSource stop_;
  std::unique_ptr<Pools> pools_;
};

}  // namespace corv::shell
