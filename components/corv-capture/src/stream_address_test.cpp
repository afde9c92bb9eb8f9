#include "corv/capture/stream_address.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace corv::capture {
namespace {

TEST(ParseRtmpAddress, HostsAndPorts) {
  struct Case {
    std::string_view address;
    std::string_view host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"rtmp://[2001:db8::1]/live", "2001:db8::1", 1935},
      {"rtmps://[2001:db8::1]:8443/live", "2001:db8::1", 8443},
      {"rtmps://host/app", "host", 443},
      {"rtmp://host/app/key", "host", 1935},
      {"rtmp://host:+80/app", "host", 80},
      {"rtmp://host:0/app", "host", 0},
      {"rtmp://:1936/app", "", 1936},  // a colon and a port alone give the empty host
      {"rtmps://rtmps://rtmp://host:5/x", "host", 5},
      {"rtmp://user:secret@host:1937/app", "host", 1937},  // the user part never shows
  };
  for (const auto& c : cases) {
    auto parsed = parse_rtmp_address(c.address);
    ASSERT_TRUE(parsed) << c.address << ": " << parsed.error().text;
    EXPECT_EQ(*parsed, (RtmpHostPort{std::string(c.host), c.port})) << c.address;
  }
}

TEST(ParseRtmpAddress, Refusals) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"rtmp:///live", "rtmp url is missing a host"},
      {"rtmp://", "rtmp url is missing a host"},
      {"rtmp://[2001:db8::1/live", "rtmp IPv6 host is missing a closing bracket"},
      {"rtmp://[::1]x/live", "bad rtmp host [::1]x"},
      {"rtmp://2001:db8::1/live", "put an IPv6 host in brackets, like rtmp://[2001:db8::1]/live"},
      {"rtmp://host:-1/live", "bad rtmp port -1"},
      {"rtmp://host:65536/live", "bad rtmp port 65536"},
      {"rtmp://host:/live", "bad rtmp port "},
      {"rtmp://host:+/live", "bad rtmp port +"},
      {"rtmp://[::1]:8a/live", "bad rtmp port 8a"},
  };
  for (const auto& [address, sentence] : cases) {
    auto parsed = parse_rtmp_address(address);
    ASSERT_FALSE(parsed) << address;
    EXPECT_EQ(parsed.error(), CaptureError::other(std::string(sentence))) << address;
  }
}

TEST(MatchProtocolAddress, PairsProtocolsWithAddresses) {
  struct Case {
    std::string_view address;
    std::optional<std::string_view> protocol;
    std::string_view answer;
    bool ok;
  };
  const Case cases[] = {
      {" https://h/whip ", std::nullopt, "https://h/whip", true},
      {"rtmp://h/live", "rtmp", "rtmp://h/live", true},
      {"", "rtmp", "", true},
      {"http://h/whip", " RTMP ", "RTMP needs an rtmp:// or rtmps:// address.", false},
      {"h/whip", " WHIP\t", "https://h/whip", true},
      {"http://h/whip", "whip", "http://h/whip", true},
      {"rtmps://h/live", "whip", "WHIP needs an https:// endpoint.", false},
      {"  ", "whip", "WHIP needs an https:// endpoint.", false},
      {"h", "srt", "protocol must be rtmp or whip.", false},
  };
  for (const auto& c : cases) {
    auto r = match_protocol_address(c.address, c.protocol);
    EXPECT_EQ(r.has_value(), c.ok) << c.address;
    EXPECT_EQ(r ? *r : r.error(), c.answer) << c.address;
  }
}

