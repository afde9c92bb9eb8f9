#pragma once
// The asynchronous task run time: a few threads that take command tasks off
// the delivering thread, and a larger blocking-task pool for the long work
// (transcription, probes, thumbnails, the update feed, ...).

#include <cstddef>
#include <functional>
#include <memory>

namespace corv::shell {

class TaskRuntime {
 public:
  TaskRuntime(std::size_t task_threads, std::size_t blocking_threads);
  TaskRuntime();
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::move_only_function<void()> task);
  void spawn_blocking(std::move_only_function<void()> job);
  // Waits for every task and job started so far, then stops the threads.
  void join();

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace corv::shell
