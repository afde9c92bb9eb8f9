#include "corv/base/process.hpp"

#include "corv/base/command_thread.hpp"
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "corv/base/command_thread.hpp"
#include "corv/base/fs.hpp"
#include "corv/base/try.hpp"
#include "corv/base/unique_fd.hpp"

extern char** environ;

namespace corv::process {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t chunk_size = 64 * 1024;

using Fd = UniqueFd;

struct Pipe {
  Fd read;
  Fd write;
};

// Both ends close-on-exec, so a child started by another thread at the same
// moment never inherits them.
[[nodiscard]] std::expected<Pipe, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

bool set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

Error start_error(const Command& command, std::string_view cause) {
  return {ErrorKind::NotStarted, fmt::format("could not start {}: {}", command.program, cause)};
}

Error run_error(const Command& command, int code) {
  return Error::failed(fmt::format("could not run {}: {}", command.program, os_error_text(code)));
}

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// The C strings would silently end at a NUL byte and hand the child a
// shorter argument than the caller built.
bool holds_nul(const Command& command) {
  if (has_nul(command.program)) return true;
  if (std::ranges::any_of(command.args, has_nul)) return true;
  if (command.cwd && has_nul(command.cwd->native())) return true;
  return std::ranges::any_of(command.env, [](const auto& kv) { return has_nul(kv.first) || has_nul(kv.second); });
}

// Where the child's three standard streams come from, and how it is tied to
// this process.
struct ChildSetup {
  int in = -1;
  int out = -1;
  int err = -1;
  // A session of its own (no terminal signal meant for the studio reaches
  // it) rather than a process group of its own.
  bool own_session = false;
  // Killed when this process ends, however it ends: a render or a probe
  // left running by a killed studio would hold its files and the machine.
  bool dies_with_parent = false;
};

// What the child is to run, made before it starts: the child shares this
// process's memory until its exec and may not allocate.
struct ExecPlan {
  std::vector<std::string> env_storage;
  std::vector<char*> argv;
  std::vector<char*> envp;
  char** env = environ;
  // The files to try in turn: the program itself when its name holds a "/",
  // else the program in each folder of this process's PATH.
  std::vector<std::string> candidates;
  std::vector<const char*> candidate_texts;
  const char* cwd = nullptr;
};

void build_plan(const Command& command, ExecPlan& plan) {
  plan.argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const auto& a : command.args) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);
  if (command.cwd) plan.cwd = command.cwd->c_str();

  const std::string& name = command.program;
  if (name.find('/') != std::string::npos) {
    plan.candidates.push_back(name);
  } else if (!name.empty()) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/bin:/usr/bin";
    while (true) {
      auto colon = rest.find(':');
      auto folder = rest.substr(0, colon);
      // An empty entry is the working folder.
      plan.candidates.push_back(folder.empty() ? name : fmt::format("{}/{}", folder, name));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const auto& candidate : plan.candidates) plan.candidate_texts.push_back(candidate.c_str());

  if (command.env.empty()) return;
  auto overridden = [&](std::string_view entry) {
    std::string_view key = entry.substr(0, entry.find('='));
    return std::ranges::any_of(command.env, [&](const auto& kv) { return kv.first == key; });
  };
  for (char** e = environ; e && *e; ++e)
    if (!overridden(*e)) plan.envp.push_back(*e);
  plan.env_storage.reserve(command.env.size());
  for (const auto& [key, value] : command.env) {
    plan.env_storage.push_back(key + "=" + value);
    plan.envp.push_back(plan.env_storage.back().data());
  }
  plan.envp.push_back(nullptr);
  plan.env = plan.envp.data();
}

// All the child reads: plain pointers and numbers.
struct ChildArgs {
  char* const* argv = nullptr;
  char* const* env = nullptr;
  const char* const* candidates = nullptr;
  std::size_t candidate_count = 0;
  const char* cwd = nullptr;
  ChildSetup setup{};
  pid_t parent = 0;
  int report = -1;  // where a child that cannot reach its program writes why
};

