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

std::expected<std::string, std::string> test_stream(std::string_view url_in, const std::string& ffmpeg) {
  std::string_view url = text::trim(url_in);
  auto key = capture::read_stream_key();
  std::expected<std::string, capture::CaptureError> tested;
  if (is_http(url)) {
    tested = whip_destination_result(url, as_view(key));
  } else {
    auto joined = CORV_TRY(capture::add_stream_key_to_url(url, as_view(key)));
    tested = capture::test_rtmp_destination(joined, ffmpeg);
  }
  if (!tested) return std::unexpected(capture::redact_stream_secrets(capture::format_capture_error(tested.error())));
  return std::move(*tested);
}

std::expected<std::vector<capture::StreamPreset>, std::string> test_all_stream_presets(
    const std::filesystem::path& data_folder, const std::string& ffmpeg) {
  auto path = capture::stream_presets_path(data_folder);
  auto presets = CORV_TRY(capture::load_stream_presets(path));
  for (const auto& preset : presets) {
    std::string result;
    if (is_http(preset.url)) {
      result = test_whip_destination(preset.url, std::nullopt).message;
    } else {
      auto tested = capture::test_rtmp_destination(preset.url, ffmpeg);
      result = tested ? *tested : capture::format_capture_error(tested.error());
    }
    CORV_TRY(capture::record_stream_test_by_name(path, preset.name, result));
  }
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
    const std::filesystem::path& data_folder, std::string_view url, std::string_view result) {
  auto path = capture::stream_presets_path(data_folder);
  CORV_TRY(capture::record_stream_test_by_url(path, url, result));
  return capture::load_stream_presets(path);
}

}  // namespace corv::desktop
