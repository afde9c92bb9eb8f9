// The codecs of the records of regions.hpp, compiled once for the whole program.
#include "corv/project/regions.hpp"

CORV_JSON_INSTANTIATE(corv::project::PlacedRegion);
