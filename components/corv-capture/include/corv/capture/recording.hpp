#pragma once
// What runs on a take's recording thread: the capture engine's entry, which
// checks and logs the request and hands a tidied copy to the back end, and
// the thread's body around it.

#include <expected>
#include <string>

#include "corv/capture/backend.hpp"

namespace corv::capture {

// Refuses a rate of 0 ("frames per second must be at least 1") without
// logging; otherwise logs one "record" event (target corv_engine) and records
// a tidied copy of the request. The caller's request stays as it was.
[[nodiscard]] std::expected<RecordingOutcome, CaptureError> record(CaptureBackend& backend,
                                                                   const RecordingRequest& request, const Flag& ready);

// The thread's body: installs the stop flag on the calling thread and
// records; a failure becomes its display text.
[[nodiscard]] std::expected<RecordingOutcome, std::string> recording_thread_main(CaptureBackend& backend,
                                                                                 const RecordingRequest& request,
                                                                                 Flag stop, const Flag& ready);

}  // namespace corv::capture
