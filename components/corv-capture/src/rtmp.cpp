/*
 * Probes an RTMP server far enough to learn whether it accepts a connect. split_rtmp_url derives
 * the app and tcUrl. rtmp_handshake exchanges the fixed-size handshake blocks on an already open
 * socket. rtmp_connect_probe then sends a chunk-size message and a connect command and reads
 * replies until scan_connect_reply reaches a verdict. Messages are built by hand with big-endian
 * length fields and AMF0-style strings. Replies are judged by searching for encoded strings rather
 * than by parsing them.
 */
#include "corv/capture/rtmp.hpp"

#include <array>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/capture/tcp.hpp"

namespace corv::capture {
namespace {

constexpr std::size_t kHandshakeBlock = 1536;
constexpr std::size_t kReadBuffer = 4096;
// This bounds the reads that bring data, so a server that keeps sending without a verdict cannot
// hold the probe forever.
constexpr int kReadsWithData = 32;

void put_u16(std::string& out, std::size_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

// Writes the low 24 bits big-endian, and any higher bits are dropped.
void put_u24(std::string& out, std::size_t v) {
  out.push_back(static_cast<char>((v >> 16) & 0xFF));
  put_u16(out, v);
}

void put_property_name(std::string& out, std::string_view name) {
  put_u16(out, name.size());
  out.append(name);
}

// The match is on the encoded form with its marker and length, so bare text that merely contains s
// does not count.
bool contains_string(std::string_view reply, std::string_view s) {
  return reply.find(amf0_string(s)) != std::string_view::npos;
}

CaptureError failed(std::string text) { return CaptureError::failed(std::move(text)); }

}  // namespace

RtmpTarget split_rtmp_url(std::string_view address) {
  std::string_view rest = text::strip_prefix_repeated(text::strip_prefix_repeated(address, "rtmps://"), "rtmp://");
  auto slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  std::string app = "live";
  while (!path.empty()) {
    auto end = path.find('/');
    std::string_view piece = path.substr(0, end);
    if (!piece.empty()) {
      app = piece;
      break;
    }
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return {app, fmt::format("rtmp://{}/{}", host, app)};
}

std::string amf0_string(std::string_view text) {
  // Longer text is cut so that its size fits the 16-bit length field.
  if (text.size() > 0xFFFF) text = text.substr(0, 0xFFFF);
  std::string out(1, '\x02');
  put_u16(out, text.size());
  out.append(text);
  return out;
}

std::string encode_rtmp_message(std::uint8_t chunk_stream, std::uint8_t type_id, std::string_view payload,
                                std::size_t chunk_size) {
  std::string out;
  // The full header is the chunk stream byte, a zero 24-bit timestamp, the 24-bit payload length,
  // the type id and four zero bytes.
  out.push_back(static_cast<char>(chunk_stream));
  put_u24(out, 0);
  put_u24(out, payload.size());
  out.push_back(static_cast<char>(type_id));
  out.append(4, '\0');
  std::size_t first = std::min(chunk_size, payload.size());
  out.append(payload.substr(0, first));
  // Each further piece of at most chunk_size bytes gets a one-byte header with the top two bits
  // set over the chunk stream. For example, 300 bytes at 128 go out as 128, then 128 and 44.
  for (std::size_t at = first; at < payload.size(); at += chunk_size) {
    out.push_back(static_cast<char>(0xC0 | chunk_stream));
    out.append(payload.substr(at, chunk_size));
  }
  return out;
}

std::string connect_command_body(std::string_view app, std::string_view tc_url) {
  std::string body = amf0_string("connect");
  body += std::string("\x00\x3F\xF0\x00\x00\x00\x00\x00\x00", 9);  // transaction id 1.0
  body += '\x03';
  put_property_name(body, "app");
  body += amf0_string(app);
  put_property_name(body, "tcUrl");
  body += amf0_string(tc_url);
  put_property_name(body, "flashVer");
  body += amf0_string("FMLE/3.0");
  put_property_name(body, "fpad");
  body += std::string("\x01\x00", 2);
  body += std::string("\x00\x00\x09", 3);
  return body;
}

ConnectVerdict scan_connect_reply(std::string_view reply) {
  // A reply shorter than nine bytes is never decided yet.
  if (reply.size() < 9) return ConnectVerdict::undecided;
  // Refusals are checked before confirmations, so a reply holding both _result and _error is
  // refused.
  if (contains_string(reply, "_error")) return ConnectVerdict::refused;
  if (contains_string(reply, "onStatus") && contains_string(reply, "error")) return ConnectVerdict::refused;
  if (reply.size() == 9) return ConnectVerdict::undecided;
  if (contains_string(reply, "_result")) return ConnectVerdict::confirmed;
  if (contains_string(reply, "onStatus")) return ConnectVerdict::confirmed;
  return ConnectVerdict::undecided;
}

std::expected<void, CaptureError> rtmp_handshake(int fd) {
  // The first byte is the version, followed by one all-zero block.
  std::string c0c1(1 + kHandshakeBlock, '\0');
  c0c1[0] = '\x03';
  if (auto w = write_all(fd, c0c1); !w) return std::unexpected(failed("rtmp C0/C1: " + w.error()));

  // The server's reply is a version byte plus two blocks, and the loop reads until all of it has
  // arrived.
  std::string reply(1 + 2 * kHandshakeBlock, '\0');
  std::size_t got = 0;
  while (got < reply.size()) {
    auto n = read_some(fd, reply.data() + got, reply.size() - got);
    if (!n) {
      // Only a timeout before any byte is reported as a timeout. A timeout partway through shows
      // as the OS error text.
      if (got == 0 && is_timeout(n.error())) return std::unexpected(failed("rtmp S0/S1/S2 timed out"));
      return std::unexpected(failed("rtmp S0/S1/S2: " + os_error_text(n.error())));
    }
    if (*n == 0) return std::unexpected(failed(fmt::format("rtmp S0/S1/S2 closed after {} bytes", got)));
    got += *n;
  }
  auto version = static_cast<unsigned char>(reply[0]);
  if (version != 3) return std::unexpected(failed(fmt::format("rtmp server version {} is not 3", version)));
  // The server's first block is echoed back unchanged as C2.
  if (auto w = write_all(fd, std::string_view(reply).substr(1, kHandshakeBlock)); !w)
    return std::unexpected(failed("rtmp C2: " + w.error()));
  return {};
}

std::expected<void, CaptureError> rtmp_connect_probe(int fd, std::string_view app, std::string_view tc_url) {
  std::string chunk_size = encode_rtmp_message(2, 1, std::string("\x00\x00\x10\x00", 4), 128);
  if (auto w = write_all(fd, chunk_size); !w) return std::unexpected(failed("rtmp chunk size: " + w.error()));
  // The connect is framed with kReadBuffer as its chunk size, so a body shorter than that goes out
  // as a single chunk.
  std::string connect = encode_rtmp_message(3, 20, connect_command_body(app, tc_url), kReadBuffer);
  if (auto w = write_all(fd, connect); !w) return std::unexpected(failed("rtmp connect: " + w.error()));

  auto decide = [](ConnectVerdict v) -> std::expected<void, CaptureError> {
    if (v == ConnectVerdict::confirmed) return {};
    if (v == ConnectVerdict::refused) return std::unexpected(failed("rtmp server returned _error"));
    return std::unexpected(failed("rtmp server did not confirm the command"));
  };
  std::array<char, kReadBuffer> buffer{};
  std::string reply;
  int reads = 0;
  while (true) {
    // After kReadsWithData reads that each brought data without a verdict, the probe gives up.
    if (reads >= kReadsWithData) return std::unexpected(failed("rtmp server did not confirm the command"));
    auto n = read_some(fd, buffer.data(), buffer.size());
    if (!n) {
      // A timeout ends the wait. What has arrived so far is judged once more, and an undecided
      // result counts as not confirmed.
      if (is_timeout(n.error())) return decide(scan_connect_reply(reply));
      return std::unexpected(failed("rtmp read: " + os_error_text(n.error())));
    }
    if (*n == 0) return std::unexpected(failed("rtmp server closed the session"));
    reply.append(buffer.data(), *n);
    ++reads;
    auto verdict = scan_connect_reply(reply);
    if (verdict != ConnectVerdict::undecided) return decide(verdict);
  }
}

}  // namespace corv::capture
