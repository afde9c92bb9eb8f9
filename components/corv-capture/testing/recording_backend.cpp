/*
 * A fake capture back end for tests: record logs each request and blocks until its thread's stop
 * flag is set, then reports the time it ran. Listings and thumbnails answer whatever the setters
 * last stored, and previews are only logged. One mutex guards all of this state. The accessors
 * return copies, so a test can read them while a take is still running.
 */
#include "recording_backend.hpp"

#include <thread>

namespace corv::capture::testing {

std::expected<RecordingOutcome, CaptureError> RecordingTestBackend::record(const RecordingRequest& request,
                                                                           const Flag& ready) {
  // The stop flag comes from the recording thread, not from the request; without one the take
  // could never end, so it fails at once.
  Flag stop = installed_stop_flag();
  if (!stop) return std::unexpected(CaptureError::failed("no stop flag on the recording thread"));
  {
    std::lock_guard lock(mutex_);
    // The request is logged before ready is set, so a test that sees ready also finds the take in
    // takes().
    takes_.push_back(request);
  }
  auto started = std::chrono::steady_clock::now();
  ready->store(true);
  while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::chrono::duration<double> length = std::chrono::steady_clock::now() - started;
  // The length is in seconds, measured from just before ready was set.
  return RecordingOutcome{request.output, length.count()};
}

std::expected<BackendListing, CaptureError> RecordingTestBackend::list_sources(bool) {
  std::lock_guard lock(mutex_);
  // Each call is counted, even when the stored listing is an error.
  ++listings_;
  return listing_;
}

std::expected<WindowThumbnail, CaptureError> RecordingTestBackend::window_thumbnail() {
  std::lock_guard lock(mutex_);
  return thumbnail_;
}

std::string RecordingTestBackend::live_preview_status() { return "Test preview."; }

void RecordingTestBackend::start_live_preview(const RecordingRequest& request, std::uint32_t long_edge) {
  std::lock_guard lock(mutex_);
  previews_.push_back({request, long_edge});
}

void RecordingTestBackend::set_listing(std::expected<BackendListing, CaptureError> listing) {
  std::lock_guard lock(mutex_);
  listing_ = std::move(listing);
}

void RecordingTestBackend::set_thumbnail(std::expected<WindowThumbnail, CaptureError> thumbnail) {
  std::lock_guard lock(mutex_);
  thumbnail_ = std::move(thumbnail);
}

std::vector<RecordingRequest> RecordingTestBackend::takes() const {
  std::lock_guard lock(mutex_);
  return takes_;
}

std::vector<RecordingTestBackend::Preview> RecordingTestBackend::previews() const {
  std::lock_guard lock(mutex_);
  return previews_;
}

std::size_t RecordingTestBackend::listings() const {
  std::lock_guard lock(mutex_);
  return listings_;
}

}  // namespace corv::capture::testing
