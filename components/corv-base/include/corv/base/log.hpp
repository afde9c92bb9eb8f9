#pragma once
// The process's one log subscriber: human-readable lines on standard error,
// the level from SPDLOG_LEVEL ("info" when unset or not a valid filter),
// coloured levels only on a terminal and only while NO_COLOR is unset or
// empty. Targets are module paths ("corvanta_desktop_shell"); each gets its
// own named logger on the one sink.

#include <cstdio>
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

// The sink the subscriber writes through, on `stream`: its levels coloured
// when `colour_wanted` and the stream is a terminal, plain text otherwise.
spdlog::sink_ptr stream_sink(std::FILE* stream, bool colour_wanted);

// Installs the subscriber once; later calls change nothing.
void install();

// The logger of one target.
std::shared_ptr<spdlog::logger> target(std::string_view name);

}  // namespace corv::log