TEST(AddStreamKey, JoinsTheKeyWhereTheAddressKindCarriesIt) {
  struct Case {
    std::string_view address;
    std::optional<std::string_view> key;
    std::string_view answer;  // the refusal sentence when it starts with "CORVANTA"
  };
  const std::string refused(kKeyRefused);
  const Case cases[] = {
      {" rtmp://h/live ", std::nullopt, "rtmp://h/live"},
      {"rtmp://h/live", "  ", "rtmp://h/live"},
      {"rtmp://h/live", " k3y ", "rtmp://h/live/k3y"},
      {"rtmps://h:443/live?x=1#f", "k3y", "rtmps://h:443/live/k3y?x=1#f"},
      {"rtmp://h/live/other", "k3y", "rtmp://h/live/other"},   // already names a stream
      {"rtmp://h/live/", "k3y", "rtmp://h/live/"},             // a trailing "/" counts as one
      {"rtmp://h", "k3y", "rtmp://h"},
      {"rtmp:///live", "k3y", "rtmp:///live"},
      {"rtmp://h/live", "a b", refused},
      {"rtmp://h/live", "a#b", refused},
      {"rtmp://h/live", "a/b", refused},
      {"rtmp://h/live", "a?b", refused},
      {"rtmp://h/live", "a@b", refused},
      {"https://h/whip", "a/b@c", "https://h/whip?authorization=a%2Fb%40c"},
      {"https://h/whip", "a\u00a0b", refused},
      {"https://h/whip?x=1#frag", "k", "https://h/whip?x=1&authorization=k"},
      {"https://h/whip?bearer=own", "k", "https://h/whip?bearer=own"},  // the address's own key wins
      {"https://h/whip?authorization=&x=1", "k", "https://h/whip?x=1&authorization=k"},
      {"ftp://h/x", "k", "ftp://h/x"},
      {"h/whip", "k", "h/whip"},
  };
  for (const auto& c : cases) {
    auto r = add_stream_key_to_url(c.address, c.key);
    EXPECT_EQ(r ? *r : r.error(), c.answer) << c.address;
  }
}

TEST(TakeQueryKey, SplitsKeyParametersOff) {
  auto r = take_query_key("https://h/whip?a=1&&authorization=x%20y&bearer=&b=2#frag");
  EXPECT_EQ(r.address, "https://h/whip?a=1&b=2");
  EXPECT_EQ(r.key, "x y");

  struct Case {
    std::string_view address;
    std::string_view rest;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"https://h/w", "https://h/w", std::nullopt},
      {"https://h/w?bearer=one&authorization=two", "https://h/w", "two"},  // the last key wins
      {"https://h/w?bearer=one&authorization=", "https://h/w", "one"},
      {"https://h/w?authorization=%+A%zz+", "https://h/w", "\n%zz+"},
      {"https://h/w?authorization=%ff", "https://h/w", "\uFFFD"},
      {"https://h/w?Authorization=x", "https://h/w?Authorization=x", std::nullopt},  // names are exact
  };
  for (const auto& c : cases) {
    auto got = take_query_key(c.address);
    EXPECT_EQ(got.address, c.rest) << c.address;
    EXPECT_EQ(got.key, c.key) << c.address;
  }
}

TEST(MaskStreamSecrets, MasksAddressesParametersAndTheKey) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> key;
    std::string_view masked;
  };
  const Case cases[] = {
      {"failed rtmp://h:1935/live/s3cr3t-key?x#y now", std::nullopt, "failed rtmp://h:1935/live now"},
      {"rtmps://user:pw@h//app/k", std::nullopt, "rtmps://h/app"},
      {"at rtmp:///x and rtmp://h", std::nullopt, "at rtmp:// and rtmp://h"},
      {"bearer=abc&x=1 then authorization= done", std::nullopt, "bearer=***&x=1 then authorization=*** done"},
      {"key shortk in text, rtmp://h/app/shortk", "shortk", "key shortk in text, rtmp://h/app"},
      {"the key longkey123 twice longkey123", " longkey123 ", "the key *** twice ***"},
      {"https://h/w?authorization=longkey123\u3000next", std::nullopt, "https://h/w?authorization=***\u3000next"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_stream_secrets(c.text, c.key), c.masked) << c.text;
}

// The variable's value as the studio started with it.
TEST(StreamKeyStatus, ReadsTheVariablesValue) {
  const std::pair<const char*, std::string_view> cases[] = {
      {nullptr, "missing"},       {"   ", "missing"},       {" abc ", "available"},
      {"a b", "unusable"},        {"a/b", "unusable"},      {"a\u2028b", "unusable"},
      {"\xff\xfe", "missing"},  // not UTF-8
  };
  for (const auto& [value, status] : cases) {
    auto key = stream_key_from(value ? std::optional<std::string_view>(value) : std::nullopt);
    EXPECT_EQ(stream_key_status(key), status) << (value ? value : "(unset)");
  }
  EXPECT_EQ(redact_stream_secrets("x envkey-123 y", stream_key_from(" envkey-123 ")), "x *** y");
}

}  // namespace
}  // namespace corv::capture
