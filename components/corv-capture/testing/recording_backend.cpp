#include "recording_backend.hpp"

#include <fstream>
#include <thread>

namespace corv::capture::testing {

std::expected<RecordingOutcome, CaptureError> RecordingTestBackend::record(const RecordingRequest& request,
                                                                           const Flag& ready) {
  Flag stop = installed_stop_flag();
  if (!stop) return std::unexpected(CaptureError::failed("no stop flag on the recording thread"));
  bool never_ready = false;
  bool writes = false;
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(mutex_);
    takes_.push_back(request);
    if (take_failure_) return std::unexpected(*take_failure_);
    never_ready = never_ready_;
    writes = writes_take_files_;
    delay = ready_delay_;
    ++active_takes_;
  }
  struct Leaving {
    RecordingTestBackend& backend;
    ~Leaving() {
      std::lock_guard lock(backend.mutex_);
      --backend.active_takes_;
    }
  } leaving{*this};
  auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(delay);
  if (!never_ready) ready->store(true);
  while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::chrono::duration<double> length = std::chrono::steady_clock::now() - started;
  if (writes) std::ofstream(request.output, std::ios::binary).flush();
  return RecordingOutcome{request.output, length.count()};
}

std::expected<BackendListing, CaptureError> RecordingTestBackend::list_sources(bool) {
  std::lock_guard lock(mutex_);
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

std::size_t RecordingTestBackend::active_takes() const {
  std::lock_guard lock(mutex_);
  return active_takes_;
}

std::size_t RecordingTestBackend::listings() const {
  std::lock_guard lock(mutex_);
  return listings_;
}

std::expected<std::unique_ptr<EventWorker>, CaptureError> RecordingTestBackend::start_project_capture(
    const ProjectSession& session, const std::vector<std::string>& exclude_apps, std::uint32_t output_long_edge) {
  std::lock_guard lock(mutex_);
  if (session_failure_) return std::unexpected(*session_failure_);
  Flag stop = session.stop.flag();
  sessions_.push_back({session.folder, session.tracks, exclude_apps, output_long_edge, stop});
  return std::make_unique<EventWorker>([stop, events = session_events_](const Flag& worker_stop) {
    while (!stop->load() || !worker_stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return events;
  });
}

void RecordingTestBackend::set_take_failure(std::optional<CaptureError> failure) {
  std::lock_guard lock(mutex_);
  take_failure_ = std::move(failure);
}

void RecordingTestBackend::set_take_never_ready(bool never) {
  std::lock_guard lock(mutex_);
  never_ready_ = never;
}

void RecordingTestBackend::set_ready_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  ready_delay_ = delay;
}

void RecordingTestBackend::set_writes_take_files(bool writes) {
  std::lock_guard lock(mutex_);
  writes_take_files_ = writes;
}

void RecordingTestBackend::set_session_failure(std::optional<CaptureError> failure) {
  std::lock_guard lock(mutex_);
  session_failure_ = std::move(failure);
}

void RecordingTestBackend::set_session_events(std::vector<project::ClickEvent> events) {
  std::lock_guard lock(mutex_);
  session_events_ = std::move(events);
}

std::vector<RecordingTestBackend::Session> RecordingTestBackend::sessions() const {
  std::lock_guard lock(mutex_);
  return sessions_;
}

}  // namespace corv::capture::testing
