#pragma once
// A console reporter that also keeps each benchmark's best real time per
// iteration, in milliseconds, so a benchmark can print its ratios after the
// table. A time is found by the benchmark's registered name or its full name.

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
      keep(run.run_name.function_name, ms);
      keep(run.benchmark_name(), ms);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  [[nodiscard]] std::optional<double> ms(std::string_view name) const {
    auto it = ms_.find(std::string(name));
    if (it == ms_.end()) return std::nullopt;
    return it->second;
  }

 private:
  void keep(const std::string& name, double ms) {
    auto [it, added] = ms_.emplace(name, ms);
    if (!added) it->second = std::min(it->second, ms);
  }

  std::map<std::string, double> ms_;
};
