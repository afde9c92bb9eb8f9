/*
 * Checks an RTMP or RTMPS streaming destination before publishing and turns ffmpeg's error output
 * into sentences for the user. test_rtmp_destination validates the address, resolves the host and
 * connects over TCP. It then either does a plain RTMP handshake and connect probe itself or, for
 * RTMPS, gives ffmpeg a key-free URL with certificate checks on and classifies what ffmpeg prints.
 * Whether an ffmpeg can do RTMPS is judged from its protocol list and version banner, and the
 * result is cached once per process. Classification lowercases the output and matches it against
 * word lists in a fixed order, where certificate words win.
 */
#include "corv/capture/destination_test.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "corv/base/process.hpp"
#include "corv/base/text.hpp"
#include "corv/capture/rtmp.hpp"
#include "corv/capture/stream_address.hpp"
#include "corv/capture/tcp.hpp"

namespace corv::capture {
namespace {

using namespace std::chrono_literals;

// Limits for each TCP connect attempt, for send and receive on the connected socket, and for the
// whole ffmpeg TLS check run.
constexpr auto kConnectLimit = 5s;
constexpr auto kSocketLimit = 5s;
constexpr auto kTlsCheckLimit = 8s;
// "-protocols" and "-version" answer at once; the limit only guards against
// an ffmpeg that hangs.
constexpr auto kFfmpegQueryLimit = 30s;

// Debian's ffmpeg speaks GnuTLS, whose rejections read "Peer certificate
// failed verification" and "... does not match hostname".
constexpr std::array kCertificateWords = {"certificate verify failed", "self signed",
                                          "self-signed",               "unknown ca",
                                          "unknown_ca",                "certificate has expired",
                                          "certificate expired",       "error:0a000086",
                                          "peer certificate failed verification", "does not match hostname"};
// Texts meaning the RTMP server itself answered after TLS held; classify_publish_error counts
// these as success.
constexpr std::array kPlainRtmpWords = {"cannot read rtmp handshake", "end of file",     "connection reset by peer",
                                        "server error",               "failed to play",  "netstream.",
                                        "stream not found",           "operation timed out"};
// Network-level failures, reported as connect failures rather than as TLS sentences.
constexpr std::array kConnectionWords = {"connection refused", "timed out", "timeout", "failed to lookup",
                                         "name or service not known"};
// Signs that the TLS handshake itself failed.
constexpr std::array kHandshakeWords = {"ssl routines", "handshake", "cannot open connection tls://"};
// ffmpeg lacking a protocol; together with "rtmps" in the text this means the build has no TLS.
constexpr std::array kMissingProtocolWords = {"unknown protocol", "protocol not found"};
// glibc also says "No address associated with hostname" for a name without
// addresses.
constexpr std::array kResolverWords = {"failed to lookup address information", "nodename nor servname",
                                       "name or service not known", "no such host",
                                       "no address associated with hostname"};

// Plain substring search for each word; the words are lowercase, so callers pass lowercased text.
template <std::size_t N>
bool has_any(std::string_view lowered, const std::array<const char*, N>& words) {
  for (const char* w : words)
    if (lowered.find(w) != std::string_view::npos) return true;
  return false;
}

// Strips the runner's own "could not start <program>: " prefix when present so the program is not
// named twice, leaving a cause such as "No such file or directory (os error 2)".
std::string start_failure(const std::string& program, const std::string& runner_error) {
  std::string prefix = fmt::format("could not start {}: ", program);
  std::string_view cause = runner_error;
  if (cause.starts_with(prefix)) cause.remove_prefix(prefix.size());
  return fmt::format("This FFmpeg could not be started ({}): {}. {}", program, cause, kTlsLibrarySentence);
}

// Appends the most telling error line to the generic handshake sentence, or returns the sentence
// alone when tls_error_detail leaves nothing.
std::string handshake_sentence(std::string_view text) {
  auto detail = tls_error_detail(text);
  if (detail.empty()) return std::string(kHandshakeSentence);
  return fmt::format("{} {}", kHandshakeSentence, detail);
}

// Wraps a host containing ':' (an IPv6 literal) in brackets so the port after it stays separable
// in the URL.
std::string bracketed(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

}  // namespace

std::expected<std::string, CaptureError> test_rtmp_destination(std::string_view address_in, const std::string& ffmpeg) {
  std::string_view address = text::trim(address_in);
  bool tls = address.starts_with("rtmps://");
  if (!tls && !address.starts_with("rtmp://"))
    return std::unexpected(CaptureError::other("stream url must be rtmp:// or rtmps://"));
  auto target = parse_rtmp_address(address);
  if (!target) return std::unexpected(target.error());
  if (tls) {
    // The RTMPS capability check comes before any network work, so an ffmpeg without usable TLS
    // fails without a connection attempt.
    if (auto verdict = check_ffmpeg_rtmps(ffmpeg)) return std::unexpected(CaptureError::other(*verdict));
  }
  auto rtmp = split_rtmp_url(address);

  auto resolved = resolve_host(target->host, target->port);
  if (!resolved) {
    // Resolver errors meaning the name has no addresses become plain connect failures; other
    // resolver errors are reported as failures with host and port.
    if (has_any(text::ascii_lowercase(resolved.error()), kResolverWords))
      return std::unexpected(CaptureError::other("connect failed: " + resolved.error()));
    return std::unexpected(
        CaptureError::failed(fmt::format("rtmp address {}:{}: {}", target->host, target->port, resolved.error())));
  }
  if (resolved->empty())
    return std::unexpected(CaptureError::other(fmt::format("rtmp host {} did not resolve", target->host)));

  Socket socket;
  std::string last_error = "no address";
  // Tries each resolved address in order and keeps the first that connects; if every one fails,
  // only the last error is reported.
  for (const auto& candidate : *resolved) {
    auto connected = connect_within(candidate, kConnectLimit);
    if (connected) {
      socket = std::move(*connected);
      break;
    }
    last_error = connected.error();
  }
  // A descriptor still below 0 means no candidate connected.
  if (socket.get() < 0)
    return std::unexpected(CaptureError::failed(
        fmt::format("{} connect to {}:{}: {}", tls ? "rtmps" : "rtmp", target->host, target->port, last_error)));
  set_socket_timeouts(socket.get(), kSocketLimit);

  if (tls) {
    // The TCP connect only proved the host is reachable; the socket is closed before ffmpeg opens
    // its own TLS connection.
    socket.reset();
    // The check needs no stream name, so the key stays out of ffmpeg's
    // argument list.
    std::string bare = fmt::format("rtmps://{}:{}/{}", bracketed(target->host), target->port, rtmp.app);
    if (auto checked = check_rtmps_tls(bare, ffmpeg); !checked) return std::unexpected(checked.error());
  } else {
    auto greeted = rtmp_handshake(socket.get());
    // The connect probe runs only after a successful handshake, and the socket is closed before
    // any error is returned.
    if (greeted) greeted = rtmp_connect_probe(socket.get(), rtmp.app, rtmp.tc_url);
    socket.reset();
    if (!greeted) return std::unexpected(greeted.error());
  }
  return fmt::format("Connected to {}:{}/{}. Nothing was published.", target->host, target->port, rtmp.app);
}

// A lighter check for a publisher address, with no trimming and no network. http and https
// endpoints pass on the scheme alone, rtmp and rtmps must parse, and rtmps also needs a capable
// ffmpeg.
std::expected<void, CaptureError> check_stream_url(std::string_view address, const std::string& ffmpeg) {
  bool http = address.starts_with("http://") || address.starts_with("https://");
  bool rtmp = address.starts_with("rtmp://");
  bool rtmps = address.starts_with("rtmps://");
  if (address.size() < 7 || (!http && !rtmp && !rtmps))
    return std::unexpected(CaptureError::other("stream url must be rtmp://, rtmps://, or an http WHIP endpoint"));
  if (http) return {};
  if (auto parsed = parse_rtmp_address(address); !parsed) return std::unexpected(parsed.error());
  if (rtmps) {
    if (auto verdict = check_ffmpeg_rtmps(ffmpeg)) return std::unexpected(CaptureError::other(*verdict));
  }
  return {};
}

// The function-local static is computed once per process from the first caller's ffmpeg path;
// later calls get that first verdict even with a different path.
std::optional<std::string> check_ffmpeg_rtmps(const std::string& ffmpeg) {
  // Later callers wait for the first computation and share it.
  static const std::optional<std::string> verdict = rtmps_verdict(ffmpeg);
  return verdict;
}

// Returns nothing when the ffmpeg can do RTMPS, otherwise the sentence saying why not. A line must
// read exactly "rtmps" once trimmed, so "rtmpsx" does not count.
std::optional<std::string> rtmps_verdict(const std::string& ffmpeg) {
  auto protocols = run_ffmpeg_capture(ffmpeg, {"-hide_banner", "-protocols"});
  if (!protocols) return protocols.error();
  bool has_rtmps = false;
  std::string_view rest = *protocols;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    if (text::trim(rest.substr(0, end)) == "rtmps") has_rtmps = true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (!has_rtmps) return fmt::format("This FFmpeg has no TLS ({}). {}", ffmpeg, kTlsLibrarySentence);
  auto version = run_ffmpeg_capture(ffmpeg, {"-hide_banner", "-version"});
  if (!version) return version.error();
  // Reached only after rtmps support is confirmed; it asks whether this build would skip the
  // certificate hostname check.
  if (ffmpeg_skips_hostname_check(*version))
    return fmt::format(
        "This FFmpeg does not check RTMPS hostnames ({}). An OpenSSL build older than FFmpeg 8 accepts a trusted "
        "certificate for another name. RTMPS needs FFmpeg 8 or newer, or a build with gnutls, mbedtls, or "
        "securetransport.",
        ffmpeg);
  return std::nullopt;
}

// On success returns stdout and stderr joined by a newline, with invalid UTF-8 made lossy; a
// program that cannot be started gives the start_failure sentence as the error.
std::expected<std::string, std::string> run_ffmpeg_capture(const std::string& program,
                                                           const std::vector<std::string>& args) {
  auto run = process::run({.program = program, .args = args, .timeout = kFfmpegQueryLimit});
  if (!run) return std::unexpected(start_failure(program, run.error()));
  return text::lossy_utf8(run->out) + "\n" + text::lossy_utf8(run->err);
}

// Runs ffmpeg as a reader of the address with certificate verification on, a 5000000 microsecond
// I/O timeout and a zero duration into a null output, so only the connection and TLS handshake
// decide the result.
std::expected<void, CaptureError> check_rtmps_tls(const std::string& address, const std::string& ffmpeg) {
  auto run = process::run({.program = ffmpeg,
                           .args = {"-hide_banner", "-loglevel", "error", "-rw_timeout", "5000000", "-tls_verify", "1",
                                    "-i", address, "-t", "0", "-f", "null", "-"},
                           .timeout = kTlsCheckLimit});
  if (!run) return std::unexpected(CaptureError::other(start_failure(ffmpeg, run.error())));
  // stderr that is not valid UTF-8 is treated as empty, which ends in the bare handshake sentence.
  std::string err = text::is_valid_utf8(run->err) ? run->err : std::string();
  // A run cut off by the limit never counts as success; if it printed nothing, the server is taken
  // to have stalled the certificate check.
  if (run->timed_out) {
    if (text::is_blank(err))
      return std::unexpected(CaptureError::other("TLS failed. The RTMPS server did not finish the certificate check."));
    return classify_publish_error(err, false);
  }
  return classify_publish_error(err, run->success());
}

// Order matters. Certificate words fail even on exit 0, a clean exit otherwise passes, and
// RTMP-level errors pass because they show TLS already held.
std::expected<void, CaptureError> classify_publish_error(std::string_view text_in, bool exit_ok) {
  std::string lowered = text::ascii_lowercase(text_in);
  if (has_any(lowered, kCertificateWords)) return std::unexpected(CaptureError::other(std::string(kCertificateSentence)));
  if (exit_ok) return {};
  // ffmpeg could not open the TLS connection and never reached the RTMP handshake, so RTMP-looking
  // words must not count as success.
  bool tls_open_failed = lowered.find("cannot open connection tls://") != std::string::npos &&
                         lowered.find("cannot read rtmp handshake") == std::string::npos;
  if (!tls_open_failed) {
    // The TLS session stood and the RTMP server itself answered.
    if (has_any(lowered, kPlainRtmpWords)) return {};
    if (lowered.find("input/output error") != std::string::npos) return {};
  }
  // After that come TLS-specific sentences, then network failures with stream secrets masked, then
  // the handshake sentence with a detail line, and finally the bare sentence.
  if (auto tls = classify_tls_error(text_in)) return std::unexpected(CaptureError::other(*tls));
  if (has_any(lowered, kConnectionWords))
    return std::unexpected(CaptureError::failed("rtmps connect failed: " + mask_stream_secrets(text_in, std::nullopt)));
  if (!text::is_blank(text_in) && !tls_error_detail(text_in).empty())
    return std::unexpected(CaptureError::other(handshake_sentence(text_in)));
  return std::unexpected(CaptureError::other(std::string(kHandshakeSentence)));
}

// Returns nothing for connection failures, so callers can report them as network errors instead of
// TLS problems.
std::optional<std::string> classify_tls_error(std::string_view text_in) {
  std::string lowered = text::ascii_lowercase(text_in);
  if (has_any(lowered, kCertificateWords)) return std::string(kCertificateSentence);
  if (has_any(lowered, kMissingProtocolWords) && lowered.find("rtmps") != std::string::npos)
    return fmt::format("This FFmpeg has no TLS. {}", kTlsLibrarySentence);
  if (has_any(lowered, kConnectionWords)) return std::nullopt;
  if (has_any(lowered, kHandshakeWords)) return handshake_sentence(text_in);
  return std::nullopt;
}

// Picks the first line mentioning ssl, certificate or alert, else the first non-blank line, else
// the whole text. It then trims it, cuts it to 180 characters plus an ellipsis, and masks stream
// secrets; e.g. "first\nTLS alert received" gives "TLS alert received".
std::string tls_error_detail(std::string_view text_in) {
  std::string_view picked;
  std::string_view first_filled;
  bool found = false;
  std::string_view rest = text_in;
  while (true) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // Drops a trailing CR so CRLF output is matched like LF output.
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string lowered = text::ascii_lowercase(line);
    if (!found && (lowered.find("ssl") != std::string::npos || lowered.find("certificate") != std::string::npos ||
                   lowered.find("alert") != std::string::npos)) {
      picked = line;
      found = true;
      break;
    }
    // first_filled's data pointer stays null until a non-blank line is seen, which separates "none
    // yet" from an empty view.
    if (first_filled.data() == nullptr && !text::is_blank(line)) first_filled = line;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (!found) picked = first_filled.data() != nullptr ? first_filled : text_in;
  picked = text::trim(picked);
  std::string detail(text::take_chars(picked, 180));
  if (detail.size() < picked.size()) detail += "\u2026";
  // The environment's stream key is masked again by the callers, who hold it.
  detail = mask_stream_secrets(detail, std::nullopt);
  std::string lowered = text::ascii_lowercase(detail);
  // A connect failure to port 443 is a network problem, not a TLS detail, so it is dropped; e.g.
  // "ssl: connect to h:443 failed" gives an empty string.
  if (lowered.find(":443") != std::string::npos &&
      (lowered.find("connect") != std::string::npos || lowered.find("refused") != std::string::npos))
    return {};
  return detail;
}

// True only for a build configured with --enable-openssl whose major version is below 8 or cannot
// be read. Output without a configuration line, or without that flag, gives false.
bool ffmpeg_skips_hostname_check(std::string_view output) {
  std::string_view configuration;
  bool has_configuration = false;
  std::string_view rest = output;
  while (true) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (text::trim_start(line).starts_with("configuration:")) {
      configuration = line;
      has_configuration = true;
      break;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (!has_configuration) return false;
  bool openssl = false;
  for (auto piece : text::split_whitespace(configuration))
    if (piece == "--enable-openssl") openssl = true;
  if (!openssl) return false;

  std::string_view first = output.substr(0, output.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  first = text::trim(first);
  // An OpenSSL build with no recognisable version line is assumed to be old.
  if (!first.starts_with("ffmpeg version ")) return true;
  auto pieces = text::split_whitespace(first.substr(15));
  if (pieces.empty()) return true;
  std::string_view version = pieces.front();
  // Tags like "n7.1" and "N-112233-gabc" lose their leading letter, and the major is the text up
  // to the first '-' or '.'; for "N-112233" that is empty, so the build is assumed old.
  if (version.starts_with('n') || version.starts_with('N')) version.remove_prefix(1);
  version = version.substr(0, version.find_first_of("-."));
  if (version.empty()) return true;
  std::uint32_t major = 0;
  auto [end, ec] = std::from_chars(version.data(), version.data() + version.size(), major);
  // A date-style version such as "2024-05-01" reads as 2024 and passes; a number too large for 32
  // bits fails from_chars and is assumed old.
  if (ec != std::errc() || end != version.data() + version.size()) return true;
  return major < 8;
}

}  // namespace corv::capture
