#pragma once
// A take on a thread of its own: started with a copy of its request and two
// shared flags, waited for until the back end reports that it runs, and
// later stopped, joined and registered in the library. A started thread is
// always joined by one of the two calls here (or by the handle's release).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "corv/capture/backend.hpp"
#include "corv/library/session_entry.hpp"

namespace corv::desktop {

// One running take, owned by the shell's recording-handle slot.
class RecordingHandle {
 public:
  RecordingHandle(capture::RecordingRequest request, capture::Flag stop, capture::Flag ready,
                  std::thread thread, std::future<std::expected<capture::RecordingOutcome, std::string>> outcome);
  RecordingHandle(RecordingHandle&&) noexcept = default;
  RecordingHandle& operator=(RecordingHandle&&) noexcept;
  // Sets the stop flag and waits for a thread that was not joined, so that
  // no take ever runs on without an owner.
  ~RecordingHandle();

  [[nodiscard]] const capture::RecordingRequest& request() const { return request_; }
  [[nodiscard]] const capture::Flag& stop_flag() const { return stop_; }
  [[nodiscard]] const capture::Flag& ready_flag() const { return ready_; }
  // Whether the thread is still to be joined.
  [[nodiscard]] bool thread_running() const { return thread_.joinable(); }

  // Sets the stop flag and waits for the thread; its outcome, "recording
  // thread panicked" for a thread that ended without one, or "recording
  // thread is already joined".
  [[nodiscard]] std::expected<capture::RecordingOutcome, std::string> stop_and_join();

 private:
  void release();

  capture::RecordingRequest request_;  // as built, not tidied
  capture::Flag stop_;
  capture::Flag ready_;
  std::thread thread_;
  std::future<std::expected<capture::RecordingOutcome, std::string>> outcome_;
};

// How long a start waits for the back end, and how often it looks.
struct StartWait {
  std::chrono::milliseconds limit{20000};
  std::chrono::milliseconds poll{20};
};

// Creates the output's folder, starts the recording thread and waits until
// the back end reports that the take runs ("capture did not start" when the
// wait runs out, after the thread ended; the thread's error, "capture ended
// before it was ready" or "recording thread panicked" when it ended first).
[[nodiscard]] std::expected<RecordingHandle, std::string> spawn_recording_thread(
    std::shared_ptr<capture::CaptureBackend> backend, const capture::RecordingRequest& request,
    StartWait wait = {});

// The take's length in milliseconds: seconds x 1000 rounded (halves away
// from zero), 0 for a negative or unknown length, the largest value beyond.
[[nodiscard]] std::uint64_t take_length_ms(double seconds);

// Stops and joins the thread, ends the live bubble at the take's length and
// registers a finished take in the library under the request's scene.
[[nodiscard]] std::expected<SessionEntry, std::string> join_recording_thread(
    RecordingHandle& handle, const std::filesystem::path& library_folder);

}  // namespace corv::desktop
