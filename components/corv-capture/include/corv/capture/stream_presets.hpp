#pragma once
// The user's saved live-stream destinations, "stream-presets.json" in the
// data folder, each with the outcome of its last test. Addresses are stored
// normalised: without what follows an RTMP application name (where the key
// goes), without "authorization" and "bearer" query pieces, and without a
// user part, so the same destination with or without its key is one preset
// and no secret lands in the file.
//
// An empty, damaged or too large file is reported and never replaced: every
// change loads first and stops at a load failure. Each change loads, changes
// and saves under the file's lock, so changes made at once by several
// processes are all kept.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"

namespace corv::capture {

inline constexpr std::string_view kStreamPresetsFileName = "stream-presets.json";

struct StreamPreset {
  std::string id;  // the creation time in Unix milliseconds, in decimal, moved on until no other preset has it
  std::string name;
  std::string url;
  std::string last_test;
  std::uint64_t last_test_unix_ms = 0;

  bool operator==(const StreamPreset&) const = default;
};

constexpr auto describe(std::type_identity<StreamPreset>) {
  using namespace corv::json;
  using P = StreamPreset;
  return record<P>("StreamPreset", required("id", &P::id), required("name", &P::name), required("url", &P::url),
                   field("lastTest", &P::last_test), field("lastTestUnixMs", &P::last_test_unix_ms));
}

[[nodiscard]] std::filesystem::path stream_presets_path(const std::filesystem::path& data_folder);

// The normalised address, or the empty text when it is not usable.
[[nodiscard]] std::string normalize_stream_url(std::string_view address);

[[nodiscard]] std::expected<std::vector<StreamPreset>, std::string> load_stream_presets(
    const std::filesystem::path& path);
[[nodiscard]] std::expected<void, std::string> save_stream_presets_file(const std::filesystem::path& path,
                                                                        const std::vector<StreamPreset>& presets);

// Adds a destination or changes the one its name or address matches; the
// whole list after the change.
[[nodiscard]] std::expected<std::vector<StreamPreset>, std::string> store_stream_preset(
    const std::filesystem::path& path, std::string_view name, std::string_view address);

// Stores a test's result (masked, the environment's stream `key` too;
// trimmed) with the current time on the preset of that name, and answers it.
[[nodiscard]] std::expected<StreamPreset, std::string> record_stream_test_by_name(const std::filesystem::path& path,
                                                                                  std::string_view name,
                                                                                  std::string_view result,
                                                                                  const std::optional<std::string>& key);

// The same on the preset of that address; none when no preset has it.
[[nodiscard]] std::expected<std::optional<StreamPreset>, std::string> record_stream_test_by_url(
    const std::filesystem::path& path, std::string_view address, std::string_view result,
    const std::optional<std::string>& key);

}  // namespace corv::capture
