#include "corv/settings/app_tools.hpp"

#include "corv/capture/ffmpeg_program.hpp"

namespace corv::desktop {

AppTools AppTools::from_environment() {
  return AppTools{.ffmpeg = capture::find_ffmpeg(), .transcribers = project::TranscriberSetup::from_environment()};
}

}  // namespace corv::desktop
