// The codecs of the records of bubbles.hpp, compiled once for the whole program.
#include "corv/project/bubbles.hpp"

CORV_JSON_INSTANTIATE(corv::project::BubbleSegment);
