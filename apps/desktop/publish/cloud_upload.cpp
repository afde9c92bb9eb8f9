/*
 * Uploads a recorded take to S3-style cloud storage with one signed PUT. upload_take_to_cloud
 * checks the storage settings and then the take on disk, and opens the take once as a regular
 * file. It hashes the file, builds the object key and signature from one clock reading, and
 * streams the same descriptor as the request body. copy_to_cloud loads the effective settings and
 * resolves a path inside the library before handing over. Settings that are not ready are answered
 * with their status sentence as a success value, not as an error.
 */
#include "corv/publish/cloud_upload.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/net/digest.hpp"
#include "corv/settings/home.hpp"
#include "corv/net/http_client.hpp"
#include "corv/publish/s3_signing.hpp"
#include "corv/library/take_files.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/base/try.hpp"

namespace corv::desktop {
namespace {

constexpr std::size_t kHashBuffer = 65536;

// The hash of the file's bytes, read from the start; the file is left at its
// start again, ready to be sent.
[[nodiscard]] std::expected<std::string, std::string> payload_hash(const OpenedFile& file,
                                                                   const std::filesystem::path& path) {
  Sha256 hash;
  std::array<char, kHashBuffer> buffer;
  while (true) {
    ssize_t n = ::read(file.fd.get(), buffer.data(), buffer.size());
    // A read interrupted by a signal is retried; any other failure gives the file error text for
    // the path.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(file_error_text(path, errno));
    if (n == 0) break;
    hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  // Rewinding is needed because the same descriptor is later sent as the body; without it the
  // upload would start at end of file.
  if (::lseek(file.fd.get(), 0, SEEK_SET) != 0) return std::unexpected(file_error_text(path, errno));
  return hex_lower(hash.finish());
}

// Milliseconds and seconds since 1970; 0 for a clock set earlier.
std::uint64_t unix_ms_now() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return ms.count() < 0 ? 0 : static_cast<std::uint64_t>(ms.count());
}

}  // namespace

std::expected<std::string, std::string> cloud_object_key(const std::filesystem::path& take, std::uint64_t unix_ms) {
  const std::string name = take.filename().native();
  // Refuses an empty file name (as for a path ending in a slash), a name that is not valid UTF-8,
  // and any name holding ".." anywhere, e.g. "my..take.mp4".
  if (name.empty() || !text::is_valid_utf8(name) || name.find("..") != std::string::npos)
    return std::unexpected(std::string("that file has no name"));
  // For example, unix_ms 0 and "a.mp4" give "videos/0-a.mp4".
  return fmt::format("videos/{}-{}", unix_ms, name);
}

std::string upload_content_type(const std::filesystem::path& take) {
  const std::string name = take.filename().native();
  auto dot = name.rfind('.');
  // A name whose only dot is its first character, like ".webm", counts as having no extension;
  // matching is case-sensitive, so "MOV" falls through to mp4.
  std::string_view extension = dot == std::string::npos || dot == 0 ? std::string_view()
                                                                    : std::string_view(name).substr(dot + 1);
  if (extension == "webm") return "video/webm";
  if (extension == "mov") return "video/quicktime";
  if (extension == "mkv") return "video/x-matroska";
  return "video/mp4";
}

std::expected<std::string, std::string> upload_take_to_cloud(const StorageSettings& settings,
                                                             const std::filesystem::path& take,
                                                             const http::ClientSetup& client) {
  auto readiness = missing_cloud_settings(settings);
  // Not-ready settings return their status sentence as a value before the take is looked at.
  if (readiness.kind != CloudReadiness::Kind::ready) return cloud_storage_status_text(readiness);
  CORV_TRY(project::check_take_on_disk(take));

  // One open for the hash and the body, and only of a regular file: a FIFO
  // put in the take's place after the check above would hold the upload.
  auto file = CORV_TRY(open_regular_file(take));
  auto hash = CORV_TRY(payload_hash(file, take));
  // The length header uses the size recorded by the same open whose descriptor becomes the body.
  const std::uint64_t size = file.size;
  std::uint64_t now_ms = unix_ms_now();
  auto key = CORV_TRY(cloud_object_key(take, now_ms));
  // The key and the signature's timestamp use the same reading: 1500 ms, for example, signs as
  // second 1.
  auto signed_put = CORV_TRY(sign_s3_put(settings, key, hash, amz_timestamp(static_cast<std::int64_t>(now_ms / 1000))));

  http::Request request{
      .method = "PUT",
      .url = signed_put.address,
      .headers = {{"Authorization", signed_put.authorization},
                  {"x-amz-date", signed_put.timestamp},
                  {"x-amz-content-sha256", signed_put.payload_hash},
                  {"Content-Type", upload_content_type(take)},
                  {"Content-Length", std::to_string(size)}},
      .body = http::FileBody{file.fd.get(), size},
  };
  auto answer = http::send(request, client);
  if (answer) return fmt::format("Uploaded to Cloudflare R2. Object address: {}", signed_put.address);
  // A storage reply with a status is reported with that status and its body; otherwise the request
  // got no answer, and the client's description is given.
  if (answer.error().response)
    return std::unexpected(fmt::format("R2 refused the upload ({}). {}", answer.error().response->status,
                                       answer.error().response->body_text()));
  return std::unexpected(fmt::format("R2 upload did not start: {}", answer.error().description));
}

std::expected<std::string, std::string> copy_to_cloud(const std::filesystem::path& home, const std::filesystem::path& library,
                                                      std::string_view path, const AppTools& tools) {
  auto settings = load_effective_storage_settings(home, tools.environment);
  auto readiness = missing_cloud_settings(settings);
  if (readiness.kind != CloudReadiness::Kind::ready) return cloud_storage_status_text(readiness);
  // An empty path names no file, like any other path with nothing behind it.
  if (path.empty()) return std::unexpected(std::string(project::kTakeNotOnDisk));
  auto take = CORV_TRY(check_take_in_library(library, path));
  // Only the CA file from the tools is passed to the HTTP client.
  return upload_take_to_cloud(settings, take, {.ca_file = tools.ca_file});
}

}  // namespace corv::desktop
