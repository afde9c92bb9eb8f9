/*
 * Checks a stream address with check_stream_url and then declines to publish. A stop already set
 * gives "stream cancelled", and anything else gives the unsupported text. stream_stats returns
 * default-constructed stats.
 */
#include "corv/capture/publish.hpp"

#include "corv/capture/destination_test.hpp"

namespace corv::capture {

std::expected<void, CaptureError> publish_live_stream(const std::string& address,
                                                      const RecordingRequest& /*request*/, const std::atomic<bool>& stop,
                                                      std::atomic<bool>& /*live*/, const std::string& ffmpeg) {
  if (auto checked = check_stream_url(address, ffmpeg); !checked) return checked;
  // A cancellation is reported as a failure, not as unsupported.
  if (stop.load()) return std::unexpected(CaptureError::failed("stream cancelled"));
  return std::unexpected(CaptureError::unsupported(std::string(kPublishUnsupported)));
}

StreamStats stream_stats() { return {}; }

}  // namespace corv::capture
