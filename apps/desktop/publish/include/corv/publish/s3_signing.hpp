#pragma once
// Signing one path-style PUT to S3-compatible storage with AWS Signature
// Version 4: the signed headers are host, x-amz-content-sha256 and
// x-amz-date, the payload hash covers the whole file, and the service is "s3".

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "corv/settings/storage_settings.hpp"

namespace corv::desktop {

struct SignedPut {
  std::string address;        // where the request goes
  std::string authorization;  // the Authorization header value
  std::string timestamp;      // the x-amz-date value
  std::string payload_hash;   // the x-amz-content-sha256 value
  std::string host;           // as signed; the HTTP client sends it from the address

  bool operator==(const SignedPut&) const = default;
};

// The UTC time of a moment as "YYYYMMDDTHHMMSSZ"; a moment before 1970 counts
// as 1970-01-01 00:00:00.
std::string amz_timestamp(std::int64_t seconds_since_1970);

// Each piece between "/" with every byte other than A-Z, a-z, 0-9, "-", ".",
// "_" and "~" written as "%" and two capital hexadecimal digits.
std::string s3_encode_path(std::string_view text);

// The canonical request of the PUT, its lines joined by line feeds.
std::string s3_put_canonical_request(std::string_view canonical_path, std::string_view host,
                                     std::string_view payload_hash, std::string_view timestamp);

// "AWS4-HMAC-SHA256", the timestamp, the scope and the hash of the canonical
// request, joined by line feeds.
std::string sigv4_string_to_sign(std::string_view timestamp, std::string_view scope,
                                 std::string_view canonical_request);

// The hexadecimal signature of a string to sign, under the key derived from
// the secret for that date (YYYYMMDD), region and the service "s3".
std::string sigv4_s3_signature(std::string_view secret, std::string_view date, std::string_view region,
                               std::string_view string_to_sign);

// Signs the PUT of `key` into the settings' bucket. Errors: the cloud
// readiness sentence, "the object key is not allowed", "the storage endpoint
// needs a scheme", "the storage endpoint has no host".
[[nodiscard]] std::expected<SignedPut, std::string> sign_s3_put(const StorageSettings& settings, std::string_view key,
                                                                std::string_view payload_hash,
                                                                std::string_view timestamp);

}  // namespace corv::desktop
