#pragma once
// A minimal RTMP client that only proves an rtmp:// destination accepts an
// RTMP session: the handshake, a chunk size of 4096 and one AMF0 "connect"
// command on a socket the caller has connected and given time-outs. It never
// sends createStream, publish, media or the stream name (where the key goes).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "corv/capture/capture_error.hpp"

namespace corv::capture {

struct RtmpTarget {
  std::string app;     // the application name ("live" when the address has none)
  std::string tc_url;  // "rtmp://" + host text + "/" + app, also for rtmps
};

[[nodiscard]] RtmpTarget split_rtmp_url(std::string_view address);

// C0+C1 out, S0+S1+S2 in, the version check, C2 (S1 echoed) out.
[[nodiscard]] std::expected<void, CaptureError> rtmp_handshake(int fd);

// Set Chunk Size, the connect command, and the wait for its answer.
[[nodiscard]] std::expected<void, CaptureError> rtmp_connect_probe(int fd, std::string_view app,
                                                                   std::string_view tc_url);

// The AMF0 string value: marker 0x02, the 16-bit length, the bytes (cut to
// 65535 of them).
[[nodiscard]] std::string amf0_string(std::string_view text);

// One message on a chunk stream: a 12-byte first header, then chunks of at
// most `chunk_size` payload bytes, each further one after a 0xC0|csid byte.
[[nodiscard]] std::string encode_rtmp_message(std::uint8_t chunk_stream, std::uint8_t type_id,
                                              std::string_view payload, std::size_t chunk_size);

// The AMF0 body of the connect command for an app and tcUrl.
[[nodiscard]] std::string connect_command_body(std::string_view app, std::string_view tc_url);

enum class ConnectVerdict : std::uint8_t { confirmed, refused, undecided };

// What the reply bytes collected so far say about the connect command.
[[nodiscard]] ConnectVerdict scan_connect_reply(std::string_view reply);

}  // namespace corv::capture
