#pragma once
// Commands run as a user who is not root, for the cases where a file's or a
// folder's mode must stop the studio as it stops its user: root passes every
// mode. Run as root (as in CI), the tests hand the files to the unprivileged
// "nobody" and run the program through setpriv as that user; run as another
// user, they run it as themselves.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "corv/base/process.hpp"

namespace corv::testing {

inline constexpr uid_t kUnprivilegedId = 65534;

inline bool runs_as_root() { return ::geteuid() == 0; }

// `command` as the unprivileged user runs it.
inline process::Command as_unprivileged(process::Command command) {
  if (!runs_as_root()) return command;
  std::vector<std::string> args{"--reuid=" + std::to_string(kUnprivilegedId),
                                "--regid=" + std::to_string(kUnprivilegedId), "--clear-groups", "--",
                                std::move(command.program)};
  args.insert(args.end(), command.args.begin(), command.args.end());
  command.program = "setpriv";
  command.args = std::move(args);
  return command;
}

// Why `program` cannot run as the unprivileged user here (no setpriv, a
// build folder that user cannot reach); none when it can.
inline std::optional<std::string> unprivileged_unavailable(const std::string& program) {
  auto ran = process::run(as_unprivileged(
      {.program = "sh", .args = {"-c", "test -x \"$1\"", "sh", program}, .timeout = std::chrono::seconds(30)}));
  if (!ran) return "setpriv did not start: " + ran.error().message;
  if (!ran->success()) return "user " + std::to_string(kUnprivilegedId) + " cannot run " + program;
  return std::nullopt;
}

// Gives `tree` and everything in it to the unprivileged user, so that it owns
// the files it works on as their user would; nothing when not run as root.
inline void hand_to_unprivileged(const std::filesystem::path& tree) {
  if (!runs_as_root()) return;
  auto give = [](const std::filesystem::path& path) {
    (void)::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId);
  };
  give(tree);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    give(it->path());
}

}  // namespace corv::testing
