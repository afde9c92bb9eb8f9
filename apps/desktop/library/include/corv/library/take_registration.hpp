#pragma once
// Registering a finished take with the library: its catalog row, its place
// in the open project, and its sidecar "{take file name}.json" in the library
// folder, in that order.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "corv/library/session_entry.hpp"

namespace corv::desktop {

// Records the take's catalog row, assigns the take to the open project (when
// one is open), then writes the sidecar once, pretty, in the library folder,
// which must be there (the take was recorded into it). The catalog steps are
// best effort: their failures are not reported, and the sidecar then still
// names the open project. Errors: "The recording folder is missing…", the
// operating system's text for the sidecar, "recording path has no file name"
// (after the catalog steps), or the clock's. Gives the entry written.
[[nodiscard]] std::expected<SessionEntry, std::string> add_take_to_library(const std::filesystem::path& library,
                                                                           const std::filesystem::path& take,
                                                                           std::string_view scene);

}  // namespace corv::desktop