// The child shares this process's memory until its exec (vfork), while the
// thread that started it waits: it makes raw system calls only, since a
// wrapper of the C library or of a sanitizer would change state this process
// shares, and is not instrumented by the sanitizers. (The thread sanitizer
// turns vfork into fork, so what the child has to say goes through a pipe.)
#define CORV_CHILD_CODE __attribute__((no_sanitize("address", "thread", "undefined")))

// The size of the kernel's signal set.
constexpr long kSignalSetSize = (NSIG - 1) / 8;

[[noreturn]] CORV_CHILD_CODE void child_ends(const ChildArgs& args, int error) {
  while (::syscall(SYS_write, args.report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::syscall(SYS_exit_group, 127);
  __builtin_unreachable();
}

[[noreturn]] CORV_CHILD_CODE void exec_child(const ChildArgs& args) {
  // Handlers of the studio are not the child's, nor is its ignored SIGPIPE.
  // The kernel's record of a handler starts with the handler on the
  // processors this program is built for; all zeros is SIG_DFL, no flags.
  for (int sig = 1; sig < NSIG; ++sig) {
    unsigned long action[8] = {};
    if (::syscall(SYS_rt_sigaction, sig, nullptr, action, kSignalSetSize) != 0) continue;
    auto handler = action[0];
    if (sig != SIGPIPE && (handler == reinterpret_cast<unsigned long>(SIG_DFL) ||
                           handler == reinterpret_cast<unsigned long>(SIG_IGN)))
      continue;
    unsigned long defaults[8] = {};
    ::syscall(SYS_rt_sigaction, sig, defaults, nullptr, kSignalSetSize);
  }
  if (args.setup.dies_with_parent) {
    if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) child_ends(args, errno);
    // A parent that died before the line above sends no signal.
    if (::syscall(SYS_getppid) != args.parent) child_ends(args, ESRCH);
  }
  if (args.setup.own_session ? ::syscall(SYS_setsid) < 0 : ::syscall(SYS_setpgid, 0, 0) != 0)
    child_ends(args, errno);

  // A source among 0 to 2 (this process started with one closed) first
  // moves out of the way of the three it fills.
  int sources[3] = {args.setup.in, args.setup.out, args.setup.err};
  for (int i = 0; i < 3; ++i) {
    if (sources[i] >= 3) continue;
    long moved = ::syscall(SYS_fcntl, sources[i], F_DUPFD_CLOEXEC, 3);
    if (moved < 0) child_ends(args, errno);
    sources[i] = static_cast<int>(moved);
  }
  for (int target = 0; target < 3; ++target)
    if (::syscall(SYS_dup3, sources[target], target, 0) < 0) child_ends(args, errno);
  if (args.cwd && ::syscall(SYS_chdir, args.cwd) != 0) child_ends(args, errno);

  // Descriptors a library opened without close-on-exec stay out of the
  // child; `report` closes at the exec too.
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    struct rlimit limit{};
    ::syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, nullptr, &limit);
    for (rlim_t fd = 3; fd < limit.rlim_cur && fd < (rlim_t{1} << 20); ++fd)
      ::syscall(SYS_fcntl, static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  }
  unsigned long none[8] = {};
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, none, nullptr, kSignalSetSize);

  // As execvp tries the folders of PATH: a file that is there but may not
  // run is remembered, one that is not there moves on, anything else ends
  // the search.
  int error = ENOENT;
  bool denied = false;
  for (std::size_t i = 0; i < args.candidate_count; ++i) {
    ::syscall(SYS_execve, args.candidates[i], args.argv, args.env);
    error = errno;
    if (error == EACCES) {
      denied = true;
      continue;
    }
    if (error == ENOENT || error == ESTALE || error == ENOTDIR || error == ENODEV || error == ETIMEDOUT) continue;
    child_ends(args, error);
  }
  child_ends(args, denied ? EACCES : error);
}

