#pragma once
// The one way the studio runs outside programs (ffmpeg, ffprobe, lk, the
// transcribers, curl, xdg-open...). A program gets an argument vector, never a
// shell line, so no text a user typed can become a second command. Every file
// path handed to a child goes through `path_arg`, so that a file whose name
// starts with "-" is never read as an option.
//
// Safe to call from several threads at once: between fork and exec a child
// makes system calls only, and every descriptor of this process is
// close-on-exec or closed in the child.
//
// The children of `run` and `run_handing_off` end with this process, however
// it ends (kill -9 included): a render or a probe never runs on for nobody.
// The calling thread waits for such a child, so the child never outlives the
// thread that started it (the kernel ties it to that thread). What the child
// itself starts in the background is not tied.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corv/base/cancel.hpp"
#include "corv/base/error.hpp"

namespace corv::process {

struct Command {
  // (Every member has an initializer so that `Command{.program = ..., .args = ...}`
  // compiles without missing-initializer warnings.)
  // A bare name is looked up on this process's PATH (not on a PATH given in
  // `env`); a name with a "/" is used as the path (from `cwd` when given).
  std::string program;
  std::vector<std::string> args{};
  // Written to the child's standard input, which then ends; without it the
  // child reads /dev/null.
  std::optional<std::string> stdin_data{};
  // When it runs out the child and its process group are killed.
  std::optional<std::chrono::milliseconds> timeout{};
  std::optional<std::filesystem::path> cwd{};
  // Added to, or replacing, this process's environment.
  std::vector<std::pair<std::string, std::string>> env{};
  // When set, `run` hands the child's standard output to it chunk by chunk,
  // as it arrives, instead of collecting it in `Result::out` (for output too
  // large to hold, such as decoded sound).
  std::function<void(std::string_view)> on_out{};
  // When it stops, the child and its process group are killed and the run
  // answers kJobCancelled. Without one, the token of the job this thread runs.
  CancelToken cancel{};
};

struct Result {
  int exit_code = -1;      // the exit code; -1 when a signal ended the child
  int signal = 0;          // the signal that ended the child, 0 when it exited
  bool timed_out = false;  // killed because the time limit ran out
  std::string out;
  std::string err;

  bool success() const { return !timed_out && signal == 0 && exit_code == 0; }
};

// Runs the program to its end (or to the time limit) and collects both
// outputs. Only a child that could not be started (kind NotStarted, e.g.
// "could not start ffmpeg: No such file or directory (os error 2)"), or one
// killed because its job was cancelled (kind Cancelled, kJobCancelled), is an
// error; a child that fails is a Result without success().
//
// Both outputs are read until every process holding them has closed them, so
// a child that leaves a background process on its outputs keeps this call
// waiting up to the time limit; programs that hand off to a long-lived
// process belong with spawn_detached.
[[nodiscard]] std::expected<Result, Error> run(const Command& command);

// For a program that hands its work to a background process of its own and
// exits (xclip keeps the clipboard selection that way): only the program
// itself is waited for, up to the time limit. Its standard output goes to
// /dev/null and its standard error to an unnamed file, so the background
// process can keep both open without holding this call up; `out` stays
// empty. A time limit that runs out kills the program's whole process group.
[[nodiscard]] std::expected<Result, Error> run_handing_off(const Command& command);

// Starts the program in a session of its own with all three standard streams
// on /dev/null and returns at once. What it opens (a browser, a file manager)
// belongs to the user and lives on when this process ends; `stdin_data`, `timeout` and `cancel` are
// not used. One reaper thread of this process, started on first use and
// stopped when the process ends, waits for such children, so none lingers as
// a zombie.
[[nodiscard]] std::expected<void, Error> spawn_detached(const Command& command);

// For a NotStarted error of `program`, the system's reason alone (what
// follows "could not start PROGRAM: "), for callers that word the failure
// their own way; any other error's sentence unchanged.
std::string start_cause(const Error& error, std::string_view program);

// A file path as a child must receive it: a relative path gets a leading
// "./", so "-i.mp4" can never pass for an option (and "http:x" never for an
// address); it still names the same file from the child's working folder.
std::string path_arg(const std::filesystem::path& path);

}  // namespace corv::process
