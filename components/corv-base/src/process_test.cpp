#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "corv/base/process.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::process {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

Result expect_run(const Command& command) {
  auto result = run(command);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
  return result ? *result : Result{};
}

Command sh(std::string script) { return Command{.program = "sh", .args = {"-c", std::move(script)}}; }

std::string payload(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + seed) % 251);
  return s;
}

using test_support::TempFolder;

// Children of this process that have ended but were never waited for.
int zombie_children() {
  int zombies = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold blanks, so read after the last ')'.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == ::getpid() && state == 'Z') ++zombies;
  }
  return zombies;
}

// Whether the process is gone (or a zombie awaiting its new parent) within a
// few seconds.
bool ended_soon(int pid) {
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string line;
    if (!stat || !std::getline(stat, line)) return true;
    auto close = line.rfind(')');
    if (close != std::string::npos && line.substr(close + 1, 3) == " Z ") return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(Run, ReportsExitCodeOrSignal) {
  struct Case {
    Command command;
    int exit_code;
    int signal;
  };
  const Case cases[] = {
      {{.program = "true"}, 0, 0},
      {{.program = "false"}, 1, 0},
      {sh("exit 7"), 7, 0},
      {sh("kill -TERM $$"), -1, SIGTERM},
  };
  for (const auto& c : cases) {
    Result r = expect_run(c.command);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.command.args.back();
    EXPECT_EQ(r.signal, c.signal) << c.command.args.back();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.success(), c.exit_code == 0 && c.signal == 0);
  }
}

TEST(Run, KeepsStandardOutputAndErrorApart) {
  Result r = expect_run(sh("echo out; echo err >&2; echo more"));
  EXPECT_EQ(r.out, "out\nmore\n");
  EXPECT_EQ(r.err, "err\n");
}

TEST(Run, InputIsEmptyUnlessGiven) {
  Result r = expect_run({.program = "cat"});
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.out, "");
}

TEST(Run, MovesSeveralMebibytesThroughAllThreePipes) {
  // tee writes everything to both outputs while input still arrives: any
  // pipe left undrained would stall the child and this call.
  const std::string data = payload(6 << 20, 1);
  Command tee = sh("tee /dev/stderr");
  tee.stdin_data = data;
  tee.timeout = 60s;
  Result r = expect_run(tee);
  EXPECT_TRUE(r.success());
  EXPECT_TRUE(r.out == data) << r.out.size();
  EXPECT_TRUE(r.err == data) << r.err.size();
}

TEST(Run, StandardOutputCanStreamToASink) {
  const std::string data = payload(3 << 20, 2);
  Command cat{.program = "cat", .stdin_data = data, .timeout = 60s};
  std::string streamed;
  std::size_t chunks = 0;
  cat.on_out = [&](std::string_view chunk) {
    streamed += chunk;
    ++chunks;
  };
  Result r = expect_run(cat);
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(streamed == data) << streamed.size();
  EXPECT_GT(chunks, 1u);
}

TEST(Run, ChildThatStopsReadingEarlyIsNoFailure) {
  Command head{.program = "head", .args = {"-c", "10"}, .stdin_data = payload(8 << 20, 2), .timeout = 60s};
  Result r = expect_run(head);
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.out, head.stdin_data->substr(0, 10));
}

TEST(Run, TimeLimitKillsTheWholeProcessGroup) {
  struct Case {
    const char* what;
    Command command;
  };
  const Case cases[] = {
      {"plain sleep", {.program = "sleep", .args = {"30"}}},
      // a background child holds the outputs open after its parent is killed
      {"background helper", sh("sleep 30 & echo $!; sleep 30")},
      // outputs closed, the child still running
      {"closed outputs", sh("echo early; exec >&- 2>&-; sleep 30")},
  };
  for (auto c : cases) {
    c.command.timeout = 300ms;
    auto started = std::chrono::steady_clock::now();
    Result r = expect_run(c.command);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.what;
    EXPECT_TRUE(r.timed_out) << c.what;
    EXPECT_EQ(r.signal, SIGKILL) << c.what;
    EXPECT_FALSE(r.success()) << c.what;
    if (c.command.args.back().find("$!") != std::string::npos) {
      int helper = std::atoi(r.out.c_str());
      ASSERT_GT(helper, 0);
      EXPECT_TRUE(ended_soon(helper)) << "the background helper outlived the time limit";
    }
  }

  // What came before the limit is kept. The limit leaves the shell time to
  // start and print even on a loaded machine; 300 ms did not.
  Result early = expect_run({.program = "sh", .args = {"-c", "echo early; sleep 30"}, .timeout = 3s});
  EXPECT_TRUE(early.timed_out);
  EXPECT_EQ(early.out, "early\n");

  Result quick = expect_run({.program = "true", .timeout = 10s});
  EXPECT_FALSE(quick.timed_out);
  EXPECT_TRUE(quick.success());
}

