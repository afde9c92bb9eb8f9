/*
 * Uploads an exported video to YouTube in three requests, each sent only if the one before
 * succeeded. First a refresh token is traded for an access token at the OAuth token endpoint. Next
 * a resumable upload session is opened with the video's JSON metadata. Last, the whole file is
 * sent in one PUT to the session URL named in the answer's Location header. Every request is
 * marked secret. Any failure ends the upload with a sentence for the user, and success yields a
 * sentence with the video's short link.
 */
#include "corv/publish/youtube_upload.hpp"

#include <fmt/format.h>

#include "corv/base/json.hpp"
#include "corv/base/text.hpp"
#include "corv/base/url_encode.hpp"
#include "corv/publish/publish_requests.hpp"
#include "publish_files.hpp"

namespace corv::desktop {
namespace {

// A request's answer with a 2xx status, as the body; anything else as the
// upload's sentence.
std::expected<std::string, std::string> body_of(const std::expected<http::Response, http::Error>& answer) {
  // A transport failure (no answer at all) becomes its error text. An answer that did arrive is
  // judged by its status below.
  if (!answer) return std::unexpected(http_error_text(answer.error()));
  // A non-2xx answer becomes a sentence such as "HTTP 400: …" with the body trimmed, as the tests
  // show.
  return response_body_or_error(*answer);
}

// Posts a form-encoded refresh-token grant and returns the "access_token" string from the JSON
// answer. A missing or non-string value (e.g. 7) and an array body all give the same sentence.
// Unparsable JSON gives the parser's own text.
std::expected<std::string, std::string> fetch_access_token(const PublishServices& services,
                                                           std::string_view client_id,
                                                           std::string_view client_secret,
                                                           std::string_view refresh_token) {
  http::Request request{
      .method = "POST",
      .url = services.addresses.google_oauth + "/token",
      .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
      .body = form_encode({{"client_id", std::string(client_id)},
                           {"client_secret", std::string(client_secret)},
                           {"refresh_token", std::string(refresh_token)},
                           {"grant_type", "refresh_token"}}),
      .secret = true,
  };
  // CORV_TRY returns the error at once, so a failed token request is the only request sent.
  auto body = CORV_TRY(body_of(services.send(request)));
  auto parsed = json::parse(body);
  if (!parsed) return std::unexpected(parsed.error().text());
  // Indexing a non-object (such as "[]") yields no string here, so it falls to the same message as
  // a missing field.
  const std::string* token = (*parsed)["access_token"].as_string();
  if (!token) return std::unexpected(std::string("YouTube did not return an access token"));
  return *token;
}

}  // namespace

// Fetches the token before checking the file, so an empty export is only reported after one
// request. Returns the success sentence, or the first step's failure as text.
std::expected<std::string, std::string> upload_to_youtube(const PublishServices& services, std::string_view client_id,
                                                          std::string_view client_secret,
                                                          std::string_view refresh_token,
                                                          const std::filesystem::path& video, std::string_view title) {
  auto access_token = CORV_TRY(fetch_access_token(services, client_id, client_secret, refresh_token));
  auto size = CORV_TRY(publish_files::size_of(video));
  // Refused before any session is opened. The range header below names bytes 0 to size - 1, which
  // needs at least one byte.
  if (size == 0) return std::unexpected(std::string("the export is empty"));

  const std::string bearer = "Bearer " + access_token;
  // The title is cut to 100 characters (not bytes) and the video is always created private.
  json::Value metadata(json::Value::Object{
      {"snippet", json::Value::Object{{"description", "Uploaded from Corvanta"},
                                      {"title", json::Value(text::take_chars(title, 100))}}},
      {"status", json::Value::Object{{"privacyStatus", "private"}}},
  });
  // The X-Upload headers announce the length and type of the bytes that will follow in the PUT.
  http::Request start{
      .method = "POST",
      .url = services.addresses.youtube_upload + "/upload/youtube/v3/videos?uploadType=resumable&part=snippet,status",
      .headers = {{"Authorization", bearer},
                  {"Content-Type", "application/json; charset=UTF-8"},
                  {"X-Upload-Content-Length", std::to_string(size)},
                  {"X-Upload-Content-Type", "video/mp4"}},
      .body = json::to_compact(metadata),
      .secret = true,
  };
  auto started = services.send(start);
  if (!started) return std::unexpected(http_error_text(started.error()));
  // Whatever its status, the answer must name where the file goes.
  auto location = started->header("Location");
  // Only an https session URL is used. A plain-http or missing Location stops the upload before
  // the file is opened.
  if (!location || location->size() < 8 || !location->starts_with("https://"))
    return std::unexpected(std::string("YouTube did not return an upload URL"));

  // The file is opened only once a session exists. Its handle is passed to the body and stays open
  // until send returns.
  auto file = CORV_TRY(publish_files::open_for_reading(video));
  // The whole file goes in one request. For a 10-byte export the range is "bytes 0-9/10".
  http::Request put{
      .method = "PUT",
      .url = *location,
      .headers = {{"Authorization", bearer},
                  {"Content-Type", "video/mp4"},
                  {"Content-Length", std::to_string(size)},
                  {"Content-Range", fmt::format("bytes 0-{}/{}", size - 1, size)}},
      .body = http::FileBody{file.get(), size},
      .secret = true,
  };
  auto body = CORV_TRY(body_of(services.send(put)));
  auto parsed = json::parse(body);
  // Both a body that is not JSON and one without a string "id" end here. The message quotes at
  // most 300 characters of the trimmed body.
  const std::string* id = parsed ? (*parsed)["id"].as_string() : nullptr;
  if (!id)
    return std::unexpected(
        fmt::format("YouTube upload did not return a video id: {}", text::take_chars(text::trim(body), 300)));
  return fmt::format("Uploaded to YouTube as a private video. https://youtu.be/{}", *id);
}

}  // namespace corv::desktop
