// This platform's capture back end. It has no capture engine: a take, a
// window picture and the live preview answer their unsupported texts, and
// the listing comes from the Linux capture plan.
#include "corv/capture/backend.hpp"
#include "corv/capture/linux_plan.hpp"

namespace corv::capture {
namespace {

class PlatformCaptureBackend final : public CaptureBackend {
 public:
  std::expected<RecordingOutcome, CaptureError> record(const RecordingRequest&, const Flag&) override {
    return std::unexpected(CaptureError::unsupported("this operating system has no capture backend"));
  }
  // Private windows cannot be told apart here, so the switch changes nothing.
  std::expected<BackendListing, CaptureError> list_sources(bool) override {
    return linux_source_list(probe_linux_capture(CaptureEnvironment::from_process()));
  }
  std::expected<WindowThumbnail, CaptureError> window_thumbnail() override {
    return std::unexpected(CaptureError::unsupported("Window thumbnails need macOS."));
  }
  std::string live_preview_status() override { return "Live preview is not available on this system."; }
  void start_live_preview(const RecordingRequest&, std::uint32_t) override {}
};

}  // namespace

std::shared_ptr<CaptureBackend> make_platform_capture_backend() { return std::make_shared<PlatformCaptureBackend>(); }

}  // namespace corv::capture
