/*
 * Tests the S3 signing helpers and the digest functions they rely on. The digest and SigV4 cases
 * compare against fixed published vectors, so they pin down sha256, hmac_sha256 and the
 * signing-key chain apart from sign_s3_put. The sign_s3_put cases build the expected canonical
 * request by hand and sign it with the lower-level helpers. They therefore check how endpoints,
 * keys and settings become paths, hosts and headers, not fixed signatures. Refusals are checked by
 * their exact message text.
 */
#include "corv/publish/s3_signing.hpp"

#include <gtest/gtest.h>

#include "corv/net/digest.hpp"

namespace corv::desktop {
namespace {

// The digest of the empty input, as the first test confirms; the signing tests use it as the
// payload hash.
constexpr std::string_view kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(Digest, KnownValuesAndPiecewiseFeeding) {
  EXPECT_EQ(hex_lower(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex_lower(sha256("")), kEmptyHash);
  // RFC 4231, test case 2.
  EXPECT_EQ(hex_lower(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // 200000 bytes is three full 65536-byte slices plus 3392 bytes. Feeding them piecewise also
  // tests a short final slice.
  std::string big(200'000, 'x');
  Sha256 pieces;
  // For the last slice, substr clamps the count to the bytes that remain.
  for (std::size_t at = 0; at < big.size(); at += 65536) pieces.update(std::string_view(big).substr(at, 65536));
  EXPECT_EQ(pieces.finish(), sha256(big));
}

// AWS's published Signature Version 4 examples for S3 (GET Object and PUT
// Object, bucket examplebucket, 24 May 2013), with their documented keys.
TEST(SigV4, MatchesAwsPublishedExamples) {
  // The documented example secret. With date 20130524 and region us-east-1 it must reproduce the
  // expected signatures.
  constexpr std::string_view secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
  constexpr std::string_view timestamp = "20130524T000000Z";
  constexpr std::string_view scope = "20130524/us-east-1/s3/aws4_request";
  struct Example {
    const char* canonical_request;
    const char* string_to_sign;
    const char* signature;
  };
  // The GET example signs a range header, and the PUT example signs date and storage-class
  // headers, none of which s3_put_canonical_request writes. These hand-written canonical requests
  // therefore test only the string-to-sign and signature steps.
  const Example examples[] = {
      {"GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
       "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
       "x-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n"
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
       "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972",
       "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
      {"PUT\n/test%24file.text\n\ndate:Fri, 24 May 2013 00:00:00 GMT\nhost:examplebucket.s3.amazonaws.com\n"
       "x-amz-content-sha256:44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072\n"
       "x-amz-date:20130524T000000Z\nx-amz-storage-class:REDUCED_REDUNDANCY\n\n"
       "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class\n"
       "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072",
       "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
       "9e0e90d9c76de8fa5b200d8c849cd5b8dc7a3be3951ddb7f6a76b4158342019d",
       "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
  };
  for (const auto& e : examples) {
    // The scope passed here must match the date and region given to sigv4_s3_signature below, as
    // it does in sign_s3_put.
    std::string to_sign = sigv4_string_to_sign(timestamp, scope, e.canonical_request);
    EXPECT_EQ(to_sign, e.string_to_sign);
    EXPECT_EQ(sigv4_s3_signature(secret, "20130524", "us-east-1", to_sign), e.signature);
  }
  // Ties the PUT example's payload hash to the body it documents, so that hash is known to be a
  // plain sha256 of the content.
  EXPECT_EQ(hex_lower(sha256("Welcome to Amazon S3.")),
            "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
}

// These settings pass the readiness check. The padded access key id must come out trimmed in
// Credential, and the blank region must fall back to "auto".
StorageSettings ready_settings(std::string endpoint) {
  StorageSettings s;
  s.cloud_enabled = true;
  s.endpoint = std::move(endpoint);
  s.bucket = "takes";
  s.access_key_id = " AKIDEXAMPLE ";
  s.secret_access_key = "secret";
  s.region = "  ";
  return s;
}

// Each endpoint spelling must give the listed address, host and canonical path for the same key,
// whose blank becomes %20.
TEST(SignS3Put, SignsThePathStyleRequest) {
  constexpr std::string_view ts = "20240305T071502Z";
  struct Case {
    const char* endpoint;
    const char* address;
    const char* host;
    const char* canonical_path;
  };
  const Case cases[] = {
      // Trailing slashes go; the blank in the name is %20 in path and address.
      {" https://acc.r2.cloudflarestorage.com// ",
       "https://acc.r2.cloudflarestorage.com/takes/videos/1709622902000-take%203.mp4",
       "acc.r2.cloudflarestorage.com", "/takes/videos/1709622902000-take%203.mp4"},
      // The port and the letter case of the host are signed as written.
      {"http://Minio.Local:9000", "http://Minio.Local:9000/takes/videos/1709622902000-take%203.mp4",
       "Minio.Local:9000", "/takes/videos/1709622902000-take%203.mp4"},
      // A path after the host is part of the request path, so it is signed.
      {"https://gw.example/s3/base/", "https://gw.example/s3/base/takes/videos/1709622902000-take%203.mp4",
       "gw.example", "/s3/base/takes/videos/1709622902000-take%203.mp4"},
  };
  for (const auto& c : cases) {
    // The key keeps its slash and blank; sign_s3_put must encode it and put the bucket in front.
    auto put = sign_s3_put(ready_settings(c.endpoint), "videos/1709622902000-take 3.mp4", kEmptyHash, ts);
    ASSERT_TRUE(put) << c.endpoint << ": " << put.error();
    // Rebuilt by hand so any change to the canonical layout shows up as a difference here, not
    // only in the signature.
    std::string canonical = std::string("PUT\n") + c.canonical_path + "\n\nhost:" + c.host +
                            "\nx-amz-content-sha256:" + std::string(kEmptyHash) +
                            "\nx-amz-date:20240305T071502Z\n\nhost;x-amz-content-sha256;x-amz-date\n" +
                            std::string(kEmptyHash);
    EXPECT_EQ(s3_put_canonical_request(c.canonical_path, c.host, kEmptyHash, ts), canonical);
    // The date is the first 8 characters of ts, and "auto" is the fallback for the blank region.
    std::string signature = sigv4_s3_signature(
        "secret", "20240305", "auto", sigv4_string_to_sign(ts, "20240305/auto/s3/aws4_request", canonical));
    // Compares every SignedPut field at once. The Credential must show the trimmed key id and the
    // scope used to sign.
    EXPECT_EQ(*put, (SignedPut{c.address,
                               "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20240305/auto/s3/aws4_request, "
                               "SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature=" + signature,
                               std::string(ts), std::string(kEmptyHash), c.host}))
        << c.endpoint;
  }
}

// Each refusal must give its exact message: the key rules come before endpoint parsing, and scheme
// and host are checked in that order.
TEST(SignS3Put, RefusesWhatCannotBeSigned) {
  struct Case {
    const char* endpoint;
    const char* key;
    const char* error;
  };
  const Case cases[] = {
      {"https://h", "", "the object key is not allowed"},
      {"https://h", "videos/a..b.mp4", "the object key is not allowed"},
      {"https://h", "/videos/a.mp4", "the object key is not allowed"},
      {"h.example.com", "k", "the storage endpoint needs a scheme"},
      // The trailing slashes go first, which leaves no "://".
      {"https://", "k", "the storage endpoint needs a scheme"},
      {"https:///name", "k", "the storage endpoint has no host"},
  };
  for (const auto& c : cases) {
    auto put = sign_s3_put(ready_settings(c.endpoint), c.key, kEmptyHash, "20240305T071502Z");
    ASSERT_FALSE(put) << c.endpoint << " " << c.key;
    EXPECT_EQ(put.error(), c.error) << c.endpoint << " " << c.key;
  }
  // With cloud storage off, the readiness text is returned before the key or the endpoint is
  // looked at.
  auto off = ready_settings("https://h");
  off.cloud_enabled = false;
  EXPECT_EQ(sign_s3_put(off, "k", kEmptyHash, "20240305T071502Z").error(),
            "Cloud storage is off. Recordings stay in the local folder.");
}

// 253402300799 must give the last second of year 9999, the widest value the four-digit year field
// is asked to hold here. -86400 is one day before 1970 and is clamped to the epoch.
TEST(AmzTimestamp, UtcWithoutSeparatorsAndNothingBefore1970) {
  EXPECT_EQ(amz_timestamp(1709622902), "20240305T071502Z");
  EXPECT_EQ(amz_timestamp(253402300799), "99991231T235959Z");
  EXPECT_EQ(amz_timestamp(0), "19700101T000000Z");
  EXPECT_EQ(amz_timestamp(-86400), "19700101T000000Z");
}

}  // namespace
}  // namespace corv::desktop
