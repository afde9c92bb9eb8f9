#pragma once
// Copying a take into S3-compatible object storage (Cloudflare R2 or any
// service that takes the same requests) with one signed, path-style PUT.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "corv/net/http_client.hpp"
#include "corv/settings/app_tools.hpp"
#include "corv/settings/storage_settings.hpp"

namespace corv::desktop {

// "videos/", the moment in milliseconds since 1970, "-" and the file's own
// name, kept as it is. Error: "that file has no name" when the path ends in
// no name, the name is not valid UTF-8 or holds "..".
[[nodiscard]] std::expected<std::string, std::string> cloud_object_key(const std::filesystem::path& take,
                                                                       std::uint64_t unix_ms);

// The Content-Type of an upload, from the extension as written: "webm",
// "mov" and "mkv" have their own, anything else is "video/mp4".
std::string upload_content_type(const std::filesystem::path& take);

// Uploads the file and answers "Uploaded to Cloudflare R2. Object address: "
// with the address. While cloud storage is off or incomplete the answer is
// that state's sentence, as a success, and nothing is read or sent. Blocks
// for the whole transfer; the file is streamed, never held in memory.
[[nodiscard]] std::expected<std::string, std::string> upload_take_to_cloud(const StorageSettings& settings,
                                                                           const std::filesystem::path& take,
                                                                           const http::ClientSetup& client);

// The `copy_to_cloud` command: the effective settings of the home root (with
// the overrides of `tools`); once cloud storage is ready, only a file inside
// the session's library folder is uploaded ("that take is not in the library"
// otherwise).
[[nodiscard]] std::expected<std::string, std::string> copy_to_cloud(const std::filesystem::path& home,
                                                                    const std::filesystem::path& library,
                                                                    std::string_view path, const AppTools& tools);

}  // namespace corv::desktop
