/*
 * Runs one capture take on its own thread and gives back a handle that owns that thread.
 * spawn_recording_thread makes the output's folder and starts recording_thread_main with shared
 * stop and ready flags, returning the outcome through a promise. It then polls until the take is
 * ready, ends early, or runs out of time. Dropping, overwriting or joining the handle sets the
 * stop flag and joins the thread. join_recording_thread then ends the live bubble at the take's
 * length and adds the take to the library.
 */
#include "corv/studio/recording_thread.hpp"

#include <cmath>
#include <exception>
#include <limits>

#include "corv/base/fs.hpp"
#include "corv/capture/live_bubble.hpp"
#include "corv/capture/recording.hpp"
#include "corv/library/take_registration.hpp"

namespace corv::desktop {
namespace {

using Outcome = std::expected<capture::RecordingOutcome, std::string>;

// The outcome of an ended thread; a thread that ended by an exception left
// none.
Outcome collect(std::future<Outcome>& outcome) {
  // get() rethrows an exception stored by the thread, and any such exception becomes one fixed
  // message.
  try {
    return outcome.get();
  } catch (...) {
    return std::unexpected(std::string("recording thread panicked"));
  }
}

}  // namespace

RecordingHandle::RecordingHandle(capture::RecordingRequest request, capture::Flag stop, capture::Flag ready,
                                 std::thread thread, std::future<Outcome> outcome)
    : request_(std::move(request)),
      stop_(std::move(stop)),
      ready_(std::move(ready)),
      thread_(std::move(thread)),
      outcome_(std::move(outcome)) {}

// The handle's own take is stopped and joined before it takes over the other's, so no running
// thread is lost.
RecordingHandle& RecordingHandle::operator=(RecordingHandle&& other) noexcept {
  if (this != &other) {
    release();
    request_ = std::move(other.request_);
    stop_ = std::move(other.stop_);
    ready_ = std::move(other.ready_);
    thread_ = std::move(other.thread_);
    outcome_ = std::move(other.outcome_);
  }
  return *this;
}

RecordingHandle::~RecordingHandle() { release(); }

void RecordingHandle::release() {
  // stop_ is checked because a moved-from handle has no flag.
  if (stop_) stop_->store(true);
  if (thread_.joinable()) thread_.join();
}

Outcome RecordingHandle::stop_and_join() {
  if (stop_) stop_->store(true);
  // The outcome future can be read only once; the joinable check makes a second call return an
  // error instead.
  if (!thread_.joinable()) return std::unexpected(std::string("recording thread is already joined"));
  thread_.join();
  return collect(outcome_);
}

std::expected<RecordingHandle, std::string> spawn_recording_thread(std::shared_ptr<capture::CaptureBackend> backend,
                                                                  const capture::RecordingRequest& request,
                                                                  StartWait wait) {
  std::filesystem::path output(request.output);
  if (!output.parent_path().empty()) CORV_TRY(create_folders(output.parent_path()));
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto ready = std::make_shared<std::atomic<bool>>(false);
  std::promise<Outcome> promise;
  auto outcome = promise.get_future();
  // The thread holds its own copy of the request and the flags, so it does not depend on the
  // caller's stack. An exception reaches the future through the promise rather than ending the
  // program.
  std::thread thread([backend = std::move(backend), request, stop, ready, promise = std::move(promise)]() mutable {
    try {
      promise.set_value(capture::recording_thread_main(*backend, request, stop, ready));
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
  });

  const auto deadline = std::chrono::steady_clock::now() + wait.limit;
  while (true) {
    // Ready is checked first, so a take that became ready and then ended in the same poll still
    // returns a handle.
    if (ready->load()) return RecordingHandle(request, stop, ready, std::move(thread), std::move(outcome));
    // A zero wait only tests whether the thread has already ended. A success that never became
    // ready is still reported as a failure.
    if (outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      thread.join();
      auto ended = collect(outcome);
      if (!ended) return std::unexpected(std::move(ended).error());
      return std::unexpected(std::string("capture ended before it was ready"));  // a file it wrote stays unregistered
    }
    if (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(wait.poll);
      continue;
    }
    // Past the deadline, the stop flag is set and the thread is joined, so no thread outlives the
    // error.
    stop->store(true);
    thread.join();
    return std::unexpected(std::string("capture did not start"));
  }
}

// Rounds to whole milliseconds: 0.0625 s gives 62.5, which rounds to 63. !(ms > 0) also catches
// NaN, and results at or above 2^64 are capped at the largest uint64.
std::uint64_t take_length_ms(double seconds) {
  double ms = std::round(seconds * 1000.0);
  if (!(ms > 0)) return 0;
  constexpr double kLimit = 18446744073709551616.0;  // 2^64
  if (ms >= kLimit) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

std::expected<SessionEntry, std::string> join_recording_thread(RecordingHandle& handle,
                                                               const std::filesystem::path& library_folder) {
  // This is read before stop_and_join. An already joined handle returns its error without touching
  // the bubble or the library.
  const bool running = handle.thread_running();
  auto outcome = handle.stop_and_join();
  if (!running) return std::unexpected(std::move(outcome).error());
  (void)capture::finish_live_bubble(outcome ? take_length_ms(outcome->seconds) : 0);  // the segments stay beside the take
  if (!outcome) return std::unexpected(std::move(outcome).error());
  return add_take_to_library(library_folder, outcome->path, capture::scene_name(handle.request().scene));
}

}  // namespace corv::desktop
