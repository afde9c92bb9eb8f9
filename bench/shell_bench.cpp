// What one command costs: the whole process of `corvanta invoke
// capture_support '{}'` (start-up plus one command) beside a bare program that
// only prints, and one dispatch inside a running shell.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <string>

#include "corv/base/process.hpp"
#include "corv/shell/app_session.hpp"
#include "corv/shell/dispatcher.hpp"
#include "corv/shell/startup.hpp"
#include "corv/shell/task_runtime.hpp"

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

void run_process(benchmark::State& state, const char* program, std::vector<std::string> args) {
  corv::process::Command cmd{.program = program, .args = std::move(args),
                             .env = {{"CORVANTA_HOME", bench_home().string()}}};
  for (auto _ : state) {
    auto r = corv::process::run(cmd);
    if (!r || !r->success()) {
      state.SkipWithError("the program did not run");
      return;
    }
  }
}

void BM_WholeProcessInvoke(benchmark::State& state) {
  run_process(state, CORVANTA_BIN, {"invoke", "capture_support", "{}"});
}
void BM_WholeProcessBarePrint(benchmark::State& state) { run_process(state, BARE_PRINT_BIN, {}); }

void BM_DispatchInProcess(benchmark::State& state) {
  NullApp app;
  corv::shell::TaskRuntime tasks(1, 1);
  corv::shell::AppSession session(corv::desktop::AppPaths::under(bench_home()), {}, bench_home(), std::nullopt);
  corv::shell::CommandContext context{session, app, tasks};
  corv::shell::Dispatcher d;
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

BENCHMARK(BM_WholeProcessInvoke)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_WholeProcessBarePrint)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_DispatchInProcess)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TimingCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto invoke = reporter.ms("BM_WholeProcessInvoke"), bare = reporter.ms("BM_WholeProcessBarePrint");
  if (invoke && bare)
    fmt::print("\nwhole process: corvanta invoke {:.2f} ms, bare print {:.2f} ms, ratio {:.1f}\n", *invoke, *bare,
               *invoke / *bare);
  if (auto dispatch = reporter.ms("BM_DispatchInProcess"))
    fmt::print("one dispatch in process: {:.2f} us\n", *dispatch * 1e3);
  std::filesystem::remove_all(bench_home());
  benchmark::Shutdown();
  return 0;
}
