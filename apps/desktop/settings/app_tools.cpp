/*
 * Reads the process environment once at start-up. It collects the variables listed in
 * kEnvironmentNames into an EnvironmentValues map, and fills AppTools with the ffmpeg choice, the
 * transcriber setup and the certificate file.
 */
#include "corv/settings/app_tools.hpp"

#include <cstdlib>

#include "corv/capture/ffmpeg_program.hpp"

namespace corv::desktop {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

EnvironmentValues EnvironmentValues::from_environment() {
  Values values;
  // Unset names are left out of the map, so find gives null for them, while a variable set to an
  // empty text is kept as an empty value.
  for (auto name : kEnvironmentNames)
    if (auto value = variable(std::string(name).c_str())) values.emplace(name, std::move(*value));
  return EnvironmentValues(std::move(values));
}

AppTools AppTools::from_environment() {
  return AppTools{.ffmpeg = capture::find_ffmpeg(variable("FFMPEG_PATH")),
                  .transcribers = project::TranscriberSetup::from_environment(),
                  .ca_file = variable("CORVANTA_CA_FILE").value_or(""),
                  .environment = EnvironmentValues::from_environment()};
}

}  // namespace corv::desktop
