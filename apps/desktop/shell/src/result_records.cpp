// The codecs of the records of result_records.hpp, compiled once for the whole program.
#include "corv/shell/result_records.hpp"

CORV_JSON_INSTANTIATE(corv::shell::CameraDevice);
CORV_JSON_INSTANTIATE(corv::shell::MicrophoneDevice);
CORV_JSON_INSTANTIATE(corv::shell::CaptureSupport);
CORV_JSON_INSTANTIATE(corv::shell::ScreenCaptureAccess);
CORV_JSON_INSTANTIATE(corv::shell::PermissionRow);
CORV_JSON_INSTANTIATE(corv::shell::PermissionStatus);
CORV_JSON_INSTANTIATE(corv::shell::PermissionReport);
CORV_JSON_INSTANTIATE(corv::shell::PreviewFrame);
CORV_JSON_INSTANTIATE(corv::shell::PersonRow);
