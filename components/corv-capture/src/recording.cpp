/*
 * Entry points for one take. record validates and logs the request, then hands a normalized copy
 * to the back end. recording_thread_main wraps record with the thread's stop flag and turns errors
 * into text.
 */
#include "corv/capture/recording.hpp"

#include "corv/base/log.hpp"

namespace corv::capture {

std::expected<RecordingOutcome, CaptureError> record(CaptureBackend& backend, const RecordingRequest& request,
                                                     const Flag& ready) {
  // This check runs before logging, so a refused request leaves no log line.
  if (request.fps == 0) return std::unexpected(CaptureError::other("frames per second must be at least 1"));
  log::target("corv_engine")->info("record output={} seconds={}", request.output, request.seconds);
  RecordingRequest tidied = request;
  normalize_capture_options(tidied);
  return backend.record(tidied, ready);
}

std::expected<RecordingOutcome, std::string> recording_thread_main(CaptureBackend& backend,
                                                                   const RecordingRequest& request, Flag stop,
                                                                   const Flag& ready) {
  install_stop_flag(std::move(stop));
  auto outcome = record(backend, request, ready);
  // The flag is removed whether or not the take succeeded, so it does not outlast the take.
  install_stop_flag(nullptr);
  if (!outcome) return std::unexpected(format_capture_error(outcome.error()));
  return std::move(*outcome);
}

}  // namespace corv::capture
