/*
 * Builds the AWS Signature Version 4 authorization for one path-style S3 PUT. sign_s3_put first
 * checks the settings and the object key. It then splits the configured endpoint into a host and
 * an optional path prefix. It passes the canonical request from s3_put_canonical_request to
 * sigv4_string_to_sign, and the result to sigv4_s3_signature. The three builders are separate
 * functions, so each stage can be checked on its own against fixed examples.
 */
#include "corv/publish/s3_signing.hpp"

#include <chrono>

#include <fmt/format.h>

#include "corv/base/text.hpp"
#include "corv/net/digest.hpp"

namespace corv::desktop {
namespace {

// Written both as the first line of the string to sign and as the first word of the Authorization
// header.
constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";
// Must name, sorted and joined by semicolons, exactly the headers that s3_put_canonical_request
// writes. If one is changed without the other, every signature is wrong.
constexpr std::string_view kSignedHeaders = "host;x-amz-content-sha256;x-amz-date";

// The RFC 3986 unreserved set: ASCII letters, digits and - . _ ~ are left as they are, and every
// other byte is percent-encoded.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

// Formats a Unix time as the compact UTC form used for x-amz-date, for example 1709622902 gives
// 20240305T071502Z. Negative input is clamped to 0, so any time before 1970 gives
// 19700101T000000Z.
std::string amz_timestamp(std::int64_t seconds_since_1970) {
  using namespace std::chrono;
  sys_seconds moment{seconds{std::max<std::int64_t>(seconds_since_1970, 0)}};
  auto day = floor<days>(moment);
  year_month_day date{day};
  // moment minus the start of its day is under 24 hours, so the hours stay within 0 to 23.
  hh_mm_ss time{moment - day};
  // The casts turn chrono's year, month and day into plain integers for the zero-padded
  // specifiers.
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

// Percent-encodes each byte as uppercase hex, except unreserved bytes and '/', so the slashes of a
// key stay path separators. For example "take 3.mp4" becomes "take%203.mp4". A multi-byte UTF-8
// character becomes one %XX per byte.
std::string s3_encode_path(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (unreserved(c) || c == '/') out.push_back(static_cast<char>(c));
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

// Lays out the canonical request in this order: method, path, an empty query line, the three
// headers in sorted order, a blank line, the signed-header list, then the payload hash. The host
// goes in exactly as given, with its case and port.
std::string s3_put_canonical_request(std::string_view canonical_path, std::string_view host,
                                     std::string_view payload_hash, std::string_view timestamp) {
  return fmt::format("PUT\n{}\n\nhost:{}\nx-amz-content-sha256:{}\nx-amz-date:{}\n\n{}\n{}", canonical_path, host,
                     payload_hash, timestamp, kSignedHeaders, payload_hash);
}

std::string sigv4_string_to_sign(std::string_view timestamp, std::string_view scope,
                                 std::string_view canonical_request) {
  // Each line must carry the same timestamp and scope that the request and the Authorization
  // header use, or the server computes a different signature.
  return fmt::format("{}\n{}\n{}\n{}", kAlgorithm, timestamp, scope, hex_lower(sha256(canonical_request)));
}

// Chains HMAC-SHA256 from "AWS4" plus the secret over the date (YYYYMMDD), the region, "s3" and
// "aws4_request". The intermediate keys stay raw bytes; only the final signature is hex-encoded.
std::string sigv4_s3_signature(std::string_view secret, std::string_view date, std::string_view region,
                               std::string_view string_to_sign) {
  std::string key = hmac_sha256(fmt::format("AWS4{}", secret), date);
  key = hmac_sha256(key, region);
  key = hmac_sha256(key, "s3");
  key = hmac_sha256(key, "aws4_request");
  return hex_lower(hmac_sha256(key, string_to_sign));
}

// timestamp is expected in amz_timestamp's form, because its first 8 characters become the scope
// date. Returns the URL and header values to send, or a message saying why the request cannot be
// signed.
std::expected<SignedPut, std::string> sign_s3_put(const StorageSettings& settings, std::string_view key,
                                                  std::string_view payload_hash, std::string_view timestamp) {
  auto readiness = missing_cloud_settings(settings);
  // Any state other than ready is returned as its status text, such as the cloud-off message.
  if (readiness.kind != CloudReadiness::Kind::ready) return std::unexpected(cloud_storage_status_text(readiness));
  // Rejects an empty key, a leading slash, and ".." anywhere in the key, even inside a name such
  // as a..b.mp4.
  if (key.empty() || key.find("..") != std::string_view::npos || key.starts_with('/'))
    return std::unexpected(std::string("the object key is not allowed"));

  std::string_view endpoint = text::trim(settings.endpoint);
  while (endpoint.ends_with('/')) endpoint.remove_suffix(1);
  auto scheme_end = endpoint.find("://");
  if (scheme_end == std::string_view::npos) return std::unexpected(std::string("the storage endpoint needs a scheme"));
  std::string_view rest = endpoint.substr(scheme_end + 3);
  auto slash = rest.find('/');
  // The host runs up to the first slash after the scheme, or to the end; a port such as :9000
  // stays part of it.
  std::string_view host = rest.substr(0, slash);
  if (host.empty()) return std::unexpected(std::string("the storage endpoint has no host"));
  // A path the endpoint carries after its host is part of what the server
  // sees, so it is signed too.
  std::string_view prefix = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

  // Path-style addressing puts the bucket in the first path segment. The bucket and the key are
  // encoded separately.
  std::string object_path = fmt::format("/{}/{}", s3_encode_path(settings.bucket), s3_encode_path(key));
  std::string canonical_path = fmt::format("{}{}", prefix, object_path);
  std::string_view date = timestamp.substr(0, 8);
  std::string_view region_text = text::trim(settings.region);
  // A blank region falls back to default_storage_region(); the tests sign with "auto" in that
  // case.
  std::string region = region_text.empty() ? default_storage_region() : std::string(region_text);

  std::string scope = fmt::format("{}/{}/s3/aws4_request", date, region);
  std::string canonical = s3_put_canonical_request(canonical_path, host, payload_hash, timestamp);
  std::string signature =
      sigv4_s3_signature(settings.secret_access_key, date, region, sigv4_string_to_sign(timestamp, scope, canonical));
  return SignedPut{
      .address = fmt::format("{}{}", endpoint, object_path),
      .authorization = fmt::format("{} Credential={}/{}, SignedHeaders={}, Signature={}", kAlgorithm,
                                   text::trim(settings.access_key_id), scope, kSignedHeaders, signature),
      .timestamp = std::string(timestamp),
      .payload_hash = std::string(payload_hash),
      .host = std::string(host),
  };
}

}  // namespace corv::desktop
