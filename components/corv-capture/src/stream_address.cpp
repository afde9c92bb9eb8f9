#include "corv/capture/stream_address.hpp"

#include <algorithm>
#include <vector>

#include "corv/base/text.hpp"

namespace corv::capture {
namespace {

constexpr std::string_view kMask = "***";

// One character of UTF-8 at `i`: its code point and length; a broken
// sequence reads as one byte that is no blank.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return {0xFFFD, 1};
  char32_t cp = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {cp, len};
}

bool has_blank(std::string_view s) { return find_blank(s) != std::string_view::npos; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" and two characters that read as a byte; a "+" before a single digit
// reads too. Any other "%" stays, and so does "+".
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]);
      int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
      if (s[i + 1] == '+' && lo >= 0) {
        out.push_back(static_cast<char>(lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return text::lossy_utf8(out);
}

std::string percent_encode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    auto at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

bool is_key_name(std::string_view name) { return name == "authorization" || name == "bearer"; }

// The host part without "user:password@".
std::string_view without_user_part(std::string_view authority) {
  auto at = authority.rfind('@');
  return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

std::expected<std::uint16_t, CaptureError> parse_port(std::string_view text) {
  auto refused = [&] { return std::unexpected(CaptureError::other("bad rtmp port " + std::string(text))); };
  std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  if (digits.empty()) return refused();
  std::uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return refused();
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return refused();
  }
  return static_cast<std::uint16_t>(value);
}

// The short form of one RTMP address: scheme, host and application name.
std::string short_rtmp_address(std::string_view address) {
  auto sep = address.find("://");
  std::string_view scheme = address.substr(0, sep);
  std::string_view rest = address.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("#?"));
  auto slash = rest.find('/');
  std::string_view host = without_user_part(rest.substr(0, slash));
  std::string out = std::string(scheme) + "://";
  if (host.empty()) return out;
  out += host;
  if (slash == std::string_view::npos) return out;
  for (auto piece : split(rest.substr(slash + 1), '/')) {
    if (piece.empty()) continue;
    out += '/';
    out += piece;
    break;
  }
  return out;
}

std::string mask_rtmp_addresses(std::string_view s) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    auto a = s.find("rtmp://", pos);
    auto b = s.find("rtmps://", pos);
    auto start = std::min(a, b);
    if (start == std::string_view::npos) break;
    out.append(s.substr(pos, start - pos));
    auto end = find_blank(s, start);
    if (end == std::string_view::npos) end = s.size();
    out += short_rtmp_address(s.substr(start, end - start));
    pos = end;
  }
  out.append(s.substr(pos));
  return out;
}

std::string mask_key_parameters(std::string_view s) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    auto a = s.find("authorization=", pos);
    auto b = s.find("bearer=", pos);
    if (a == std::string_view::npos && b == std::string_view::npos) break;
    std::size_t start = std::min(a, b);
    std::size_t value = start + (start == a ? 14 : 7);
    out.append(s.substr(pos, value - pos));
    out += kMask;
    std::size_t end = value;
    while (end < s.size() && s[end] != '&') {
      auto [cp, len] = decode_at(s, end);
      if (text::is_whitespace(cp)) break;
      end += len;
    }
    pos = end;
  }
  out.append(s.substr(pos));
  return out;
}

std::string mask_key(std::string s, std::string_view key) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    auto at = s.find(key, pos);
    if (at == std::string::npos) break;
    out.append(s, pos, at - pos);
    out += kMask;
    pos = at + key.size();
  }
  out.append(s, pos);
  return out;
}

}  // namespace

std::size_t find_blank(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size();) {
    auto [cp, len] = decode_at(text, i);
    if (text::is_whitespace(cp)) return i;
    i += len;
  }
  return std::string_view::npos;
}

std::optional<std::string> stream_key_from(std::optional<std::string_view> value) {
  if (!value || !text::is_valid_utf8(*value)) return std::nullopt;
  return std::string(text::trim(*value));
}

std::string stream_key_status(const std::optional<std::string>& key) {
  if (!key || key->empty()) return "missing";
  if (has_blank(*key) || key->find_first_of("#/?@") != std::string::npos) return "unusable";
  return "available";
}