// Starts the child as posix_spawn would (vfork: no page of this process is
// copied) with the settings posix_spawn has no word for. A failure to start
// (a missing program, a folder that is not there) is this call's error, as
// the child reports it.
[[nodiscard]] std::expected<pid_t, Error> spawn(const Command& command, const ChildSetup& setup) {
  if (holds_nul(command)) return std::unexpected(start_error(command, "an argument holds a NUL byte"));
  ExecPlan plan;
  build_plan(command, plan);
  auto report = make_pipe();
  if (!report) return std::unexpected(start_error(command, os_error_text(report.error())));
  if (report->write.get() < 3) {
    // Kept clear of the three standard streams the child fills.
    Fd lifted(::fcntl(report->write.get(), F_DUPFD_CLOEXEC, 3));
    if (!lifted.valid()) return std::unexpected(start_error(command, os_error_text(errno)));
    report->write = std::move(lifted);
  }
  const ChildArgs args{.argv = plan.argv.data(),
                       .env = plan.env,
                       .candidates = plan.candidate_texts.data(),
                       .candidate_count = plan.candidate_texts.size(),
                       .cwd = plan.cwd,
                       .setup = setup,
                       .parent = ::getpid(),
                       .report = report->write.get()};

  // No handler of this process may run in the child before it has put the
  // defaults back.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = ::vfork();
  if (pid == 0) exec_child(args);
  const int vfork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return std::unexpected(start_error(command, os_error_text(vfork_error)));

  // The pipe ends without a word when the exec succeeded.
  report->write.reset();
  int cause = 0;
  ssize_t got = 0;
  do {
    got = ::read(report->read.get(), &cause, sizeof cause);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof cause)) return pid;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(start_error(command, os_error_text(cause)));
}

