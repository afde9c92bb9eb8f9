#pragma once
// Two or more sides of a comparison timed in turns: each round runs every side
// once, starting with a different side each round, so that a change in the
// machine's load falls on all of them alike; each side's figure is the median
// of its rounds.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <time.h>

namespace bench {

// The time given by --benchmark_min_time ("0.2" or "0.2s"), in seconds, or
// `fallback` when the option is missing or gives a count of iterations.
inline double min_time_seconds(int argc, char** argv, double fallback) {
  constexpr std::string_view flag = "--benchmark_min_time=";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arg.starts_with(flag)) continue;
    std::string value(arg.substr(flag.size()));
    if (!value.empty() && value.back() == 's') value.pop_back();
    char* end = nullptr;
    double seconds = std::strtod(value.c_str(), &end);
    if (end != value.c_str() && *end == '\0' && seconds > 0) return seconds;
  }
  return fallback;
}

struct Side {
  std::string name;
  std::function<bool()> once;  // one run; false when it failed
  std::function<void()> after = {};  // run off the clock after each run, when set
};

struct Timing {
  std::string name;
  double median_ms = 0;
  double low_ms = 0;   // the fastest round
  double high_ms = 0;  // the slowest round
  int rounds = 0;
};

// Milliseconds on the steady clock, or of this thread's CPU time: the latter
// suits work on one thread on a busy machine, where the real time also counts
// the waits for a core.
inline double steady_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
inline double thread_cpu_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

inline double median_of(std::vector<double> v) {
  std::ranges::sort(v);
  auto n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs every side once untimed (caches, first-use work), then rounds until
// at least `min_rounds` were run and the slowest side has run `min_seconds` in
// all, on `now`'s clock. Nothing when a run failed; the failed side is named
// on stderr.
inline std::optional<std::vector<Timing>> run_interleaved(const std::vector<Side>& sides, double min_seconds,
                                                          int min_rounds, double (*now)() = steady_ms) {
  for (const auto& side : sides) {
    if (!side.once()) {
      fmt::print(stderr, "{} failed\n", side.name);
      return std::nullopt;
    }
    if (side.after) side.after();
  }
  std::vector<std::vector<double>> ms(sides.size());
  std::vector<double> total(sides.size());
  for (int round = 0;; ++round) {
    for (std::size_t k = 0; k < sides.size(); ++k) {
      std::size_t i = (k + static_cast<std::size_t>(round)) % sides.size();
      double start = now();
      bool ok = sides[i].once();
      double took = now() - start;
      if (sides[i].after) sides[i].after();
      if (!ok) {
        fmt::print(stderr, "{} failed\n", sides[i].name);
        return std::nullopt;
      }
      ms[i].push_back(took);
      total[i] += took;
    }
    if (round + 1 >= min_rounds && std::ranges::max(total) >= min_seconds * 1e3) break;
  }
  std::vector<Timing> out;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    out.push_back({sides[i].name, median_of(ms[i]), std::ranges::min(ms[i]), std::ranges::max(ms[i]),
                   static_cast<int>(ms[i].size())});
  }
  return out;
}

inline void print_timings(const std::vector<Timing>& timings) {
  fmt::print("{:<44} {:>12} {:>12} {:>12} {:>7}\n", "side (interleaved rounds)", "median", "fastest", "slowest",
             "rounds");
  for (const auto& t : timings)
    fmt::print("{:<44} {:>9.2f} ms {:>9.2f} ms {:>9.2f} ms {:>7}\n", t.name, t.median_ms, t.low_ms, t.high_ms,
               t.rounds);
}

}  // namespace bench
