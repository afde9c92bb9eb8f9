#pragma once
// The search for ffmpeg belongs to the capture library; the desktop code
// names it from here.

#include "corv/capture/ffmpeg_program.hpp"

namespace corv::desktop {

using capture::find_ffmpeg;

}  // namespace corv::desktop
