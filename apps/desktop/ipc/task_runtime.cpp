#include "corv/ipc/task_runtime.hpp"

#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "corv/base/command_thread.hpp"

namespace corv::shell {
namespace {

// A thread pool that starts its threads when the first work arrives: a
// one-shot `corvanta invoke` of a serial command starts the command thread
// and nothing else. Once joined it takes no more work, as a joined
// asio::thread_pool runs none.
class LazyPool {
 public:
  using Executor = asio::thread_pool::executor_type;

  LazyPool(std::size_t threads, std::move_only_function<void()> first_job)
      : threads_(threads), first_job_(std::move(first_job)) {}

  // The pool's executor, its threads started; none once the pool was joined.
  [[nodiscard]] std::optional<Executor> executor() {
    std::lock_guard lock(mutex_);
    if (joined_) return std::nullopt;
    if (!pool_) {
      pool_.emplace(threads_);
      if (first_job_) asio::post(*pool_, std::move(first_job_));
    }
    return pool_->get_executor();
  }

  void post(std::move_only_function<void()> job) {
    if (auto ex = executor()) asio::post(*ex, std::move(job));
  }

  // Waits for the work queued so far and for what it queues in turn. The pool
  // stays until the run time goes, so an executor handed out earlier stays valid.
  void join() {
    asio::thread_pool* pool = nullptr;
    {
      std::lock_guard lock(mutex_);
      joined_ = true;
      if (pool_) pool = &*pool_;
    }
    if (pool) pool->join();
  }

 private:
  std::mutex mutex_;
  const std::size_t threads_;
  std::move_only_function<void()> first_job_;
  std::optional<asio::thread_pool> pool_;
  bool joined_ = false;
};

}  // namespace

struct TaskRuntime::Pools {
  Pools(std::size_t tasks, std::size_t blocking)
      // One thread, so the synchronous commands keep the page's order. Its
      // first job marks it, so the HTTP client and the process runner know it.
      : command_thread(1, [] { command_thread::mark_serial(); }),
        task_pool(tasks, {}),
        blocking_pool(blocking, {}) {}
  LazyPool command_thread;
  LazyPool task_pool;
  LazyPool blocking_pool;
  std::mutex queues_mutex;
  std::map<std::string, asio::strand<LazyPool::Executor>, std::less<>> queues;
};

TaskRuntime::TaskRuntime(std::size_t task_threads, std::size_t blocking_threads)
    : pools_(std::make_unique<Pools>(task_threads, blocking_threads)) {}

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
  pools_->command_thread.post(within_token(std::move(body)));
}

void TaskRuntime::spawn(std::move_only_function<void()> task) {
  pools_->task_pool.post(within_token(std::move(task)));
}

void TaskRuntime::spawn_blocking(std::move_only_function<void()> job) {
  pools_->blocking_pool.post(within_token(std::move(job)));
}

void TaskRuntime::cancel() { stop_.request_stop(); }

void TaskRuntime::spawn_queued(const std::string& queue, std::move_only_function<void()> job) {
  std::unique_lock lock(pools_->queues_mutex);
  auto it = pools_->queues.find(queue);
  if (it == pools_->queues.end()) {
    auto pool = pools_->blocking_pool.executor();
    if (!pool) return;
    it = pools_->queues.emplace(queue, asio::make_strand(*pool)).first;
  }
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
