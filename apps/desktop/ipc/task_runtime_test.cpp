#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "corv/base/command_thread.hpp"
#include "corv/ipc/task_runtime.hpp"

namespace corv::shell {
namespace {

// The threads of this process. Threads of earlier tests may still be ending,
// so the count can only fall while a test looks.
std::size_t threads_now() {
  auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return static_cast<std::size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}

TEST(TaskRuntimeTest, StartsOnlyThePoolsThatGetWork) {
  const auto before = threads_now();
  TaskRuntime tasks(2, 8);
  EXPECT_LE(threads_now(), before);

  std::promise<bool> serial;
  tasks.run_command([&serial] { serial.set_value(command_thread::is_serial()); });
  EXPECT_TRUE(serial.get_future().get());
  EXPECT_LE(threads_now(), before + 1) << "a serial command started more than the command thread";

  std::promise<bool> pooled;
  tasks.spawn_blocking([&pooled] { pooled.set_value(command_thread::is_serial()); });
  EXPECT_FALSE(pooled.get_future().get());
  EXPECT_LE(threads_now(), before + 1 + 8);
  tasks.join();
}

TEST(TaskRuntimeTest, JoinWaitsForWhatCommandsStartAndRunsNothingAfter) {
  std::mutex mutex;
  std::vector<std::string> ran;
  auto note = [&](std::string what) {
    std::lock_guard lock(mutex);
    ran.push_back(std::move(what));
  };
  TaskRuntime tasks(1, 2);
  for (int i = 0; i < 3; ++i)
    tasks.run_command([&, i] {
      note("command " + std::to_string(i));
      if (i != 2) return;
      // The last command starts a task that queues two jobs on pools that
      // have not started yet.
      tasks.spawn([&] {
        tasks.spawn_queued("q", [&] { note("job 1"); });
        tasks.spawn_queued("q", [&] { note("job 2"); });
      });
    });
  tasks.join();
  EXPECT_EQ(ran, (std::vector<std::string>{"command 0", "command 1", "command 2", "job 1", "job 2"}));

  tasks.run_command([&] { note("late command"); });
  tasks.spawn([&] { note("late task"); });
  tasks.spawn_queued("other", [&] { note("late job"); });
  tasks.join();
  {
    // Pools that never started stay closed after the join too.
    TaskRuntime idle(1, 1);
    idle.join();
    idle.run_command([&] { note("late idle command"); });
    idle.spawn_blocking([&] { note("late idle job"); });
  }
  EXPECT_EQ(ran.size(), 5U);
}

}  // namespace
}  // namespace corv::shell
