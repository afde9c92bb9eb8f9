#pragma once
// A program that the end-to-end tests run beside the studio on this machine
// (the S3 peer, an X server). It starts with its standard output on a pipe;
// its first line says it is ready (the port, the display number). It is
// ended, with its process group, when the test ends.
//
// The process runner of the studio waits for its children or leaves them on
// their own; a server that must be read from and stopped again needs this.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <expected>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace corv::testing {

class LocalPeer {
 public:
  // Starts `argv` and waits for its first line.
  [[nodiscard]] static std::expected<LocalPeer, std::string> start(const std::vector<std::string>& argv, bool quiet = false,
                                                     std::chrono::seconds wait = std::chrono::seconds(30)) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(std::string("no pipe"));
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (quiet) ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    LocalPeer peer;
    int rc = ::posix_spawnp(&peer.pid_, args[0], &actions, &attr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      peer.pid_ = -1;
      return std::unexpected("could not start " + argv[0]);
    }
    auto deadline = std::chrono::steady_clock::now() + wait;
    std::string line;
    while (line.find('\n') == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{out[0], POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[256];
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    auto end = line.find('\n');
    if (end == std::string::npos) return std::unexpected(argv[0] + " did not say it was ready: " + line);
    peer.first_line_ = line.substr(0, end);
    return peer;
  }

  LocalPeer(LocalPeer&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), first_line_(std::move(other.first_line_)) {}
  LocalPeer& operator=(LocalPeer&&) = delete;
  ~LocalPeer() { stop(); }

  const std::string& first_line() const { return first_line_; }

 private:
  LocalPeer() = default;

  void stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    for (int i = 0; i < 250; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ::kill(-pid_, SIGKILL);  // anything it left behind
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string first_line_;
};

}  // namespace corv::testing
