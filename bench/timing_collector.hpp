#pragma once
// A console reporter that also keeps each benchmark's best real and CPU time
// per iteration, in milliseconds, so a benchmark can print its ratios after
// the table. A time is found by the benchmark's registered name or its full
// name. The CPU time suits single-threaded work on a busy machine, where the
// real time also counts the waits for a core.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TimingCollector : public benchmark::ConsoleReporter {
 public:
  TimingCollector() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      double ms = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      double cpu = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      for (const auto& name : {run.run_name.function_name, run.benchmark_name()}) {
        keep(ms_, name, ms);
        keep(cpu_ms_, name, cpu);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  [[nodiscard]] std::optional<double> ms(std::string_view name) const { return find(ms_, name); }
  [[nodiscard]] std::optional<double> cpu_ms(std::string_view name) const { return find(cpu_ms_, name); }

 private:
  static std::optional<double> find(const std::map<std::string, double>& times, std::string_view name) {
    auto it = times.find(std::string(name));
    if (it == times.end()) return std::nullopt;
    return it->second;
  }
  static void keep(std::map<std::string, double>& times, const std::string& name, double ms) {
    auto [it, added] = times.emplace(name, ms);
    if (!added) it->second = std::min(it->second, ms);
  }

  std::map<std::string, double> ms_;
  std::map<std::string, double> cpu_ms_;
};
