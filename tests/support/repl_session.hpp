#pragma once
// One `corvanta repl` process held open across several calls, for state that
// lives only inside a running program (the media server, preview flags). Each
// call writes one line and reads the answer line; event lines in between are
// kept aside. The process is ended when the session ends.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <expected>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace corv::testing {

class ReplSession {
 public:
  // Starts `program repl` with these variables added to this process's own,
  // and those named in `unset` left out.
  static std::expected<ReplSession, std::string> start(const std::string& program,
                                                       const std::vector<std::pair<std::string, std::string>>& env,
                                                       const std::vector<std::string>& unset = {}) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return std::unexpected(std::string("no pipe"));
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return std::unexpected(std::string("no pipe"));
    }
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string var(*e);
      bool replaced = false;
      for (const auto& [key, value] : env) replaced = replaced || var.starts_with(key + "=");
      for (const auto& key : unset) replaced = replaced || var.starts_with(key + "=");
      if (!replaced) vars.push_back(std::move(var));
    }
    for (const auto& [key, value] : env) vars.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string arg0 = program;
    std::string arg1 = "repl";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    ReplSession session;
    int rc = ::posix_spawn(&session.pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    session.in_ = in[1];
    session.out_ = out[0];
    if (rc != 0) {
      session.pid_ = -1;
      return std::unexpected("could not start " + program);
    }
    return session;
  }

  ReplSession(ReplSession&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)),
        in_(std::exchange(other.in_, -1)),
        out_(std::exchange(other.out_, -1)),
        pending_(std::move(other.pending_)),
        events_(std::move(other.events_)) {}
  ReplSession& operator=(ReplSession&&) = delete;
  ~ReplSession() { stop(); }

  // Sends "name args" and answers the answer line ({"ok":...}), or an
  // empty text when none came within the time.
  std::string call(std::string_view name, std::string_view args = "{}",
                   std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    std::string line = std::string(name) + " " + std::string(args) + "\n";
    std::string_view rest = line;
    while (!rest.empty()) {
      ssize_t n = ::write(in_, rest.data(), rest.size());
      if (n <= 0) return {};
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
      auto end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string answer = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (answer.starts_with("{\"event\"")) {
          events_.push_back(std::move(answer));
          continue;
        }
        return answer;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
      char buf[4096];
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return {};
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }

  const std::vector<std::string>& events() const { return events_; }
  pid_t pid() const { return pid_; }

 private:
  ReplSession() = default;

  void stop() {
    if (in_ >= 0) ::close(in_);  // the end of its input ends the repl
    in_ = -1;
    if (pid_ > 0) {
      for (int i = 0; i < 250; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        ::usleep(20'000);
      }
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
      }
    }
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
  std::vector<std::string> events_;
};

}  // namespace corv::testing
