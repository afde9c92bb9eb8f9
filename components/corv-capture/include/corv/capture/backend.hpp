#pragma once
// The capture back end: the only place where screens, windows, cameras and
// microphones would be read. The rest of the program calls it through this
// interface. The program runs this platform's back end
// (`make_platform_capture_backend`); tests hand the session a back end of
// their own (corv-capture-testing) when they need one that records.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corv/capture/capture_error.hpp"
#include "corv/capture/project_session.hpp"
#include "corv/capture/request.hpp"

namespace corv::capture {

// What a finished take returns.
struct RecordingOutcome {
  std::string path;
  double seconds = 0;

  bool operator==(const RecordingOutcome&) const = default;
};

// One capturable display or window as the back end reports it.
struct BackendSource {
  std::string name;
  std::uint32_t id = 0;
  std::uint32_t width = 0;   // 0 when unknown
  std::uint32_t height = 0;  // 0 when unknown
  bool is_window = false;

  bool operator==(const BackendSource&) const = default;
};

struct BackendListing {
  std::vector<BackendSource> sources;
  std::optional<std::string> auto_label;  // "Auto · " and the display's name
  std::optional<std::uint32_t> auto_display_id;

  bool operator==(const BackendListing&) const = default;
};

// A window picture: 4 bytes per pixel (red, green, blue, alpha), rows from the top.
struct WindowThumbnail {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;

  // Records one take on the calling thread: sets `ready` once the take runs
  // and ends it when the stop flag installed on this thread becomes true.
  [[nodiscard]] virtual std::expected<RecordingOutcome, CaptureError> record(const RecordingRequest& request,
                                                               const Flag& ready) = 0;
  // The capturable sources; `hide_private` asks to leave private windows out.
  [[nodiscard]] virtual std::expected<BackendListing, CaptureError> list_sources(bool hide_private) = 0;
  // A picture of a window (the back end knows which).
  [[nodiscard]] virtual std::expected<WindowThumbnail, CaptureError> window_thumbnail() = 0;
  // The live preview's note.
  virtual std::string live_preview_status() = 0;
  // Replaces the live preview with one of `request` at `long_edge` pixels.
  virtual void start_live_preview(const RecordingRequest& request, std::uint32_t long_edge) = 0;
  // Starts capturing each planned track of the session into its file until
  // the session's stop flag is set; gives the worker that records the
  // session's clicks, or none.
  virtual std::expected<std::unique_ptr<EventWorker>, CaptureError> start_project_capture(
      const ProjectSession& session, const std::vector<std::string>& exclude_apps, std::uint32_t output_long_edge) = 0;
};

// This platform's back end: nothing is recorded, no window picture and no
// live preview; sources are listed from the Linux capture plan.
std::shared_ptr<CaptureBackend> make_platform_capture_backend();

// The stop flag of the calling thread's recording, replacing an earlier one;
// released when the thread ends.
void install_stop_flag(Flag stop);
// The flag installed on the calling thread, or none.
Flag installed_stop_flag();

// Hands the request to the live preview at the edge of `hint`: 960 below 2,
// else `even_long_edge` of the hint capped at 8192.
void with_preview_long_edge(CaptureBackend& backend, const RecordingRequest& request, std::uint32_t hint);
std::uint32_t live_preview_edge(std::uint32_t hint);

// The preview's long edge for a view of css_width x css_height at `scale`
// showing a source of source_width x source_height.
std::uint32_t preview_long_edge(std::uint32_t css_width, std::uint32_t css_height, double scale,
                                std::uint32_t source_width, std::uint32_t source_height);

// Rounded down, at least 2, made even.
std::uint32_t even_long_edge(double value);

}  // namespace corv::capture
