/*
 * A client for the share service that reaches it only through the http::Sender it is given.
 * upload_and_share runs a fixed sequence: check the extension, build the cookie, open the file,
 * then POST /api/upload for a signed address and key, PUT the file there, POST /api/videos and
 * POST /api/share. A failure after the upload call triggers one cleanup request, an abort while no
 * video record exists or a DELETE once one does; the cleanup's own answer is dropped. Every JSON
 * reply goes through read_reply: transport failure, then a status outside 200..299, then decoding
 * into one of the small described records.
 */
#include "corv/share/share_client.hpp"

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/text.hpp"
#include "corv/base/url_encode.hpp"

namespace corv::share {
namespace {

// The upload reply: the signed PUT address, the address recorded as the video's url, and the key
// that names the upload for an abort.
struct UploadBody {
  std::string presigned_url;
  std::string video_url;
  std::string key;
};
// Every field is required, so a reply missing one becomes a json error such as "missing field
// `key`".
constexpr auto describe(std::type_identity<UploadBody>) {
  using namespace corv::json;
  using B = UploadBody;
  return record<B>("UploadBody", required("presignedUrl", &B::presigned_url), required("videoUrl", &B::video_url),
                   required("key", &B::key));
}

struct VideoBody {
  std::string id;
};
constexpr auto describe(std::type_identity<VideoBody>) {
  using namespace corv::json;
  return record<VideoBody>("VideoBody", required("id", &VideoBody::id));
}

struct ShareBody {
  std::string share_link;
};
constexpr auto describe(std::type_identity<ShareBody>) {
  using namespace corv::json;
  return record<ShareBody>("ShareBody", required("shareLink", &ShareBody::share_link));
}

struct TokenBody {
  std::string token;
};
constexpr auto describe(std::type_identity<TokenBody>) {
  using namespace corv::json;
  return record<TokenBody>("TokenBody", required("token", &TokenBody::token));
}

// Opened before anything is asked of the service, and only as a regular
// file: a FIFO in the take's place would otherwise hold the upload forever.
std::expected<OpenedFile, ShareError> open_take(const std::filesystem::path& path) {
  auto opened = open_regular_file(path);
  // The opener's reason is prefixed, giving text such as "io: could not read <path>: not a regular
  // file".
  if (!opened) return std::unexpected(ShareError::io("could not read " + opened.error()));
  return std::move(*opened);
}

// The reply of one request as the status and body text; a failure before any
// reply is a transport error. (An answer of 400 or above comes back from the
// sender as a failure that still carries it.)
std::expected<http::Response, ShareError> reply_of(std::expected<http::Response, http::Error> sent) {
  // Status 400 or above arrives as an error still holding the response. Unwrapping it lets callers
  // treat every status in one place, so only a failure with no reply at all counts as transport.
  if (sent) return std::move(*sent);
  if (sent.error().response) return std::move(*sent.error().response);
  return std::unexpected(ShareError::transport(sent.error().description));
}

template <class Record>
std::expected<Record, ShareError> read_reply(std::expected<http::Response, http::Error> sent) {
  // Checks run in a set order: transport, then any status outside 200..299 (3xx included) with the
  // body kept as detail, and only then JSON decoding.
  auto reply = reply_of(std::move(sent));
  if (!reply) return std::unexpected(std::move(reply).error());
  std::string body = reply->body_text();
  if (reply->status < 200 || reply->status > 299)
    return std::unexpected(ShareError::http(static_cast<std::uint16_t>(reply->status), std::move(body)));
  auto record = json::from_text<Record>(body);
  if (!record) return std::unexpected(ShareError::json(record.error().text()));
  return std::move(*record);
}

// Every request is marked secret. The Cookie header follows Content-Type, and only when one is
// given, so the desktop exchange sends Content-Type alone.
http::Request json_post(std::string url, const json::Value::Object& body, std::string_view cookie) {
  http::Request request{.method = "POST",
                        .url = std::move(url),
                        .headers = {{"Content-Type", "application/json"}},
                        .body = json::to_compact(json::Value(body)),
                        .secret = true};
  if (!cookie.empty()) request.headers.push_back({"Cookie", std::string(cookie)});
  return request;
}

template <class Record>
std::expected<Record, ShareError> post_share_json(const http::Sender& send, std::string url, std::string_view cookie,
                                                  const json::Value::Object& body) {
  // The URL is the full address built by the caller.
  return read_reply<Record>(send(json_post(std::move(url), body, cookie)));
}

// Best effort: whatever the abort answers is dropped.
void abort_upload(const http::Sender& send, std::string_view base, std::string_view cookie, const std::string& key) {
  (void)send(json_post(fmt::format("{}/api/upload/abort", base), {{"key", key}}, cookie));
}

std::expected<void, ShareError> transfer(const http::Sender& send, const OpenedFile& file, const std::string& address,
                                         const std::string& content_type) {
  // The signed address is used exactly as the service gave it; it carries
  // its own authority, so no cookie goes with it.
  auto reply = reply_of(send(http::Request{.method = "PUT",
                                           .url = address,
                                           .headers = {{"Content-Type", content_type},
                                                       {"Content-Length", std::to_string(file.size)}},
                                           .body = http::FileBody{file.fd.get(), file.size},
                                           .secret = true}));
  // The same status rule as read_reply, but the reply body is kept only as error detail and never
  // decoded.
  if (!reply) return std::unexpected(std::move(reply).error());
  if (reply->status < 200 || reply->status > 299)
    return std::unexpected(ShareError::http(static_cast<std::uint16_t>(reply->status), reply->body_text()));
  return {};
}

}  // namespace

// Renders the error as kind and detail, with the status for Http.
std::string ShareError::text() const {
  switch (kind) {
    case Kind::Http: return fmt::format("http {}: {}", status, detail);
    case Kind::Transport: return "transport: " + detail;
    case Kind::Json: return "json: " + detail;
    case Kind::Io: return "io: " + detail;
  }
  // Reached only for a kind value outside the enum.
  return detail;
}

std::string trim_base_url(std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base);
}

