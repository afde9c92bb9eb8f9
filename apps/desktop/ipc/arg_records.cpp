// The codecs of the records of arg_records.hpp, compiled once for the whole program.
#include "corv/ipc/arg_records.hpp"

CORV_JSON_INSTANTIATE(corv::shell::CameraBubbleDto);
CORV_JSON_INSTANTIATE(corv::shell::ShapeFieldDto);
CORV_JSON_INSTANTIATE(corv::shell::ChosenSource);
CORV_JSON_INSTANTIATE(corv::shell::ClipArg);
