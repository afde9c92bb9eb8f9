#pragma once
// The continuous live publisher and its statistics. This platform has no
// publisher: a stream start runs the address check and then ends with the
// unsupported error, and the statistics stay empty.

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "corv/base/json.hpp"
#include "corv/capture/capture_error.hpp"
#include "corv/capture/request.hpp"

namespace corv::capture {

inline constexpr std::string_view kPublishUnsupported =
    "publishing a live stream needs capture, and this operating system has no capture backend";

// Publishes what `request` captures to `address` (the key already joined)
// until `stop` is set; sets `live` once the stream is live.
[[nodiscard]] std::expected<void, CaptureError> publish_live_stream(const std::string& address,
                                                                    const RecordingRequest& request,
                                                                    const std::atomic<bool>& stop,
                                                                    std::atomic<bool>& live,
                                                                    const std::string& ffmpeg);

struct StreamStats {
  bool reconnecting = false;
  std::uint32_t retries = 0;
  std::uint32_t bitrate_kbps = 0;
  std::uint64_t dropped_frames = 0;

  bool operator==(const StreamStats&) const = default;
};

constexpr auto describe(std::type_identity<StreamStats>) {
  using namespace corv::json;
  using S = StreamStats;
  return record<S>("StreamStats", required("reconnecting", &S::reconnecting), required("retries", &S::retries),
                   required("bitrateKbps", &S::bitrate_kbps), required("droppedFrames", &S::dropped_frames));
}

[[nodiscard]] StreamStats stream_stats();

}  // namespace corv::capture
