#pragma once
// Scripts run in a private mount namespace, where a test mounts a tmpfs (a
// small disk to fill) or remounts a folder read-only without touching the
// machine's mounts, which go with the namespace. Mounting needs root, or a
// user namespace where the tests do not run as root.

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "corv/base/process.hpp"

namespace corv::testing {

// A script's first line that makes the folder "$1" read-only, or exits 77.
inline constexpr std::string_view kMountReadOnly =
    R"(mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" || exit 77)";

// `sh -c script` with its arguments ($1 on), in a mount namespace of its own;
// the caller adds the time limit, the environment and any input. A script
// that cannot mount what it needs exits 77.
inline process::Command in_mount_namespace(std::string_view script, const std::vector<std::string>& script_args) {
  std::vector<std::string> args{"--mount"};
  if (::geteuid() != 0) args.push_back("--map-root-user");
  args.insert(args.end(), {"sh", "-c", std::string(script), "sh"});
  args.insert(args.end(), script_args.begin(), script_args.end());
  return {.program = "unshare", .args = std::move(args)};
}

// Whether the run found that no mount can be made here (its script exited
// 77, or no namespace could be made), so the test has nothing to try.
inline bool mount_refused(const process::Result& ran) {
  return ran.exit_code == 77 || ran.err.find("unshare failed") != std::string::npos;
}

}  // namespace corv::testing
