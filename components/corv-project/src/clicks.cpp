// The codecs of the records of clicks.hpp, compiled once for the whole program.
#include "corv/project/clicks.hpp"

CORV_JSON_INSTANTIATE(corv::project::ZoomEdit);
CORV_JSON_INSTANTIATE(corv::project::ClickEvent);
