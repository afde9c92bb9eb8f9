#pragma once
// A program started without waiting for it, for the tests that act while it
// runs (kill it in the middle of its work, say), and what /proc tells of its
// children.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "corv/base/fs.hpp"

extern char** environ;

namespace corv::testing {

// A process as /proc shows it: its parent, its state letter and its
// arguments joined by blanks.
struct ProcessView {
  int pid = 0;
  int parent = 0;
  char state = 0;
  std::string command{};
};

// /proc read without streams: a process that ends while it is read makes
// the read fail, which a stream would throw for.
inline std::optional<ProcessView> view_process(int pid) {
  auto line = read_file(fmt::format("/proc/{}/stat", pid));
  if (!line) return std::nullopt;
  // "pid (name) state ppid ...": the name may hold blanks, so read after the last ')'.
  auto close = line->rfind(')');
  ProcessView view{.pid = pid};
  if (close == std::string::npos || std::sscanf(line->c_str() + close + 1, " %c %d", &view.state, &view.parent) != 2)
    return std::nullopt;
  view.command = read_file(fmt::format("/proc/{}/cmdline", pid)).value_or("");
  std::ranges::replace(view.command, '\0', ' ');
  return view;
}

// The living children of `parent`.
inline std::vector<ProcessView> children_of(int parent) {
  std::vector<ProcessView> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const auto name = entry.path().filename().string();
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
    auto view = view_process(std::stoi(name));
    if (view && view->parent == parent && view->state != 'Z') found.push_back(std::move(*view));
  }
  return found;
}

// Whether the process is gone (or a zombie awaiting its reaper) before the
// deadline.
inline bool ends_within(int pid, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    auto view = view_process(pid);
    if (!view || view->state == 'Z') return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class RunningProgram {
 public:
  // Starts `argv` with this process's environment, `env` added or replacing.
  RunningProgram(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> entries;
    for (char** e = environ; e && *e; ++e) {
      std::string_view entry(*e);
      auto key = entry.substr(0, entry.find('='));
      if (std::ranges::none_of(env, [&](const auto& kv) { return kv.first == key; })) entries.emplace_back(entry);
    }
    for (const auto& [key, value] : env) entries.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = ::posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), envp.data());
    EXPECT_EQ(rc, 0) << argv[0];
    if (rc != 0) pid_ = 0;
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() { kill(); }

  [[nodiscard]] int pid() const { return pid_; }

  // Whether it has ended (and then it is reaped).
  bool ended() {
    if (pid_ == 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = 0;
    return true;
  }

  // Kills it outright, as kill -9 does, and reaps it.
  void kill() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

}  // namespace corv::testing
