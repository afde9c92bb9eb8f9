/*
 * Posts an exported video to X. An INIT form announces the size and returns a media id, APPEND
 * requests send the file in numbered multipart pieces, and FINALIZE closes the upload. STATUS
 * requests are then polled while X processes the video, and a JSON request to the posts API
 * publishes it with the title. Every request carries an OAuth 1.0a HMAC-SHA1 header with a fresh
 * nonce and timestamp; only form and query pairs enter the signature. Sending, the clock and
 * pausing all come from PublishServices, so the polling limit follows the clock supplied.
 */
#include "corv/publish/x_upload.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "corv/base/base64.hpp"
#include "corv/base/json.hpp"
#include "corv/base/text.hpp"
#include "corv/net/digest.hpp"
#include "corv/publish/publish_requests.hpp"
#include "publish_files.hpp"

namespace corv::desktop {
namespace {

// When each read fills its piece, a 9 MiB file goes as pieces of 4, 4 and 1 MiB, segments 0 to 2.
constexpr std::size_t kPieceSize = 4 * 1024 * 1024;
constexpr std::string_view kBoundary = "corvanta-x-upload";
// The limit is checked before each STATUS request and must be exceeded, not just reached.
constexpr auto kProcessingLimit = std::chrono::seconds(60);
constexpr auto kStatusPause = std::chrono::seconds(2);

// The six protocol parameters, unencoded. Their order does not matter, because
// oauth1_signature_base sorts all parameters.
FormPairs oauth_parameters(const XCredentials& c, std::string_view nonce, std::string_view timestamp) {
  return {{"oauth_consumer_key", c.api_key},          {"oauth_nonce", std::string(nonce)},
          {"oauth_signature_method", "HMAC-SHA1"},    {"oauth_timestamp", std::string(timestamp)},
          {"oauth_token", c.access_token},            {"oauth_version", "1.0"}};
}

// A transport failure becomes its error text. Otherwise response_body_or_error decides from the
// response whether its body is the answer.
std::expected<std::string, std::string> body_of(const std::expected<http::Response, http::Error>& answer) {
  if (!answer) return std::unexpected(http_error_text(answer.error()));
  return response_body_or_error(*answer);
}

// A request to X with a fresh nonce and timestamp, signed for `signed_pairs`.
http::Request x_request(std::string method, std::string address, const FormPairs& signed_pairs,
                        const XCredentials& credentials) {
  // The same nonce and timestamp go into the signature and the header. The signed pairs must
  // therefore be exactly the pairs the request sends in its body or query.
  std::string auth = sign_oauth1_header(method, address, signed_pairs, credentials, make_oauth_nonce(),
                                        unix_seconds_text());
  return http::Request{.method = std::move(method),
                       .url = std::move(address),
                       .headers = {{"Authorization", std::move(auth)}},
                       .body = {},
                       .secret = true};
}

// The same pairs are signed and form-encoded as the body, which keeps the signature and the body
// in step.
http::Request form_post(const std::string& address, const FormPairs& pairs, const XCredentials& credentials) {
  auto request = x_request("POST", address, pairs, credentials);
  request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  request.body = form_encode(pairs);
  return request;
}

// The multipart lines in front of a piece of the file.
void append_head(std::string& body, std::string_view media_id, std::size_t segment) {
  // Each field is a boundary line, a disposition header, a blank line and the value. The media
  // part's head ends with its blank line, so the file bytes follow directly; the caller adds the
  // closing boundary after them.
  auto part = [&](std::string_view name, std::string_view value) {
    body += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n{}\r\n", kBoundary, name, value);
  };
  part("command", "APPEND");
  part("media_id", media_id);
  part("segment_index", std::to_string(segment));
  body += fmt::format(
      "--{}\r\nContent-Disposition: form-data; name=\"media\"; filename=\"chunk.mp4\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n",
      kBoundary);
}

// "media_id_string" as sent, else a whole non-negative "media_id".
std::optional<std::string> media_id_of(std::string_view body) {
  // Non-JSON yields no id. A string id is taken as sent. Otherwise only a whole number of 0 or
  // more counts, so -5, 1.5, or a numeric media_id_string without media_id, all give none.
  auto parsed = json::parse(body);
  if (!parsed) return std::nullopt;
  if (const std::string* id = (*parsed)["media_id_string"].as_string()) return *id;
  if (auto id = (*parsed)["media_id"].as_u64()) return std::to_string(*id);
  return std::nullopt;
}

// One read of at most `room` bytes; 0 at the end of the file.
std::expected<std::size_t, std::string> read_once(int fd, char* into, std::size_t room,
                                                  const std::filesystem::path& video) {
  while (true) {
    // Retried only when interrupted; any other failure reports the file and errno. A short read is
    // returned as it is, so a piece can be smaller than kPieceSize.
    ssize_t n = ::read(fd, into, room);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(publish_files::file_error(video, errno));
  }
}

}  // namespace

std::string oauth1_signature_base(std::string_view method, std::string_view address, const FormPairs& pairs,
                                  const XCredentials& credentials, std::string_view nonce,
                                  std::string_view timestamp) {
  // Each name and value is percent-encoded and joined by "=". The pairs are sorted and joined by
  // "&", and the result is encoded again as the third part, after the uppercased method and the
  // encoded address. The address must carry no query; query pairs belong in `pairs`.
  std::vector<std::string> encoded;
  auto add = [&](const FormPairs& list) {
    for (const auto& [name, value] : list) encoded.push_back(percent_encode(name) + "=" + percent_encode(value));
  };
  add(pairs);
  add(oauth_parameters(credentials, nonce, timestamp));
  std::sort(encoded.begin(), encoded.end());
  std::string parameters;
  for (const auto& p : encoded) {
    if (!parameters.empty()) parameters += '&';
    parameters += p;
  }
  return fmt::format("{}&{}&{}", text::ascii_uppercase(method), percent_encode(address), percent_encode(parameters));
}

std::string sign_oauth1_header(std::string_view method, std::string_view address, const FormPairs& pairs,
                               const XCredentials& credentials, std::string_view nonce, std::string_view timestamp) {
  // The key joins the encoded consumer secret and the encoded token secret with "&". The base64
  // signature is percent-encoded again in the header, because base64 can hold "+", "/" and "=".
  std::string key = percent_encode(credentials.api_secret) + "&" + percent_encode(credentials.access_token_secret);
  std::string signature =
      encode_base64(hmac_sha1(key, oauth1_signature_base(method, address, pairs, credentials, nonce, timestamp)));
  return fmt::format(
      R"(OAuth oauth_consumer_key="{}", oauth_nonce="{}", oauth_signature="{}", oauth_signature_method="HMAC-SHA1", )"
      R"(oauth_timestamp="{}", oauth_token="{}", oauth_version="1.0")",
      percent_encode(credentials.api_key), percent_encode(nonce), percent_encode(signature),
      percent_encode(timestamp), percent_encode(credentials.access_token));
}

std::string make_oauth_nonce() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // Nanoseconds since 1970 fit in 64 bits until 2262.
  std::uint64_t count = ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
  // The process id and the nanoseconds since the epoch, in hex and back to back. A clock before
  // the epoch counts as 0.
  return fmt::format("{:x}{:x}", static_cast<std::uint32_t>(::getpid()), count);
}

