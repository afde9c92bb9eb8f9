/*
 * Sets up spdlog once for the process. install creates a single stderr sink and a root logger. The
 * sink is coloured unless NO_COLOR is set non-empty, and the level filter comes from SPDLOG_LEVEL.
 * target hands out named loggers that share that sink and take their level from the filter. A
 * function-local static holds the sink, the filter and the mutex for both.
 */
#include "corv/base/log.hpp"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>

namespace corv::log {
namespace {

std::optional<spdlog::level::level_enum> level_named(std::string_view name) {
  using namespace spdlog::level;
  if (name == "trace") return trace;
  if (name == "debug") return debug;
  if (name == "info") return info;
  if (name == "warn" || name == "warning") return warn;
  if (name == "error") return err;
  if (name == "critical") return critical;
  if (name == "off") return off;
  return std::nullopt;
}

struct State {
  std::mutex mutex;
  spdlog::sink_ptr sink;
  Filter filter;
};

State& state() {
  static State s;
  return s;
}

spdlog::level::level_enum level_for(const Filter& f, std::string_view name) {
  // The first entry for a name wins, so "a=trace,a=error" gives trace.
  for (const auto& [t, lvl] : f.targets)
    if (t == name) return lvl;
  return f.level;
}

}  // namespace

std::optional<Filter> parse_filter(std::string_view text) {
  Filter f;
  bool any = false;
  while (!text.empty()) {
    auto comma = text.find(',');
    std::string_view directive = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    // Empty directives, as in "debug,,", are skipped; a bare level replaces the default, so in
    // "info,debug" the last one holds.
    if (directive.empty()) continue;
    auto eq = directive.find('=');
    if (eq == std::string_view::npos) {
      auto lvl = level_named(directive);
      // One bad directive rejects the whole text, not just itself.
      if (!lvl) return std::nullopt;
      f.level = *lvl;
    } else {
      auto name = directive.substr(0, eq);
      auto lvl = level_named(directive.substr(eq + 1));
      if (name.empty() || !lvl) return std::nullopt;
      f.targets.emplace_back(std::string(name), *lvl);
    }
    any = true;
  }
  // Text with no directive at all, such as "" or ",", is rejected too.
  if (!any) return std::nullopt;
  return f;
}

spdlog::sink_ptr stream_sink(std::FILE* stream, bool colour_wanted) {
  // A file or a pipe keeps plain text: colour codes there are noise to
  // whoever reads or searches the log later.
  const bool colour = colour_wanted && ::isatty(::fileno(stream)) == 1;
  auto sink = std::make_shared<spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>>(
      stream, colour ? spdlog::color_mode::always : spdlog::color_mode::never);
  // UTC time with fractional seconds, the level padded to five characters between the colour
  // markers, the logger name, then the message.
  sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %^%5l%$ %n: %v",
                                                                  spdlog::pattern_time_type::utc));
  return sink;
}

void install() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.sink) return;
  const char* no_color = std::getenv("NO_COLOR");
  s.sink = stream_sink(stderr, !(no_color && *no_color));
  const char* env = std::getenv("SPDLOG_LEVEL");
  // An unset or unreadable SPDLOG_LEVEL falls back to the default Filter.
  auto filter = env ? parse_filter(env) : std::nullopt;
  s.filter = filter.value_or(Filter{});
  auto root = std::make_shared<spdlog::logger>("corvanta", s.sink);
  root->set_level(s.filter.level);
  spdlog::set_default_logger(root);
}

std::shared_ptr<spdlog::logger> target(std::string_view name) {
  // install takes and releases the mutex itself, so it must run before the lock here; a std::mutex
  // cannot be locked twice by one thread.
  install();
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::string key(name);
  // A name already registered returns that logger unchanged, so its level is set only on first
  // use.
  if (auto existing = spdlog::get(key)) return existing;
  auto logger = std::make_shared<spdlog::logger>(key, s.sink);
  logger->set_level(level_for(s.filter, name));
  spdlog::register_logger(logger);
  return logger;
}

}  // namespace corv::log
