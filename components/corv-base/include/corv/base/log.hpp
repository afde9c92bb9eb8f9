#pragma once
// The process's one log subscriber: human-readable lines on standard error,
// the level from SPDLOG_LEVEL ("info" when unset or not a valid filter), no
// colour when NO_COLOR is set to a non-empty value. Targets are module paths
// ("corvanta_desktop_shell"); each gets its own named logger on the one sink.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace corv::log {

// A parsed filter: a default level and levels for single targets.
struct Filter {
  spdlog::level::level_enum level = spdlog::level::info;
  std::vector<std::pair<std::string, spdlog::level::level_enum>> targets;
};

// Reads a filter in the logger's directive syntax: a level, or target=level
// pairs, separated by commas. Nothing when the text is not a valid filter.
std::optional<Filter> parse_filter(std::string_view text);

// Installs the subscriber once; later calls change nothing.
void install();

// The logger of one target.
std::shared_ptr<spdlog::logger> target(std::string_view name);

}  // namespace corv::log