// A job stopped midway: by the command's own token or by the token of the
// job its thread runs, while the child runs, closed its outputs, or hands
// off; the child and the helper it left in its group are killed, and the
// run answers the sentence. A token stopped before the start starts nothing.
TEST(Run, ACancelledJobKillsItsChildrenAndAnswersTheSentence) {
  TempFolder temp("corv-process-cancel");
  const fs::path started = temp.path() / "started";
  struct Case {
    const char* what;
    bool handing_off;
    bool thread_token;
    std::string script;
  };
  const std::string helper = fmt::format("sleep 30 & echo $! > {}.pid; touch {}; ", started.string(), started.string());
  const Case cases[] = {
      {"own token", false, false, helper + "sleep 30"},
      {"thread's token", false, true, helper + "sleep 30"},
      {"outputs closed", false, false, "exec >&- 2>&-; " + helper + "sleep 30"},
      {"handing off", true, false, helper + "sleep 30"},
      {"handing off, thread's token", true, true, helper + "sleep 30"},
  };
  for (const auto& c : cases) {
    fs::remove(started);
    CancelSource source;
    Command command = sh(c.script);
    if (!c.thread_token) command.cancel = source.get_token();
    std::thread stopper([&] {
      while (!fs::exists(started)) std::this_thread::sleep_for(10ms);
      source.request_stop();
    });
    std::expected<Result, std::string> ran;
    {
      CancelScope scope(c.thread_token ? source.get_token() : CancelToken());
      ran = c.handing_off ? run_handing_off(command) : run(command);
    }
    stopper.join();
    ASSERT_FALSE(ran.has_value()) << c.what;
    EXPECT_EQ(ran.error(), kJobCancelled) << c.what;
    std::ifstream pid_file(started.string() + ".pid");
    int pid = 0;
    pid_file >> pid;
    ASSERT_GT(pid, 0) << c.what;
    EXPECT_TRUE(ended_soon(pid)) << c.what << ": the helper outlived the cancel";
  }

  CancelSource stopped;
  stopped.request_stop();
  const fs::path mark = temp.path() / "ran";
  for (bool handing_off : {false, true}) {
    Command command{.program = "touch", .args = {mark.string()}, .cancel = stopped.get_token()};
    auto ran = handing_off ? run_handing_off(command) : run(command);
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error(), (Error{ErrorKind::Cancelled, std::string(kJobCancelled)}));
  }
  EXPECT_FALSE(fs::exists(mark));
  EXPECT_EQ(zombie_children(), 0);
}

TEST(Run, StartFailuresAreSentencesOfTheirOwnKind) {
  TempFolder dir;
  fs::path plain = dir.path() / "not-executable";
  std::ofstream(plain) << "#!/bin/sh\n";

  struct Case {
    Command command;
    std::string sentence;
    std::string cause;
  };
  const Case cases[] = {
      {{.program = "corv-no-such-program"},
       "could not start corv-no-such-program: No such file or directory (os error 2)",
       "No such file or directory (os error 2)"},
      {{.program = plain.string()}, fmt::format("could not start {}: Permission denied (os error 13)", plain.string()),
       "Permission denied (os error 13)"},
      {{.program = "echo", .args = {std::string("a\0b", 3)}}, "could not start echo: an argument holds a NUL byte",
       "an argument holds a NUL byte"},
  };
  for (const auto& [command, sentence, cause] : cases) {
    auto r = run(command);
    ASSERT_FALSE(r.has_value()) << sentence;
    EXPECT_EQ(r.error(), (Error{ErrorKind::NotStarted, sentence}));
    EXPECT_EQ(start_cause(r.error(), command.program), cause);
    auto d = spawn_detached(command);
    ASSERT_FALSE(d.has_value()) << sentence;
    EXPECT_EQ(d.error(), (Error{ErrorKind::NotStarted, sentence}));
  }
  // Only a start failure loses its lead; any other sentence is the cause whole.
  EXPECT_EQ(start_cause(Error::failed("could not start x: y"), "x"), "could not start x: y");
}

TEST(Run, UsesWorkingFolderAndEnvironment) {
  TempFolder dir;
  Command c = sh("pwd; echo \"$CORV_TEST_VALUE\"; echo \"$HOME\"; echo \"$PATH\"");
  c.cwd = dir.path();
  c.env = {{"CORV_TEST_VALUE", "a b;$(x)"}, {"HOME", "/elsewhere"}};
  Result r = expect_run(c);
  const char* path = std::getenv("PATH");
  EXPECT_EQ(r.out, fmt::format("{}\na b;$(x)\n/elsewhere\n{}\n", fs::canonical(dir.path()).string(),
                               path ? path : ""));
}

TEST(Run, PassesNoOtherDescriptorToTheChild) {
  // Opened without close-on-exec, as a careless library might.
  int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, 100), 100);
  ::close(fd);
  Result r = expect_run(sh("ls /proc/$$/fd"));
  ::close(100);
  EXPECT_EQ(r.out, "0\n1\n2\n");
}

