// What one command costs: the whole process of `corvanta invoke
// capture_support '{}'` (start-up plus one command) beside a bare program that
// only prints, the two run in turns and compared by their medians; and one
// dispatch inside a running shell.
//
// Target: the whole process at most 3 times the bare program.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>

#include "corv/base/process.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/dispatcher.hpp"
#include "corv/ipc/startup.hpp"
#include "corv/ipc/task_runtime.hpp"

#include "interleaved.hpp"
#include "timing_collector.hpp"

namespace {

class NullApp : public corv::shell::AppHandle {
 public:
  [[nodiscard]] bool has_window(std::string_view) const override { return false; }
  bool emit(std::string_view, const corv::json::Value&) override { return true; }
  bool emit_to(std::string_view, std::string_view, const corv::json::Value&) override { return true; }
  void request_exit(int) override {}
  [[nodiscard]] std::string version() const override { return "bench"; }
};

std::filesystem::path bench_home() {
  static const std::filesystem::path home = [] {
    auto p = std::filesystem::temp_directory_path() / fmt::format("corv-shell-bench-{}", ::getpid());
    std::filesystem::create_directories(p);
    return p;
  }();
  return home;
}

// One whole run of a program; false when it did not run or failed.
std::function<bool()> run_process(const char* program, std::vector<std::string> args) {
  corv::process::Command cmd{.program = program, .args = std::move(args),
                             .env = {{"CORVANTA_HOME", bench_home().string()}}};
  return [cmd] {
    auto r = corv::process::run(cmd);
    return r && r->success();
  };
}

void BM_DispatchInProcess(benchmark::State& state) {
  NullApp app;
  corv::shell::TaskRuntime tasks(1, 1);
  corv::shell::AppSession session(corv::desktop::AppPaths::under(bench_home()), {}, bench_home(), std::nullopt);
  corv::shell::CommandContext context{session, app, tasks};
  corv::shell::CommandTable d;
  corv::shell::register_commands(d);
  auto args = *corv::json::parse("{}");
  // The body runs on the command thread: each round waits for its answer, and
  // none is left running when the session goes away.
  for (auto _ : state) {
    std::promise<std::string> answered;
    auto answer = answered.get_future();
    corv::shell::Invocation inv{"capture_support", args, false,
                                [&answered](corv::shell::Reply r) { answered.set_value(std::move(r.json)); }};
    d.invoke(std::move(inv), context);
    auto text = answer.get();
    benchmark::DoNotOptimize(text);
  }
  tasks.join();
}

BENCHMARK(BM_DispatchInProcess)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
  // The whole processes run for at least this long (the slower side), in
  // at least ten rounds.
  const double min_seconds = bench::min_time_seconds(argc, argv, 1.0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int code = 0;
  auto whole = bench::run_interleaved(
      {{"corvanta invoke capture_support", run_process(CORVANTA_BIN, {"invoke", "capture_support", "{}"})},
       {"bare print", run_process(BARE_PRINT_BIN, {})}},
      min_seconds, 10);
  if (whole) {
    bench::print_timings(*whole);
  } else {
    fmt::print(stderr, "shell_bench: a whole process did not run\n");
    code = 1;
  }
  fmt::print("\n");
  TimingCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (whole) {
    double invoke = (*whole)[0].median_ms, bare = (*whole)[1].median_ms;
    fmt::print("\nwhole process: corvanta invoke {:.2f} ms, bare print {:.2f} ms, ratio {:.2f} (target 3, {})\n",
               invoke, bare, invoke / bare, invoke <= 3 * bare ? "met" : "missed");
  }
  if (auto dispatch = reporter.ms("BM_DispatchInProcess"))
    fmt::print("one dispatch in process: {:.2f} us\n", *dispatch * 1e3);
  std::filesystem::remove_all(bench_home());
  benchmark::Shutdown();
  return code;
}
