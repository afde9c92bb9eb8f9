#include "corv/ipc/task_runtime.hpp"

#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "corv/base/command_thread.hpp"

namespace corv::shell {

struct TaskRuntime::Pools {
  Pools(std::size_t tasks, std::size_t blocking) : command_thread(1), task_pool(tasks), blocking_pool(blocking) {}
  // One thread, so the synchronous commands keep the page's order.
  asio::thread_pool command_thread;
  asio::thread_pool task_pool;
  asio::thread_pool blocking_pool;
  std::mutex queues_mutex;
  std::map<std::string, asio::strand<asio::thread_pool::executor_type>, std::less<>> queues;
};

TaskRuntime::TaskRuntime(std::size_t task_threads, std::size_t blocking_threads)
    : pools_(std::make_unique<Pools>(task_threads, blocking_threads)) {
  // The first job of the one command thread marks it, so the HTTP client and
  // the process runner know it.
  asio::post(pools_->command_thread, [] { command_thread::mark_serial(); });
}

TaskRuntime::TaskRuntime()
    : TaskRuntime(2, std::max<std::size_t>(4, 2 * std::max(1u, std::thread::hardware_concurrency()))) {}

TaskRuntime::~TaskRuntime() { join(); }

std::move_only_function<void()> TaskRuntime::within_token(std::move_only_function<void()> body) const {
  return [token = stop_.get_token(), body = std::move(body)]() mutable {
    CancelScope scope(token);
    body();
  };
}

void TaskRuntime::run_command(std::move_only_function<void()> body) {
  asio::post(pools_->command_thread, within_token(std::move(body)));
}

void TaskRuntime::spawn(std::move_only_function<void()> task) {
  asio::post(pools_->task_pool, within_token(std::move(task)));
}

void TaskRuntime::spawn_blocking(std::move_only_function<void()> job) {
  asio::post(pools_->blocking_pool, within_token(std::move(job)));
}

void TaskRuntime::cancel() { stop_.request_stop(); }

void TaskRuntime::spawn_queued(const std::string& queue, std::move_only_function<void()> job) {
  std::unique_lock lock(pools_->queues_mutex);
  auto it = pools_->queues.find(queue);
  if (it == pools_->queues.end())
    it = pools_->queues.emplace(queue, asio::make_strand(pools_->blocking_pool.get_executor())).first;
  auto strand = it->second;
  lock.unlock();
  asio::post(strand, within_token(std::move(job)));
}

void TaskRuntime::join() {
  // Commands start tasks and tasks start jobs, so they finish in that order.
  pools_->command_thread.join();
  pools_->task_pool.join();
  pools_->blocking_pool.join();
}

}  // namespace corv::shell
