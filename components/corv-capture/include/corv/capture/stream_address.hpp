#pragma once
// The text rules of live-stream destinations: the address kinds and the parse
// of an RTMP address, pairing a protocol with an address, joining the stream
// key into an address, taking a key back out of a WHIP address's query, and
// masking secrets in every text that is shown.
//
// The stream key lives only in CORVANTA_STREAM_KEY, as the studio started
// with it; callers hand it in. Nothing here stores it, touches the network
// or a file.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "corv/capture/capture_error.hpp"

namespace corv::capture {

inline constexpr std::string_view kKeyRefused =
    "CORVANTA_STREAM_KEY has a character that cannot be added to the address. The key was not saved.";

// The key of CORVANTA_STREAM_KEY's value: trimmed, when it is set and valid
// UTF-8.
[[nodiscard]] std::optional<std::string> stream_key_from(std::optional<std::string_view> value);

// "missing", "available" or "unusable" (a blank or one of # / ? @ inside).
[[nodiscard]] std::string stream_key_status(const std::optional<std::string>& key);

struct RtmpHostPort {
  std::string host;  // without brackets
  std::uint16_t port = 0;

  bool operator==(const RtmpHostPort&) const = default;
};

// Host and port of an rtmp:// or rtmps:// address (trimmed by the caller;
// the scheme is not checked here). A user part before "@" is dropped, so a
// password never shows up in a refusal or a success sentence.
[[nodiscard]] std::expected<RtmpHostPort, CaptureError> parse_rtmp_address(std::string_view address);

// The address to use for a protocol name ("rtmp", "whip" or none), or the
// refusal sentence.
[[nodiscard]] std::expected<std::string, std::string> match_protocol_address(std::string_view address,
                                                                             std::optional<std::string_view> protocol);

// The address with the key joined in: after the application name of an RTMP
// address, as the "authorization" parameter of a WHIP address. An address
// that already names a stream or carries its own key comes back unchanged.
[[nodiscard]] std::expected<std::string, std::string> add_stream_key_to_url(std::string_view address,
                                                                            std::optional<std::string_view> key);

struct QueryKey {
  std::string address;             // without fragment and key parameters
  std::optional<std::string> key;  // percent-decoded; the last non-empty one
};

// Splits the "authorization" and "bearer" parameters off a WHIP address.
[[nodiscard]] QueryKey take_query_key(std::string_view address);

// The text with secrets masked as "***": RTMP addresses cut to scheme, host
// (without a user part) and application name, the values after
// "authorization=" and "bearer=", and every occurrence of a key of 8 bytes
// or more.
[[nodiscard]] std::string mask_stream_secrets(std::string_view text, std::optional<std::string_view> key);
// The same with the stream key of the environment (`stream_key_from`).
[[nodiscard]] std::string redact_stream_secrets(std::string_view text, const std::optional<std::string>& key);

// Position of the first Unicode white-space character at or after `from`,
// or npos.
[[nodiscard]] std::size_t find_blank(std::string_view text, std::size_t from = 0);

}  // namespace corv::capture
