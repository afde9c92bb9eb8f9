// The codecs of the records of transcript.hpp, compiled once for the whole program.
#include "corv/project/transcript.hpp"

CORV_JSON_INSTANTIATE(corv::project::TranscriptCue);
CORV_JSON_INSTANTIATE(corv::project::TranscriptStatus);
