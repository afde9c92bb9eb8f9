#pragma once
// A capture back end for tests that records: a take runs until its stop flag
// is set, the listing and the window picture are what the test gives, and
// every request it was handed is kept for the test to look at.

#include <chrono>
#include <expected>
#include <mutex>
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

  void set_listing(std::expected<BackendListing, CaptureError> listing);
  void set_thumbnail(std::expected<WindowThumbnail, CaptureError> thumbnail);

  [[nodiscard]] std::vector<RecordingRequest> takes() const;
  [[nodiscard]] std::vector<Preview> previews() const;
  [[nodiscard]] std::size_t listings() const;  // how often sources were listed

 private:
  mutable std::mutex mutex_;
  std::expected<BackendListing, CaptureError> listing_{BackendListing{}};
  std::expected<WindowThumbnail, CaptureError> thumbnail_{std::unexpected(CaptureError::unsupported("no picture"))};
  std::vector<RecordingRequest> takes_;
  std::vector<Preview> previews_;
  std::size_t listings_ = 0;
};

}  // namespace corv::capture::testing
