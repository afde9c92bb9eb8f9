#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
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

// The count before a test starts any: one thread is started and joined first,
// so a helper that a sanitizer starts beside the first thread is counted too.
std::size_t threads_before() {
  std::thread([] {}).join();
  return threads_now();
}

TEST(TaskRuntimeTest, StartsOnlyThePoolsThatGetWork) {
  const auto before = threads_before();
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

// Where a command ran: on which thread, and whether that thread was marked.
struct Ran {
  std::thread::id thread;
  bool serial = false;
};

TEST(TaskRuntimeTest, ALentThreadRunsTheCommandsUntilTheAnswerThenTheCommandThreadTakesOver) {
  const auto before = threads_before();
  const auto caller = std::this_thread::get_id();
  TaskRuntime tasks(1, 1);
  std::mutex mutex;
  std::vector<Ran> ran;
  auto note = [&] {
    std::lock_guard lock(mutex);
    ran.push_back({std::this_thread::get_id(), command_thread::is_serial()});
  };
  tasks.lend_thread_to_commands([&] {
    tasks.run_command([&] {
      note();
      // A command queued by a command runs on the lent thread too, after it.
      tasks.run_command([&] {
        note();
        EXPECT_LE(threads_now(), before) << "a thread started while one was lent";
        // Answered: what comes next is left to the command thread.
        tasks.run_command(note);
        tasks.stop_lending();
      });
    });
  });
  EXPECT_FALSE(command_thread::is_serial()) << "the lent thread stays marked";
  tasks.join();
  ASSERT_EQ(ran.size(), 3U);
  EXPECT_EQ(ran[0].thread, caller);
  EXPECT_EQ(ran[1].thread, caller);
  EXPECT_NE(ran[2].thread, caller);
  for (const auto& r : ran) EXPECT_TRUE(r.serial);
}

TEST(TaskRuntimeTest, LendingOnlyWaitsOnceTheCommandThreadRuns) {
  const auto caller = std::this_thread::get_id();
  TaskRuntime tasks(1, 1);
  std::promise<void> first;
  tasks.run_command([&first] { first.set_value(); });
  first.get_future().get();
  std::thread::id where;
  tasks.lend_thread_to_commands([&] {
    tasks.run_command([&] {
      where = std::this_thread::get_id();
      tasks.stop_lending();
    });
  });
  EXPECT_NE(where, caller);

  // An answer given before the lending began ends it at once.
  TaskRuntime idle(1, 1);
  idle.lend_thread_to_commands([&idle] { idle.stop_lending(); });
  tasks.join();
}

}  // namespace
}  // namespace corv::shell
