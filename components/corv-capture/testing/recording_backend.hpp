#pragma once
// A capture back end for tests that records: a take runs until its stop flag
// is set, a project session runs until its stop flag is set and then yields
// the clicks the test gave it, the listing and the window picture are what
// the test gives, and every request it was handed is kept for the test to
// look at. A test can make a take fail at once, or never report ready.

#include <chrono>
#include <expected>
#include <mutex>
#include <optional>
#include <vector>

#include "corv/capture/backend.hpp"

namespace corv::capture::testing {

class RecordingTestBackend final : public CaptureBackend {
 public:
  struct Preview {
    RecordingRequest request;
    std::uint32_t long_edge = 0;
  };

  [[nodiscard]] std::expected<RecordingOutcome, CaptureError> record(const RecordingRequest& request, const Flag& ready) override;
  [[nodiscard]] std::expected<BackendListing, CaptureError> list_sources(bool hide_private) override;
  [[nodiscard]] std::expected<WindowThumbnail, CaptureError> window_thumbnail() override;
  std::string live_preview_status() override;
  void start_live_preview(const RecordingRequest& request, std::uint32_t long_edge) override;
  std::expected<std::unique_ptr<EventWorker>, CaptureError> start_project_capture(
      const ProjectSession& session, const std::vector<std::string>& exclude_apps,
      std::uint32_t output_long_edge) override;

  // A take fails at once with this error (none: it records).
  void set_take_failure(std::optional<CaptureError> failure);
  // A take that never reports ready (it still ends when stopped).
  void set_take_never_ready(bool never);
  // A take that reports ready only after this long.
  void set_ready_delay(std::chrono::milliseconds delay);
  // A recorded take leaves an empty file at its output when it ends.
  void set_writes_take_files(bool writes);
  // A session start fails with this error (none: it captures).
  void set_session_failure(std::optional<CaptureError> failure);
  // The clicks a session's worker yields when it is stopped.
  void set_session_events(std::vector<project::ClickEvent> events);

  struct Session {
    std::filesystem::path folder;
    std::vector<SessionTrack> tracks;
    std::vector<std::string> exclude_apps;
    std::uint32_t long_edge = 0;
    Flag stop;
  };
  [[nodiscard]] std::vector<Session> sessions() const;

  void set_listing(std::expected<BackendListing, CaptureError> listing);
  void set_thumbnail(std::expected<WindowThumbnail, CaptureError> thumbnail);

  [[nodiscard]] std::vector<RecordingRequest> takes() const;
  [[nodiscard]] std::vector<Preview> previews() const;
  [[nodiscard]] std::size_t listings() const;  // how often sources were listed
  [[nodiscard]] std::size_t active_takes() const;  // takes still inside record()

 private:
  mutable std::mutex mutex_;
  std::expected<BackendListing, CaptureError> listing_{BackendListing{}};
  std::expected<WindowThumbnail, CaptureError> thumbnail_{std::unexpected(CaptureError::unsupported("no picture"))};
  std::vector<RecordingRequest> takes_;
  std::vector<Preview> previews_;
  std::size_t listings_ = 0;
  std::size_t active_takes_ = 0;
  std::optional<CaptureError> take_failure_;
  bool never_ready_ = false;
  std::chrono::milliseconds ready_delay_{0};
  bool writes_take_files_ = false;
  std::optional<CaptureError> session_failure_;
  std::vector<project::ClickEvent> session_events_;
  std::vector<Session> sessions_;
};

}  // namespace corv::capture::testing
