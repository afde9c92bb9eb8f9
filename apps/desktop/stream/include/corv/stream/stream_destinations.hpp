#pragma once
// The stream destination commands' work: testing one address or every saved
// destination, and keeping the saved destinations in the data folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/capture/stream_presets.hpp"
#include "corv/settings/app_tools.hpp"
#include "corv/stream/whip_probe.hpp"

namespace corv::desktop {

// CORVANTA_STREAM_KEY as the studio started with it (`capture::stream_key_from`).
[[nodiscard]] std::optional<std::string> environment_stream_key(const AppTools& tools);

// The WHIP probe's setup of this run: the tools' HTTP client and stream key.
[[nodiscard]] WhipProbeSetup whip_probe_setup(const AppTools& tools);

// Tests one address: a WHIP endpoint (http/https) with the stream key of the
// environment when the address carries none, or an RTMP/RTMPS destination
// with the key joined, tried with the tools' ffmpeg. The test's sentence, or
// its failure masked.
[[nodiscard]] std::expected<std::string, std::string> test_stream(std::string_view url, const AppTools& tools);

// Tests every saved destination as stored (no key from the environment),
// records each result on it, and answers the list as it then stands.
[[nodiscard]] std::expected<std::vector<capture::StreamPreset>, std::string> test_all_stream_presets(
    const std::filesystem::path& data_folder, const AppTools& tools);

[[nodiscard]] std::expected<std::vector<capture::StreamPreset>, std::string> save_stream_preset(
    const std::filesystem::path& data_folder, std::string_view name, std::string_view url);
[[nodiscard]] std::expected<std::vector<capture::StreamPreset>, std::string> list_stream_presets(
    const std::filesystem::path& data_folder);
// Stores a result (the environment's stream key masked) on the destination of
// that address, when one has it, and answers the list.
[[nodiscard]] std::expected<std::vector<capture::StreamPreset>, std::string> remember_stream_test(
    const std::filesystem::path& data_folder, std::string_view url, std::string_view result, const AppTools& tools);

}  // namespace corv::desktop
