#pragma once
// A finished video on X as a public post: the chunked media upload (INIT,
// APPEND pieces of at most 4 MiB, FINALIZE, STATUS while X processes the
// video), then the post with the media attached. Every request is signed
// with OAuth 1.0a (HMAC-SHA1). Nothing is retried and nothing already sent is
// withdrawn; only the final post makes anything public.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corv/base/url_encode.hpp"
#include "corv/publish/publish_services.hpp"

namespace corv::desktop {

struct XCredentials {
  std::string api_key;              // the consumer key
  std::string api_secret;           // the consumer secret
  std::string access_token;
  std::string access_token_secret;
};

// The text that is signed: the method, the address without its query and
// the sorted, encoded parameters (`pairs` of a form body or a query, then the
// six OAuth parameters).
std::string oauth1_signature_base(std::string_view method, std::string_view address, const FormPairs& pairs,
                                  const XCredentials& credentials, std::string_view nonce,
                                  std::string_view timestamp);

// The value of the "Authorization" header; `pairs` are signed but never put
// in the header.
std::string sign_oauth1_header(std::string_view method, std::string_view address, const FormPairs& pairs,
                               const XCredentials& credentials, std::string_view nonce, std::string_view timestamp);

// The process id and the nanoseconds since 1970, both in lower-case hex.
std::string make_oauth_nonce();
// Whole seconds since 1970.
std::string unix_seconds_text();

// "/processing_info/state" of an answer, when it is a text.
std::optional<std::string> x_processing_state(std::string_view body);

// Polls STATUS (2 s apart) while the FINALIZE answer says the video is still
// being processed; gives up after 60 s.
[[nodiscard]] std::expected<void, std::string> wait_for_x_processing(const PublishServices& services,
                                                                     const XCredentials& credentials,
                                                                     std::string_view media_id,
                                                                     std::string_view finalize_body);

// Answers "Posted on X. The post is public. " and the post's address, or the
// sentence of the first failure.
[[nodiscard]] std::expected<std::string, std::string> post_video_to_x(const PublishServices& services,
                                                                      const XCredentials& credentials,
                                                                      const std::filesystem::path& video,
                                                                      std::string_view title);

}  // namespace corv::desktop
