#pragma once
// Testing a WHIP endpoint without publishing: send a fixed SDP offer whose
// media, fingerprint and ICE values are placeholders, judge the HTTP status,
// and delete the session the endpoint may have made. It never starts ICE,
// DTLS or media.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "corv/base/json.hpp"
#include "corv/base/error.hpp"
#include "corv/capture/capture_error.hpp"
#include "corv/net/http_client.hpp"

namespace corv::desktop {

// Twelve lines, CRLF each, 316 bytes.
inline constexpr std::string_view kWhipOffer =
    "v=0\r\n"
    "o=- 0 0 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtcp-mux\r\n"
    "a=setup:actpass\r\n"
    "a=fingerprint:sha-256 "
    "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF\r\n"
    "a=ice-ufrag:qrstu\r\n"
    "a=ice-pwd:quxbandelmorfitswang\r\n"
    "a=rtpmap:96 H264/90000\r\n";

struct WhipProbeOutcome {
  bool ok = false;
  std::uint16_t status = 0;  // 0 when no HTTP answer came
  std::string message;       // masked
  std::uint64_t elapsed_ms = 0;

  bool operator==(const WhipProbeOutcome&) const = default;
};

// What a probe takes from the run: the HTTP client's setup, and the
// environment's stream key, masked in every sentence wherever it shows.
struct WhipProbeSetup {
  http::ClientSetup client{};
  std::optional<std::string> environment_key{};
};

// Probes `address`. `stream_key` is the key to join when the address carries
// none of its own: the environment's key for the one address the user tests,
// none for saved destinations and LiveKit addresses. A key is never sent
// over plain http to anything but this machine.
[[nodiscard]] WhipProbeOutcome test_whip_destination(std::string_view address,
                                                     std::optional<std::string_view> stream_key,
                                                     const WhipProbeSetup& setup);

// The message as the answer when the endpoint answered as a WHIP endpoint,
// else the failure (kind other) carrying it.
[[nodiscard]] std::expected<std::string, capture::CaptureError> whip_destination_result(
    std::string_view address, std::optional<std::string_view> stream_key, const WhipProbeSetup& setup);

struct WhipAnswer {
  std::uint16_t status = 0;
  std::optional<std::string> location;
};

// One request with an 8-second limit; the status and Location of any HTTP
// answer, or the client's failure (its sentence masked, its kind kept).
[[nodiscard]] std::expected<WhipAnswer, Error> whip_request(std::string_view method, const std::string& address,
                                                            const std::optional<std::string>& key,
                                                            std::optional<std::string_view> body,
                                                            const WhipProbeSetup& setup);

// Where the clean-up DELETE goes: the Location value resolved against the
// endpoint address.
[[nodiscard]] std::string resolve_whip_location(std::string_view location, std::string_view endpoint);

// Whether an http(s) address names this machine (localhost, 127.0.0.0/8,
// ::1).
[[nodiscard]] bool is_loopback_address(std::string_view address);

}  // namespace corv::desktop