TEST(Run, ManyThreadsRunChildrenAtOnce) {
  // A stdin pipe leaked into a sibling child would keep `cat` from ever
  // seeing the end of its input; the time limit turns that into a failure.
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (unsigned t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([t, &wrong] {
      for (unsigned i = 0; i < 10; ++i) {
        std::string data = payload(100'000 + t * 1000 + i, t * 10 + i);
        auto r = run({.program = "cat", .stdin_data = data, .timeout = 20s});
        if (!r || !r->success() || r->out != data) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (unsigned t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// A child of `run` or `run_handing_off` ends with the process that started
// it, even one killed outright, so a render or a probe never runs on for
// nobody.
TEST(Run, ChildrenEndWithTheirKilledParent) {
  using Runner = std::expected<Result, Error> (*)(const Command&);
  const std::pair<const char*, Runner> runners[] = {{"run", &run}, {"run_handing_off", &run_handing_off}};
  for (const auto& [name, runner] : runners) {
    TempFolder dir;
    const auto pid_file = dir.path() / "pid";
    // The shell tells its id, then becomes the sleeper.
    Command sleeper = sh(R"(echo $$ > "$1.part" && mv "$1.part" "$1" && exec sleep 60)");
    sleeper.args.insert(sleeper.args.end(), {"sh", pid_file.string()});
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      (void)runner(sleeper);
      ::_exit(0);
    }
    int child = 0;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (child == 0 && std::chrono::steady_clock::now() < deadline) {
      std::ifstream(pid_file) >> child;
      if (child == 0) std::this_thread::sleep_for(10ms);
    }
    ::kill(parent, SIGKILL);
    int status = 0;
    ::waitpid(parent, &status, 0);
    ASSERT_NE(child, 0) << name << ": the child never started";
    EXPECT_TRUE(ended_soon(child)) << name << ": the child outlived its parent";
    if (!ended_soon(child)) ::kill(child, SIGKILL);
  }
}

TEST(PathArg, RelativePathsCannotPassForOptions) {
  const std::pair<const char*, const char*> cases[] = {
      {"-i.mp4", "./-i.mp4"},
      {"take.mp4", "./take.mp4"},
      {"http:take.mp4", "./http:take.mp4"},
      {"sub/-x", "./sub/-x"},
      {"./-x", "./-x"},
      {"../-x", "../-x"},
      {"/tmp/-x", "/tmp/-x"},
      {"", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(path_arg(in), want) << in;

  // "cat -n" would number an empty input; the file's text shows that cat
  // read the file instead.
  TempFolder dir;
  std::ofstream(dir.path() / "-n") << "inside\n";
  Command c{.program = "cat", .args = {path_arg("-n")}, .cwd = dir.path()};
  Result r = expect_run(c);
  EXPECT_TRUE(r.success()) << r.err;
  EXPECT_EQ(r.out, "inside\n");
}

TEST(SpawnDetached, StartsWithoutWaitingAndLeavesNoZombie) {
  TempFolder dir;
  fs::path mark = dir.path() / "mark";
  fs::path go = dir.path() / "go";
  // The child waits for the test's word (at most a minute): a spawn that
  // waited for the child would come back only after its mark.
  const char* script = R"(i=0; while [ ! -e "$2" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done
echo done > "$1")";
  Command late{.program = "sh", .args = {"-c", script, "sh", path_arg(mark), path_arg(go)}};
  ASSERT_TRUE(spawn_detached(late).has_value());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(spawn_detached({.program = "true"}).has_value());
  EXPECT_FALSE(fs::exists(mark));
  std::ofstream(go) << "go";

  auto deadline = std::chrono::steady_clock::now() + 30s;
  while ((!fs::exists(mark) || zombie_children() > 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(fs::exists(mark));
  EXPECT_EQ(zombie_children(), 0);
}

TEST(RunHandingOff, WaitsForTheProgramOnlyAndKeepsItsErrorOutput) {
  // The background sleeper keeps standard output and error open long after
  // the program has ended.
  Command hands_off = sh("cat >&2; (sleep 20 &); echo failed >&2; exit 3");
  hands_off.stdin_data = "from stdin ";
  hands_off.timeout = 10s;
  auto started = std::chrono::steady_clock::now();
  auto r = run_handing_off(hands_off);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);  // not held by the grandchild
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(r->err, "from stdin failed\n");
  EXPECT_EQ(r->out, "");

  Command stuck = sh("sleep 30");
  stuck.timeout = 200ms;
  r = run_handing_off(stuck);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_TRUE(r->timed_out);
  EXPECT_FALSE(r->success());

  r = run_handing_off({.program = "corv-no-such-program"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), (Error{ErrorKind::NotStarted,
                              "could not start corv-no-such-program: No such file or directory (os error 2)"}));
}

}  // namespace
}  // namespace corv::process
