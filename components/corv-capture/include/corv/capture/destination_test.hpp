#pragma once
// Testing an RTMP or RTMPS destination without publishing: resolve, connect,
// then either greet the server with the RTMP test client (rtmp://) or let
// ffmpeg make a TLS connection with certificate checks on (rtmps://). Also
// the address check the stream publisher runs first, and the once-per-process
// verdict on whether this ffmpeg can test RTMPS safely.
//
// The ffmpeg program is the caller's (found by the desktop layer).

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/capture/capture_error.hpp"

namespace corv::capture {

inline constexpr std::string_view kCertificateSentence =
    "TLS certificate was rejected. The server certificate is untrusted, expired, or does not match the host. "
    "RTMPS keeps certificate checks on.";
inline constexpr std::string_view kHandshakeSentence = "TLS failed. The RTMPS server did not complete a TLS handshake.";
inline constexpr std::string_view kTlsLibrarySentence =
    "RTMPS needs FFmpeg built with openssl, gnutls, mbedtls, or securetransport.";

// "Connected to {host}:{port}/{app}. Nothing was published." or the failure.
// The address carries the key already; for rtmps:// the key never reaches
// ffmpeg, which checks scheme://host:port/app.
[[nodiscard]] std::expected<std::string, CaptureError> test_rtmp_destination(std::string_view address,
                                                                             const std::string& ffmpeg);

// The publisher's check of an address (not trimmed).
[[nodiscard]] std::expected<void, CaptureError> check_stream_url(std::string_view address, const std::string& ffmpeg);

// Why this ffmpeg cannot test RTMPS, or none; worked out at the first call
// and kept for the life of the process.
[[nodiscard]] std::optional<std::string> check_ffmpeg_rtmps(const std::string& ffmpeg);
// The same verdict, worked out afresh.
[[nodiscard]] std::optional<std::string> rtmps_verdict(const std::string& ffmpeg);

// Runs ffmpeg's TLS check on an address (8 seconds at most).
[[nodiscard]] std::expected<void, CaptureError> check_rtmps_tls(const std::string& address,
                                                                const std::string& ffmpeg);

// ffmpeg's error text and whether it ended with exit code 0: nothing when the
// destination is good, else the failure. Addresses and key parameters are
// masked here; the environment's stream key is masked by the callers.
[[nodiscard]] std::expected<void, CaptureError> classify_publish_error(std::string_view text, bool exit_ok);
[[nodiscard]] std::optional<std::string> classify_tls_error(std::string_view text);
[[nodiscard]] std::string tls_error_detail(std::string_view text);

// Standard output, a line feed and standard error of a finished run, or the
// sentence that it could not start.
[[nodiscard]] std::expected<std::string, std::string> run_ffmpeg_capture(const std::string& program,
                                                                         const std::vector<std::string>& args);

// Whether "-version" shows an OpenSSL build older than ffmpeg 8, which does
// not check host names.
[[nodiscard]] bool ffmpeg_skips_hostname_check(std::string_view version_output);

}  // namespace corv::capture