int wait_blocking(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void record_status(int status, Result& result) {
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// Reads what is available now; false once the child's end is closed. A sink,
// when given, takes the bytes instead of `into`.
bool read_some(Fd& fd, std::string& into, const std::function<void(std::string_view)>& sink = {}) {
  char buf[chunk_size];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0) {
      if (sink)
        sink(std::string_view(buf, static_cast<std::size_t>(n)));
      else
        into.append(buf, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buf) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    fd.reset();
    return false;
  }
}

// Blocks SIGPIPE for this thread while it writes to a child that may close
// its input early, and discards the signal that such a write raised, so the
// process is never killed by it and no other thread sees it.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeGuard() {
    if (raised_ && !was_pending_) {
      timespec zero{};
      while (::sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
  void note_broken_pipe() { raised_ = true; }

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool was_pending_ = false;
  bool raised_ = false;
};

// A pipe for the child's standard input when the command passes data.
[[nodiscard]] std::expected<std::optional<Pipe>, Error> stdin_pipe(const Command& command) {
  if (!command.stdin_data) return std::optional<Pipe>{};
  auto made = make_pipe();
  if (!made) return std::unexpected(start_error(command, os_error_text(made.error())));
  return std::optional<Pipe>{std::move(*made)};
}

// /dev/null, for the streams a child neither reads nor writes.
[[nodiscard]] std::expected<Fd, Error> open_null(const Command& command) {
  Fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null.valid()) return std::unexpected(start_error(command, os_error_text(errno)));
  return null;
}

int remaining_ms(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// A descriptor that turns readable when the job's token stops, so a wait in
// poll ends at once rather than at its next check.
class CancelWake {
 public:
  explicit CancelWake(const CancelToken& token) {
    if (!token.stop_possible()) return;
    auto made = make_pipe();
    if (!made) return;  // the waits below still look at the token between polls
    read_ = std::move(made->read);
    write_ = std::move(made->write);
    set_nonblocking(write_.get());
    callback_.emplace(token, [fd = write_.get()] {
      char byte = 1;
      (void)!::write(fd, &byte, 1);
    });
  }
  [[nodiscard]] const Fd& fd() const { return read_; }

 private:
  Fd read_;
  Fd write_;
  // Last, so it is gone before the pipe closes.
  std::optional<std::stop_callback<std::function<void()>>> callback_;
};

Error cancelled_error() { return {ErrorKind::Cancelled, std::string(kJobCancelled)}; }

// Kills the child's process group and reaps the child.
void kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  (void)wait_blocking(pid, status);
}

// How long to wait before looking at the child again: the growing pause,
// within the time limit when there is one.
std::chrono::milliseconds next_pause(std::chrono::milliseconds& pause, std::optional<Clock::time_point> deadline) {
  auto now = pause;
  pause = std::min(pause * 2, std::chrono::milliseconds(20));
  if (!deadline) return now;
  return std::min(now, std::chrono::milliseconds(remaining_ms(deadline)));
}

// The one thread that waits for the children of spawn_detached, so that
// none lingers as a zombie. It sleeps in poll on a pidfd for each child and
// on a wake pipe, and is stopped and joined when the process ends; children
// still running then are left to the system.
class Reaper {
 public:
  static Reaper& instance() {
    static Reaper reaper;
    return reaper;
  }
  Reaper(const Reaper&) = delete;
  Reaper& operator=(const Reaper&) = delete;

  ~Reaper() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
  }

  // Takes `pid` to be reaped; false when no thread can wait for it.
  bool adopt(pid_t pid) {
    std::lock_guard lock(mutex_);
    if (!wake_write_.valid()) {
      auto made = make_pipe();
      if (!made) return false;
      set_nonblocking(made->read.get());
      set_nonblocking(made->write.get());
      wake_read_ = std::move(made->read);
      wake_write_ = std::move(made->write);
    }
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    // Without a pidfd (an old kernel) the child is looked at every 100 ms.
    children_.push_back(Child{pid, Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))});
    wake();
    return true;
  }

 private:
  struct Child {
    pid_t pid;
    Fd fd;
  };

  Reaper() = default;

  void wake() {
    char byte = 1;
    if (wake_write_.valid()) (void)!::write(wake_write_.get(), &byte, 1);
  }

  void run() {
    std::vector<pollfd> fds;
    while (true) {
      bool blind = false;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        fds.assign(1, pollfd{wake_read_.get(), POLLIN, 0});
        for (const auto& c : children_) {
          if (c.fd.valid()) fds.push_back(pollfd{c.fd.get(), POLLIN, 0});
          else blind = true;
        }
      }
      if (::poll(fds.data(), fds.size(), blind ? 100 : -1) < 0 && errno != EINTR) return;
      char drain[64];
      while (::read(wake_read_.get(), drain, sizeof drain) > 0) {
      }
      std::lock_guard lock(mutex_);
      std::erase_if(children_, [](const Child& c) {
        int status = 0;
        pid_t done = ::waitpid(c.pid, &status, WNOHANG);
        return done == c.pid || (done < 0 && errno == ECHILD);
      });
    }
  }

  std::mutex mutex_;
  std::vector<Child> children_;
  bool stopping_ = false;
  Fd wake_read_;
  Fd wake_write_;
  std::thread thread_;
};

}  // namespace

