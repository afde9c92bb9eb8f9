/*
 * Runs shell work on two asio thread pools. spawn posts to the task pool and spawn_blocking to the
 * blocking pool, and each call returns at once. Pools keeps asio out of the header, and join,
 * which the destructor also calls, waits for both pools in turn.
 */
#include "corv/shell/task_runtime.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <algorithm>
#include <thread>

namespace corv::shell {

struct TaskRuntime::Pools {
  Pools(std::size_t tasks, std::size_t blocking) : task_pool(tasks), blocking_pool(blocking) {}
  asio::thread_pool task_pool;
  asio::thread_pool blocking_pool;
};

TaskRuntime::TaskRuntime(std::size_t task_threads, std::size_t blocking_threads)
    : pools_(std::make_unique<Pools>(task_threads, blocking_threads)) {}

// hardware_concurrency may report 0, hence the 1. With 8 cores there are 16 blocking threads; with
// 1 core the floor gives 4.
TaskRuntime::TaskRuntime()
    : TaskRuntime(2, std::max<std::size_t>(4, 2 * std::max(1u, std::thread::hardware_concurrency()))) {}

TaskRuntime::~TaskRuntime() { join(); }

// The task runs later on a pool thread, so anything it captures by reference must outlive it.
void TaskRuntime::spawn(std::move_only_function<void()> task) { asio::post(pools_->task_pool, std::move(task)); }

void TaskRuntime::spawn_blocking(std::move_only_function<void()> job) {
  asio::post(pools_->blocking_pool, std::move(job));
}

void TaskRuntime::join() {
  // Tasks start jobs, so the task threads finish first.
  pools_->task_pool.join();
  pools_->blocking_pool.join();
}

}  // namespace corv::shell