std::string unix_seconds_text() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return std::to_string(s < 0 ? 0 : s);
}

std::optional<std::string> x_processing_state(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed) return std::nullopt;
  // Only a text state counts: a numeric state, a missing one and a body that is not JSON all give
  // none.
  const std::string* state = (*parsed)["processing_info"]["state"].as_string();
  if (!state) return std::nullopt;
  return *state;
}

std::expected<void, std::string> wait_for_x_processing(const PublishServices& services,
                                                       const XCredentials& credentials, std::string_view media_id,
                                                       std::string_view finalize_body) {
  // No state, or "succeeded", at FINALIZE means no polling. Any other state, "failed" included, is
  // checked through STATUS.
  auto state = x_processing_state(finalize_body);
  if (!state || *state == "succeeded") return {};
  const std::string address = services.addresses.x_upload + "/1.1/media/upload.json";
  const FormPairs query{{"command", "STATUS"}, {"media_id", std::string(media_id)}};
  const auto began = services.now();
  while (true) {
    if (services.now() - began > kProcessingLimit)
      return std::unexpected(fmt::format("X is still processing media {}. Nothing else was posted.", media_id));
    auto request = x_request("GET", address, query, credentials);
    // The signature was made for the bare address plus the query pairs, so the query is added to
    // the url only after signing.
    request.url = address + "?" + form_encode(query);
    auto body = CORV_TRY(body_of(services.send(request)));
    state = x_processing_state(body);
    // A STATUS answer without a state ends the wait as a success, just like "succeeded".
    if (!state || *state == "succeeded") return {};
    if (*state == "failed") {
      auto parsed = json::parse(body);
      const std::string* message = parsed ? (*parsed)["processing_info"]["error"]["message"].as_string() : nullptr;
      return std::unexpected(message ? *message : std::string("X rejected the video"));
    }
    // A pause follows only an answer that is neither finished nor failed.
    services.sleep(kStatusPause);
  }
}

