/*
 * Probes and stores stream destinations. An http or https address is probed as a WHIP endpoint;
 * any other address has the environment stream key joined into it and is tried as RTMP through
 * ffmpeg. Probe results are recorded against presets in the presets file under the data folder,
 * and the callers that change presets get the reloaded list back. The environment key is read from
 * CORVANTA_STREAM_KEY through the app's tools on each call.
 */
#include "corv/stream/stream_destinations.hpp"

#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/capture/destination_test.hpp"
#include "corv/capture/stream_address.hpp"
#include "corv/stream/whip_probe.hpp"

namespace corv::desktop {
namespace {

bool is_http(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

std::optional<std::string_view> as_view(const std::optional<std::string>& key) {
  return key ? std::optional<std::string_view>(*key) : std::nullopt;
}

}  // namespace

std::optional<std::string> environment_stream_key(const AppTools& tools) {
  // An unset variable is passed on as nullopt, which leaves stream_key_from to decide what an
  // absent key means.
  const std::string* value = tools.environment.find("CORVANTA_STREAM_KEY");
  return capture::stream_key_from(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

WhipProbeSetup whip_probe_setup(const AppTools& tools) {
  return WhipProbeSetup{.client = {.ca_file = tools.ca_file}, .environment_key = environment_stream_key(tools)};
}

std::expected<std::string, std::string> test_stream(std::string_view url_in, const AppTools& tools) {
  std::string_view url = text::trim(url_in);
  auto setup = whip_probe_setup(tools);
  const auto& key = setup.environment_key;
  std::expected<std::string, capture::CaptureError> tested;
  if (is_http(url)) {
    tested = whip_destination_result(url, as_view(key), setup);
  } else {
    // If the key cannot be joined, that error returns at once and no ffmpeg run happens.
    auto joined = CORV_TRY(capture::add_stream_key_to_url(url, as_view(key)));
    tested = capture::test_rtmp_destination(joined, tools.ffmpeg);
  }
  if (!tested)
    return std::unexpected(capture::redact_stream_secrets(capture::format_capture_error(tested.error()), key));
  return std::move(*tested);
}

std::expected<std::vector<capture::StreamPreset>, std::string> test_all_stream_presets(
    const std::filesystem::path& data_folder, const AppTools& tools) {
  auto path = capture::stream_presets_path(data_folder);
  auto presets = CORV_TRY(capture::load_stream_presets(path));
  auto setup = whip_probe_setup(tools);
  for (const auto& preset : presets) {
    std::string result;
    if (is_http(preset.url)) {
      // Presets are probed with no explicit key, so WHIP gets only a key carried in the preset's
      // own address; RTMP presets run with their URL exactly as stored.
      result = test_whip_destination(preset.url, std::nullopt, setup).message;
    } else {
      auto tested = capture::test_rtmp_destination(preset.url, tools.ffmpeg);
      result = tested ? *tested : capture::format_capture_error(tested.error());
    }
    // A failed record ends the loop, so later presets keep their old results.
    CORV_TRY(capture::record_stream_test_by_name(path, preset.name, result, setup.environment_key));
  }
  // Reloads the file so the caller sees every result just recorded.
  return capture::load_stream_presets(path);
}

std::expected<std::vector<capture::StreamPreset>, std::string> save_stream_preset(
    const std::filesystem::path& data_folder, std::string_view name, std::string_view url) {
  return capture::store_stream_preset(capture::stream_presets_path(data_folder), name, url);
}

std::expected<std::vector<capture::StreamPreset>, std::string> list_stream_presets(
    const std::filesystem::path& data_folder) {
  return capture::load_stream_presets(capture::stream_presets_path(data_folder));
}

std::expected<std::vector<capture::StreamPreset>, std::string> remember_stream_test(
    const std::filesystem::path& data_folder, std::string_view url, std::string_view result, const AppTools& tools) {
  auto path = capture::stream_presets_path(data_folder);
  CORV_TRY(capture::record_stream_test_by_url(path, url, result, environment_stream_key(tools)));
  return capture::load_stream_presets(path);
}

}  // namespace corv::desktop