std::string session_cookie_header(std::string_view base, std::string_view session_token) {
  bool secure = text::ascii_lowercase(text::trim(base)).starts_with("https://");
  return fmt::format("{}={}", secure ? "__Secure-better-auth.session_token" : "better-auth.session_token",
                     session_token);
}

std::expected<std::string, ShareError> share_content_type(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  auto dot = name.rfind('.');
  // The extension is what follows the last dot of the file name, so "a.b.mkv" gives mkv. A leading
  // dot as in ".mp4", or no dot at all, gives no extension.
  std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
  extension = text::ascii_lowercase(extension);
  if (extension == "mp4") return "video/mp4";
  if (extension == "mov") return "video/quicktime";
  if (extension == "webm") return "video/webm";
  if (extension == "mkv") return "video/x-matroska";
  // This rejection is reported as Kind::Transport, so its text starts with "transport:".
  return std::unexpected(ShareError::transport("share only accepts mp4, mov, webm, or mkv"));
}

std::expected<std::string, ShareError> upload_and_share(const http::Sender& send, std::string_view base,
                                                        std::string_view session_token,
                                                        const std::filesystem::path& path, std::string_view title,
                                                        std::string_view email) {
  std::string file_name = path.filename().native();
  // The name travels in the JSON body. An empty or non-UTF-8 name such as "\xff.mkv" is replaced,
  // while the content type still comes from the real extension.
  if (file_name.empty() || !text::is_valid_utf8(file_name)) file_name = "video.mp4";
  // The type and the file are checked before any request, so a rejected file sends nothing.
  auto content_type = CORV_TRY(share_content_type(path));
  const std::string cookie = session_cookie_header(base, session_token);
  auto file = CORV_TRY(open_take(path));

  // The size sent here is the one taken when the file was opened, and the PUT uses it too.
  auto upload = CORV_TRY(post_share_json<UploadBody>(
      send, fmt::format("{}/api/upload", base), cookie,
      {{"contentType", content_type}, {"filename", file_name}, {"size", json::Value::from_u64(file.size)}}));

  // Before a video record exists, cleanup is an abort by key. The transfer's error is what the
  // caller sees.
  if (auto sent = transfer(send, file, upload.presigned_url, content_type); !sent) {
    abort_upload(send, base, cookie, upload.key);
    return std::unexpected(std::move(sent).error());
  }
  // The duration is always sent as 0. The recorded url is the videoUrl from the upload reply, not
  // the signed address.
  auto video = post_share_json<VideoBody>(
      send, fmt::format("{}/api/videos", base), cookie,
      {{"duration", json::Value::from_u64(0)}, {"title", std::string(title)}, {"url", upload.video_url}});
  // The abort's own reply is ignored, so the error returned is the video call's.
  if (!video) {
    abort_upload(send, base, cookie, upload.key);
    return std::unexpected(std::move(video).error());
  }
  auto shared = post_share_json<ShareBody>(send, fmt::format("{}/api/share", base), cookie,
                                           {{"email", std::string(email)}, {"videoId", video->id}});
  // Once a video record exists, cleanup deletes it instead of aborting the upload. The DELETE
  // carries only the Cookie header and an empty body.
  if (!shared) {
    // The id is the service's own text: one path segment, whatever it holds.
    (void)send(http::Request{.method = "DELETE",
                             .url = fmt::format("{}/api/videos/{}", base, percent_encode(video->id)),
                             .headers = {{"Cookie", cookie}},
                             .body = {},
                             .secret = true});
    return std::unexpected(std::move(shared).error());
  }
  return std::move(shared->share_link);
}

// An empty cookie view means no Cookie header is sent. An empty token in the reply is returned as
// it is.
std::expected<std::string, ShareError> exchange_desktop_token(const http::Sender& send, std::string_view base,
                                                              std::string_view desktop_token) {
  auto reply = CORV_TRY(post_share_json<TokenBody>(send, fmt::format("{}/api/auth/desktop-exchange", base), {},
                                                   {{"token", std::string(desktop_token)}}));
  return std::move(reply.token);
}

}  // namespace corv::share