std::expected<RtmpHostPort, CaptureError> parse_rtmp_address(std::string_view address) {
  std::uint16_t default_port = text::trim_start(address).starts_with("rtmps://") ? 443 : 1935;
  std::string_view rest = text::strip_prefix_repeated(text::strip_prefix_repeated(address, "rtmps://"), "rtmp://");
  std::string_view hp = without_user_part(rest.substr(0, rest.find('/')));
  if (hp.empty()) return std::unexpected(CaptureError::other("rtmp url is missing a host"));

  if (hp.starts_with('[')) {
    auto close = hp.find(']', 1);
    if (close == std::string_view::npos)
      return std::unexpected(CaptureError::other("rtmp IPv6 host is missing a closing bracket"));
    std::string host(hp.substr(1, close - 1));
    if (close + 1 == hp.size()) return RtmpHostPort{host, default_port};
    if (hp[close + 1] != ':') return std::unexpected(CaptureError::other("bad rtmp host " + std::string(hp)));
    auto port = parse_port(hp.substr(close + 2));
    if (!port) return std::unexpected(port.error());
    return RtmpHostPort{host, *port};
  }

  auto colons = std::count(hp.begin(), hp.end(), ':');
  if (colons >= 2)
    return std::unexpected(CaptureError::other("put an IPv6 host in brackets, like rtmp://[2001:db8::1]/live"));
  if (colons == 0) return RtmpHostPort{std::string(hp), default_port};
  auto colon = hp.find(':');
  auto port = parse_port(hp.substr(colon + 1));
  if (!port) return std::unexpected(port.error());
  return RtmpHostPort{std::string(hp.substr(0, colon)), *port};
}

std::expected<std::string, std::string> match_protocol_address(std::string_view address,
                                                               std::optional<std::string_view> protocol) {
  std::string_view url = text::trim(address);
  std::string name = text::ascii_lowercase(text::trim(protocol.value_or("")));
  if (name.empty()) return std::string(url);
  bool http = url.starts_with("http://") || url.starts_with("https://");
  if (name == "rtmp") {
    if (http) return std::unexpected("RTMP needs an rtmp:// or rtmps:// address.");
    return std::string(url);
  }
  if (name != "whip") return std::unexpected("protocol must be rtmp or whip.");
  if (url.empty() || url.starts_with("rtmp://") || url.starts_with("rtmps://"))
    return std::unexpected("WHIP needs an https:// endpoint.");
  if (http) return std::string(url);
  return "https://" + std::string(url);
}

std::expected<std::string, std::string> add_stream_key_to_url(std::string_view address,
                                                              std::optional<std::string_view> key_in) {
  std::string_view url = text::trim(address);
  std::string_view key = text::trim(key_in.value_or(""));
  if (key.empty()) return std::string(url);
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return std::string(url);
  std::string_view scheme = url.substr(0, sep);

  if (scheme == "http" || scheme == "https") {
    auto split_url = take_query_key(url);
    if (split_url.key) return std::string(url);  // the address's own key wins
    if (has_blank(key)) return std::unexpected(std::string(kKeyRefused));
    char joint = split_url.address.find('?') != std::string::npos ? '&' : '?';
    return split_url.address + joint + "authorization=" + percent_encode(key);
  }
  if (scheme != "rtmp" && scheme != "rtmps") return std::string(url);

  std::string_view rest = url.substr(sep + 3);
  auto cut = rest.find_first_of("#?");
  std::string_view path = rest.substr(0, cut);
  std::string_view suffix = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut);
  auto slash = path.find('/');
  if (slash == std::string_view::npos || slash == 0) return std::string(url);
  std::string_view host = path.substr(0, slash);
  std::string_view after = path.substr(slash + 1);
  if (after.find('/') != std::string_view::npos) return std::string(url);  // already names a stream
  if (has_blank(key) || key.find_first_of("#/?@") != std::string_view::npos)
    return std::unexpected(std::string(kKeyRefused));
  return std::string(scheme) + "://" + std::string(host) + "/" + std::string(after) + "/" + std::string(key) +
         std::string(suffix);
}

QueryKey take_query_key(std::string_view address) {
  std::string_view url = text::trim(address);
  url = url.substr(0, url.find('#'));
  auto q = url.find('?');
  if (q == std::string_view::npos) return {std::string(url), std::nullopt};
  QueryKey out{std::string(url.substr(0, q)), std::nullopt};
  std::string kept;
  for (auto piece : split(url.substr(q + 1), '&')) {
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    std::string_view name = piece.substr(0, eq);
    if (is_key_name(name)) {
      std::string value = eq == std::string_view::npos ? std::string() : percent_decode(piece.substr(eq + 1));
      if (!value.empty()) out.key = std::move(value);
      continue;
    }
    if (!kept.empty()) kept += '&';
    kept += piece;
  }
  if (!kept.empty()) out.address += "?" + kept;
  return out;
}

std::string mask_stream_secrets(std::string_view text_in, std::optional<std::string_view> key_in) {
  std::string out = mask_key_parameters(mask_rtmp_addresses(text_in));
  std::string_view key = text::trim(key_in.value_or(""));
  if (key.size() >= 8) out = mask_key(std::move(out), key);
  return out;
}

std::string redact_stream_secrets(std::string_view text_in, const std::optional<std::string>& key) {
  return mask_stream_secrets(text_in, key ? std::optional<std::string_view>(*key) : std::nullopt);
}

}  // namespace corv::capture
