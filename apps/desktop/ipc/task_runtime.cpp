#include "corv/ipc/task_runtime.hpp"

#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "corv/base/command_thread.hpp"

namespace corv::shell {
namespace {

// A thread pool that starts its threads when the first work arrives, so a
// process that runs only serial commands starts no task or blocking threads.
// Once joined it takes no more work, as a joined asio::thread_pool runs none.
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

// The synchronous commands, one at a time in the order they arrive: on the
// command thread, or on a caller's thread lent while it waits for an answer
// as long as the command thread has not started (after that it alone runs
// them, or two could run at once).
class CommandQueue {
 public:
  void post(std::move_only_function<void()> job) {
    std::unique_lock lock(mutex_);
    if (lending_) {
      waiting_.push_back(std::move(job));
      wake_.notify_all();
      return;
    }
    thread_started_ = true;
    lock.unlock();
    thread_.post(std::move(job));
  }

  void lend(std::move_only_function<void()>& start) {
    std::unique_lock lock(mutex_);
    lending_ = !thread_started_;
    lock.unlock();
    start();
    lock.lock();
    while (!lend_ended_) {
      if (lending_ && !waiting_.empty()) {
        auto job = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        run_marked(job);
        lock.lock();
        continue;
      }
      wake_.wait(lock);
    }
    lend_ended_ = false;
    if (!lending_) return;
    lending_ = false;
    // What arrived after the answer goes to the command thread, still in order.
    if (!waiting_.empty()) thread_started_ = true;
    for (auto& job : waiting_) thread_.post(std::move(job));
    waiting_.clear();
  }

  void end_lending() {
    std::lock_guard lock(mutex_);
    lend_ended_ = true;
    wake_.notify_all();
  }

  void join() {
    {
      std::lock_guard lock(mutex_);
      thread_started_ = true;  // nothing is lent any more
    }
    thread_.join();
  }

 private:
  static void run_marked(std::move_only_function<void()>& job) {
    struct Unmark {
      ~Unmark() { command_thread::mark_serial(false); }
    } unmark;
    command_thread::mark_serial();
    job();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool lending_ = false;
  bool lend_ended_ = false;
  bool thread_started_ = false;
  std::deque<std::move_only_function<void()>> waiting_;
  // One thread, so the commands keep the page's order. Its first job marks
  // it, so the HTTP client and the process runner know it.
  LazyPool thread_{1, [] { command_thread::mark_serial(); }};
};

}  // namespace

struct TaskRuntime::Pools {
  Pools(std::size_t tasks, std::size_t blocking) : task_pool(tasks, {}), blocking_pool(blocking, {}) {}
  CommandQueue commands;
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
  pools_->commands.post(within_token(std::move(body)));
}

void TaskRuntime::spawn(std::move_only_function<void()> task) {
  pools_->task_pool.post(within_token(std::move(task)));
}

void TaskRuntime::spawn_blocking(std::move_only_function<void()> job) {
  pools_->blocking_pool.post(within_token(std::move(job)));
}

void TaskRuntime::cancel() { stop_.request_stop(); }

void TaskRuntime::lend_thread_to_commands(std::move_only_function<void()> start) {
  pools_->commands.lend(start);
}

void TaskRuntime::stop_lending() { pools_->commands.end_lending(); }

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
  pools_->commands.join();
  pools_->task_pool.join();
  pools_->blocking_pool.join();
}

}  // namespace corv::shell
