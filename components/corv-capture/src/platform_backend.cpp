// This platform's capture back end. It has no capture engine: a take, a
// window picture, the live preview and a project session answer their
// unsupported texts, and the listing comes from the Linux capture plan.
#include <mutex>
#include <optional>

#include "corv/base/command_thread.hpp"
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
    return linux_source_list(plan_for_listing());
  }
  std::expected<WindowThumbnail, CaptureError> window_thumbnail() override {
    return std::unexpected(CaptureError::unsupported("Window thumbnails need macOS."));
  }
  std::string live_preview_status() override { return "Live preview is not available on this system."; }
  void start_live_preview(const RecordingRequest&, std::uint32_t) override {}
  std::expected<std::unique_ptr<EventWorker>, CaptureError> start_project_capture(const ProjectSession&,
                                                                                  const std::vector<std::string>&,
                                                                                  std::uint32_t) override {
    return std::unexpected(CaptureError::unsupported("ISO capture is implemented for macOS"));
  }

 private:
  // xdpyinfo is a child program, which would hold every later command behind
  // a serial one: there the plan the last listing elsewhere probed serves.
  LinuxCapturePlan plan_for_listing() {
    if (command_thread::is_serial()) {
      std::lock_guard lock(mutex_);
      if (last_plan_) return *last_plan_;
      return probe_linux_capture(environment_, XdpyinfoRun{.ask = false});
    }
    auto plan = probe_linux_capture(environment_);
    std::lock_guard lock(mutex_);
    last_plan_ = plan;
    return plan;
  }

  // The display variables as the studio started with them: the back end is
  // made at start-up.
  const CaptureEnvironment environment_ = CaptureEnvironment::from_process();
  std::mutex mutex_;
  std::optional<LinuxCapturePlan> last_plan_;
};

}  // namespace

std::shared_ptr<CaptureBackend> make_platform_capture_backend() { return std::make_shared<PlatformCaptureBackend>(); }

}  // namespace corv::capture
