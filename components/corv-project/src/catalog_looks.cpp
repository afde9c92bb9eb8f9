/*
 * Turns an AudioMix into microphone, system and camera levels, giving 0 to a muted source and
 * clamping the others into 0 to 1, then passes the look records to CORV_JSON_INSTANTIATE.
 */
#include "corv/project/catalog_looks.hpp"

#include <algorithm>

namespace corv::project {

std::array<double, 3> mix_levels(const AudioMix& mix) {
  auto level = [](double value, bool mute) { return mute ? 0.0 : std::clamp(value, 0.0, 1.0); };
  return {level(mix.mic, mix.mic_mute), level(mix.system, mix.system_mute), level(mix.camera, mix.camera_mute)};
}

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::AudioMix);
CORV_JSON_INSTANTIATE(corv::project::PrompterScript);
CORV_JSON_INSTANTIATE(corv::project::detail::CameraRolesObjectForm);
CORV_JSON_INSTANTIATE(corv::project::detail::CameraRolesArrayForm);
