// The codecs of the records of result_records.hpp, compiled once for the whole program.
#include "corv/studio/result_records.hpp"

namespace corv::shell {

// Copies each (shape, look) pair of the span into a ShapeLookEntry and keeps the span's order. An
// empty span gives an empty vector.
std::vector<ShapeLookEntry> shape_look_rows(std::span<const NamedShapeLook> looks) {
  std::vector<ShapeLookEntry> out;
  // The output has exactly one entry per input pair, so a single allocation is enough.
  out.reserve(looks.size());
  for (const auto& [shape, look] : looks) out.push_back(ShapeLookEntry{shape, look});
  return out;
}

}  // namespace corv::shell

CORV_JSON_INSTANTIATE(corv::shell::CameraDevice);
CORV_JSON_INSTANTIATE(corv::shell::MicrophoneDevice);
CORV_JSON_INSTANTIATE(corv::shell::CaptureSupport);
CORV_JSON_INSTANTIATE(corv::shell::ScreenCaptureAccess);
CORV_JSON_INSTANTIATE(corv::shell::PermissionRow);
CORV_JSON_INSTANTIATE(corv::shell::PermissionStatus);
CORV_JSON_INSTANTIATE(corv::shell::PermissionReport);
CORV_JSON_INSTANTIATE(corv::shell::PreviewFrame);
CORV_JSON_INSTANTIATE(corv::shell::PersonRow);
