#pragma once
// The task run time: the one command thread that runs synchronous command
// bodies in the order they were delivered, a few threads that take
// asynchronous command tasks off the delivering thread, and a larger
// blocking-task pool for the long work (transcription, probes, thumbnails,
// the update feed, ...). None of them is the window's main loop.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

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
  void spawn(std::move_only_function<void()> task);
  void spawn_blocking(std::move_only_function<void()> job);
  // A job of the blocking pool that starts after every earlier job of the
  // same queue has ended.
  void spawn_queued(const std::string& queue, std::move_only_function<void()> job);
  // Waits for every task and job started so far, then stops the threads.
  void join();

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace corv::shell