std::expected<std::string, std::string> post_video_to_x(const PublishServices& services,
                                                        const XCredentials& credentials,
                                                        const std::filesystem::path& video, std::string_view title) {
  auto size = CORV_TRY(publish_files::size_of(video));
  // An empty export is refused before any request is sent.
  if (size == 0) return std::unexpected(std::string("the export is empty"));
  const std::string upload = services.addresses.x_upload + "/1.1/media/upload.json";

  auto init = CORV_TRY(body_of(services.send(form_post(upload,
                                                       {{"command", "INIT"},
                                                        {"total_bytes", std::to_string(size)},
                                                        {"media_type", "video/mp4"},
                                                        {"media_category", "tweet_video"}},
                                                       credentials))));
  auto media_id = media_id_of(init);
  if (!media_id) return std::unexpected(std::string("X did not return a media id"));

  auto file = CORV_TRY(publish_files::open_for_reading(video));
  // One body serves every piece: the file is read straight into it behind
  // the multipart lines, so one piece is held at a time, never the whole file.
  std::string body;
  // Room for the multipart head plus one full piece, so the buffer is not reallocated for each
  // piece.
  body.reserve(kPieceSize + 1024);
  std::size_t segment = 0;
  while (true) {
    // Clearing keeps the reserved capacity, and the head is rewritten with the next segment index.
    body.clear();
    append_head(body, *media_id, segment);
    const std::size_t at = body.size();
    // Grown to a full piece so the read goes straight into the string, then cut back to the bytes
    // actually read.
    body.resize(at + kPieceSize);
    auto got = CORV_TRY(read_once(file.get(), body.data() + at, kPieceSize, video));
    // End of file: the head written for this round is dropped unsent.
    if (got == 0) break;
    body.resize(at + got);
    body += fmt::format("\r\n--{}--\r\n", kBoundary);
    // Signed with no pairs, because multipart fields are not part of the OAuth signature.
    auto request = x_request("POST", upload, {}, credentials);
    request.headers.push_back({"Content-Type", fmt::format("multipart/form-data; boundary={}", kBoundary)});
    request.headers.push_back({"Content-Length", std::to_string(body.size())});
    request.body = std::move(body);
    // Any answer below 400 will do; its body says nothing that is used.
    auto sent = services.send(request);
    // The body is taken back from the request before the error check. It keeps its capacity and is
    // reused for the next piece.
    body = std::move(std::get<std::string>(request.body));
    if (!sent) return std::unexpected(http_error_text(sent.error()));
    ++segment;
  }
  // Reached when the very first read hits end of file despite the nonzero size.
  if (segment == 0) return std::unexpected(std::string("the export is empty"));

  auto finalize = CORV_TRY(body_of(
      services.send(form_post(upload, {{"command", "FINALIZE"}, {"media_id", *media_id}}, credentials))));
  CORV_TRY(wait_for_x_processing(services, credentials, *media_id, finalize));

  // The title is cut to 250 by text::take_chars, and the media id goes in as text.
  json::Value post(json::Value::Object{
      {"media", json::Value::Object{{"media_ids", json::Value::Array{json::Value(*media_id)}}}},
      {"text", json::Value(text::take_chars(title, 250))},
  });
  auto request = x_request("POST", services.addresses.x_api + "/2/tweets", {}, credentials);
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = json::to_compact(post);
  auto answer = CORV_TRY(body_of(services.send(request)));
  auto parsed = json::parse(answer);
  if (!parsed) return std::unexpected(parsed.error().text());
  // The post id must be text; a numeric id is refused.
  const std::string* post_id = (*parsed)["data"]["id"].as_string();
  if (!post_id) return std::unexpected(std::string("X did not return a post id"));
  return fmt::format("Posted on X. The post is public. https://x.com/i/web/status/{}", *post_id);
}

}  // namespace corv::desktop