std::expected<Result, Error> run(const Command& command) {
  if (auto refused = command_thread::refuse_long_work(command.program)) return std::unexpected(Error::failed(std::move(*refused)));
  auto out = make_pipe();
  if (!out) return std::unexpected(start_error(command, os_error_text(out.error())));
  auto err = make_pipe();
  if (!err) return std::unexpected(start_error(command, os_error_text(err.error())));
  auto stdin_or_error = CORV_TRY(stdin_pipe(command));
  std::optional<Pipe> in = std::move(stdin_or_error);

  auto null = CORV_TRY(open_null(command));
  // Its own process group, so a time limit ends the helpers it started too.
  const ChildSetup setup{.in = in ? in->read.get() : null.get(),
                         .out = out->write.get(),
                         .err = err->write.get(),
                         .dies_with_parent = true};

  std::optional<SigpipeGuard> sigpipe;
  if (in) sigpipe.emplace();

  const CancelToken cancel = effective_cancel_token(command.cancel);
  if (cancel.stop_requested()) return std::unexpected(cancelled_error());
  CancelWake wake(cancel);

  auto started = CORV_TRY(spawn(command, setup));
  const pid_t pid = started;

  out->write.reset();
  err->write.reset();
  Fd to_child;
  if (in) {
    in->read.reset();
    to_child = std::move(in->write);
  }
  set_nonblocking(out->read.get());
  set_nonblocking(err->read.get());
  if (to_child.valid()) set_nonblocking(to_child.get());

  Result result;
  std::string_view pending = command.stdin_data ? std::string_view(*command.stdin_data) : std::string_view();
  if (to_child.valid() && pending.empty()) to_child.reset();
  std::optional<Clock::time_point> deadline;
  if (command.timeout) deadline = Clock::now() + *command.timeout;

  int failure = 0;
  while (out->read.valid() || err->read.valid() || to_child.valid()) {
    if (cancel.stop_requested()) break;
    std::array<pollfd, 4> fds{};
    nfds_t count = 0;
    auto watch = [&](const Fd& fd, short events) -> pollfd* {
      if (!fd.valid()) return nullptr;
      fds[count] = pollfd{fd.get(), events, 0};
      return &fds[count++];
    };
    pollfd* out_poll = watch(out->read, POLLIN);
    pollfd* err_poll = watch(err->read, POLLIN);
    pollfd* in_poll = watch(to_child, POLLOUT);
    (void)watch(wake.fd(), POLLIN);

    int wait = remaining_ms(deadline);
    if (wait == 0) {
      result.timed_out = true;
      break;
    }
    if (::poll(fds.data(), count, wait) < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    if (out_poll && out_poll->revents) read_some(out->read, result.out, command.on_out);
    if (err_poll && err_poll->revents) read_some(err->read, result.err);
    if (in_poll && in_poll->revents) {
      ssize_t n = ::write(to_child.get(), pending.data(), std::min(pending.size(), chunk_size));
      if (n > 0) {
        pending.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        // The child stopped reading its input; what it wrote still counts.
        if (errno == EPIPE) sigpipe->note_broken_pipe();
        pending = {};
      }
      if (pending.empty()) to_child.reset();
    }
  }
  to_child.reset();

  if (failure != 0) ::kill(-pid, SIGKILL);
  if (!result.timed_out && failure == 0 && (deadline || cancel.stop_possible())) {
    // The outputs are closed; the child may still be running.
    auto pause = std::chrono::milliseconds(1);
    int status = 0;
    while (true) {
      if (cancel.stop_requested()) {
        kill_and_reap(pid);
        return std::unexpected(cancelled_error());
      }
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        record_status(status, result);
        return result;
      }
      if (done < 0 && errno != EINTR) return std::unexpected(run_error(command, errno));
      if (remaining_ms(deadline) == 0) {
        result.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(next_pause(pause, deadline));
    }
  }
  if (result.timed_out) ::kill(-pid, SIGKILL);
  if (cancel.stop_requested() && !result.timed_out && failure == 0) {
    kill_and_reap(pid);
    return std::unexpected(cancelled_error());
  }

  int status = 0;
  if (int code = wait_blocking(pid, status); code != 0) return std::unexpected(run_error(command, code));
  if (failure != 0) return std::unexpected(run_error(command, failure));
  record_status(status, result);
  // What the killed child wrote before it died.
  if (out->read.valid()) read_some(out->read, result.out, command.on_out);
  if (err->read.valid()) read_some(err->read, result.err);
  return result;
}

std::expected<Result, Error> run_handing_off(const Command& command) {
  if (auto refused = command_thread::refuse_long_work(command.program)) return std::unexpected(Error::failed(std::move(*refused)));
  // An unnamed file rather than a pipe: a background process that inherits it
  // never makes the reader wait for its end.
  Fd err_file(::memfd_create("corv-child-stderr", MFD_CLOEXEC));
  if (!err_file.valid()) return std::unexpected(start_error(command, os_error_text(errno)));
  auto stdin_or_error = CORV_TRY(stdin_pipe(command));
  std::optional<Pipe> in = std::move(stdin_or_error);

  auto null = CORV_TRY(open_null(command));
  // The program dies with the studio; what it handed its work to does not.
  const ChildSetup setup{
      .in = in ? in->read.get() : null.get(), .out = null.get(), .err = err_file.get(), .dies_with_parent = true};

  std::optional<SigpipeGuard> sigpipe;
  if (in) sigpipe.emplace();

  const CancelToken cancel = effective_cancel_token(command.cancel);
  if (cancel.stop_requested()) return std::unexpected(cancelled_error());
  CancelWake wake(cancel);

  auto started = CORV_TRY(spawn(command, setup));
  const pid_t pid = started;

  std::optional<Clock::time_point> deadline;
  if (command.timeout) deadline = Clock::now() + *command.timeout;
  Result result;

  Fd to_child;
  if (in) {
    in->read.reset();
    to_child = std::move(in->write);
    set_nonblocking(to_child.get());
  }
  std::string_view pending = command.stdin_data ? std::string_view(*command.stdin_data) : std::string_view();
  while (to_child.valid() && !pending.empty() && !cancel.stop_requested()) {
    int wait = remaining_ms(deadline);
    if (wait == 0) {
      result.timed_out = true;
      break;
    }
    std::array<pollfd, 2> fds{pollfd{to_child.get(), POLLOUT, 0}, pollfd{wake.fd().get(), POLLIN, 0}};
    if (::poll(fds.data(), wake.fd().valid() ? 2 : 1, wait) < 0 && errno != EINTR) break;
    const pollfd& fd = fds[0];
    if (fd.revents == 0) continue;
    ssize_t n = ::write(to_child.get(), pending.data(), std::min(pending.size(), chunk_size));
    if (n > 0) {
      pending.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      // The child stopped reading its input; its exit status tells the rest.
      if (errno == EPIPE) sigpipe->note_broken_pipe();
      break;
    }
  }
  to_child.reset();

  int status = 0;
  auto pause = std::chrono::milliseconds(1);
  while (!result.timed_out) {
    if (cancel.stop_requested()) {
      kill_and_reap(pid);
      return std::unexpected(cancelled_error());
    }
    pid_t done = ::waitpid(pid, &status, deadline || cancel.stop_possible() ? WNOHANG : 0);
    if (done == pid) {
      record_status(status, result);
      break;
    }
    if (done < 0 && errno != EINTR) {
      int code = errno;
      ::kill(-pid, SIGKILL);
      return std::unexpected(run_error(command, code));
    }
    if (done < 0) continue;
    if (remaining_ms(deadline) == 0) {
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(next_pause(pause, deadline));
  }
  if (result.timed_out) {
    ::kill(-pid, SIGKILL);
    if (int code = wait_blocking(pid, status); code != 0) return std::unexpected(run_error(command, code));
    record_status(status, result);
  }

  // What the program wrote; a background process may still be adding to it.
  constexpr off_t err_limit = 1 << 20;
  char buf[chunk_size];
  off_t offset = 0;
  while (offset < err_limit) {
    ssize_t n = ::pread(err_file.get(), buf, sizeof buf, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.err.append(buf, static_cast<std::size_t>(n));
    offset += n;
  }
  return result;
}

std::expected<void, Error> spawn_detached(const Command& command) {
  auto null = CORV_TRY(open_null(command));
  // What these start (a browser, a file manager) is the user's and outlives
  // the studio: it does not die with it.
  const ChildSetup setup{.in = null.get(), .out = null.get(), .err = null.get(), .own_session = true};
  auto started = CORV_TRY(spawn(command, setup));

  // A waiting thread rather than a double fork, so that a failed start is
  // reported directly. Without a thread to spare the child runs on and is
  // reaped by the system when the studio ends.
  (void)Reaper::instance().adopt(started);
  return {};
}

std::string start_cause(const Error& error, std::string_view program) {
  if (error.kind != ErrorKind::NotStarted) return error.message;
  std::string prefix = fmt::format("could not start {}: ", program);
  if (!error.message.starts_with(prefix)) return error.message;
  return error.message.substr(prefix.size());
}

std::string path_arg(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.empty() || path.is_absolute() || text.starts_with("./") || text.starts_with("../")) return text;
  return "./" + text;
}

}  // namespace corv::process
