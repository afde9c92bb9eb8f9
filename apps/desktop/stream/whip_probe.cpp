/*
 * Probes a WHIP endpoint without publishing. It POSTs the fixed SDP offer kWhipOffer with the key
 * as a Bearer token; on a 201 that carries a Location, it DELETEs the resource that Location
 * resolves to against the endpoint. A key goes over plain http only to a loopback host, which is
 * judged from the address's host alone. The outcome holds a verdict, the status, a message
 * scrubbed of the environment key, and the elapsed time. An endpoint that cannot be reached is
 * reported by the host's name.
 */
#include "corv/stream/whip_probe.hpp"

#include <arpa/inet.h>

#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "corv/base/text.hpp"
#include "corv/capture/stream_address.hpp"
#include "corv/net/http_client.hpp"

namespace corv::desktop {
namespace {

using namespace std::chrono_literals;

// Each request, the offer or the clean-up, gives up after 8 seconds.
constexpr auto kRequestLimit = 8s;

constexpr std::string_view kKeyInTheClear =
    "WHIP over http:// would send the key unencrypted. Use an https:// endpoint. Nothing was published.";

// Splits on '/', drops empty and "." pieces, and lets ".." remove the last kept piece; at the top
// it is ignored, so the path never climbs above the root. A trailing slash is lost, for example
// "/whip/./a/../b/./c/" gives "/whip/b/c", and a path that empties out gives "/".
std::string normalize_path(std::string_view path) {
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // Using "<=" lets the piece after the last slash be read even when it is empty.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    std::string_view piece = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (piece == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!piece.empty() && piece != ".") {
      kept.push_back(piece);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string out = path.starts_with('/') ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out.empty() ? "/" : out;
}

// Status 0 means no HTTP answer was had; finish fills in the elapsed time.
WhipProbeOutcome failed(std::string message) { return {false, 0, std::move(message), 0}; }

// The host of an address, without user information, port or brackets.
std::string address_host(std::string_view address) {
  // Without "://" there is no host, and the caller then falls back to wording without a host.
  auto sep = address.find("://");
  if (sep == std::string_view::npos) return {};
  std::string_view authority = address.substr(sep + 3);
  // The authority ends at the first '/', '?' or '#'.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) return std::string(authority.substr(1, authority.find(']') - 1));
  // Without brackets the host ends at the first ':', which drops the port.
  return std::string(authority.substr(0, authority.find(':')));
}

// An endpoint that could not be connected to is told in the words the Go
// Live view uses for a destination it cannot reach; any other failure in
// the client's own.
std::string unanswered_text(const Error& failure, std::string_view address) {
  // Only Unreachable failures are reworded; timeouts and other failures keep the client's message.
  if (failure.kind != ErrorKind::Unreachable) return failure.message;
  auto host = address_host(address);
  if (host.empty()) return "Couldn't reach that destination. Check the URL.";
  return fmt::format("Couldn't reach {}. Check the URL.", host);
}

}  // namespace

bool is_loopback_address(std::string_view address) {
  if (address.find("://") == std::string_view::npos) return false;
  // The host is compared in lowercase, so "LOCALHOST" counts; "localhost.evil.example" does not
  // end in ".localhost" and does not.
  std::string host = text::ascii_lowercase(address_host(address));
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

std::string resolve_whip_location(std::string_view location_in, std::string_view endpoint_in) {
  std::string_view location = text::trim(location_in);
  location = location.substr(0, location.find('#'));
  // An absolute http or https Location is used as it is, only trimmed and with its fragment
  // removed; it does not take the endpoint's query.
  if (location.starts_with("http://") || location.starts_with("https://")) return std::string(location);

  std::string_view endpoint = endpoint_in.substr(0, endpoint_in.find('#'));
  auto q = endpoint.find('?');
  std::string_view endpoint_path_part = endpoint.substr(0, q);
  std::string_view endpoint_query = q == std::string_view::npos ? std::string_view{} : endpoint.substr(q + 1);
  auto sep = endpoint_path_part.find("://");
  // An endpoint without a scheme gives nothing to resolve against, so the Location comes back as
  // it was.
  if (sep == std::string_view::npos) return std::string(location);
  std::string_view scheme = endpoint_path_part.substr(0, sep);
  std::string_view after = endpoint_path_part.substr(sep + 3);
  auto slash = after.find('/');
  std::string_view authority = after.substr(0, slash);
  std::string_view endpoint_path = slash == std::string_view::npos ? std::string_view{} : after.substr(slash);

  // A scheme-relative "//cdn.example/r" takes the endpoint's scheme and nothing else from it.
  if (location.starts_with("//")) return fmt::format("{}://{}", scheme, location.substr(2));

  auto lq = location.find('?');
  std::string_view location_path = location.substr(0, lq);
  std::optional<std::string_view> location_query;
  // An optional keeps "?" with nothing after it apart from no '?' at all: "/res/1?" drops the
  // endpoint's query, while "/res/1" keeps it.
  if (lq != std::string_view::npos) location_query = location.substr(lq + 1);

  std::string path;
  // An empty Location path means the endpoint's own path, or "/" when the endpoint has none.
  if (location_path.empty()) {
    path = endpoint_path.empty() ? "/" : std::string(endpoint_path);
  } else if (location_path.starts_with('/')) {
    path = normalize_path(location_path);
  } else {
    std::string dir;
    // A relative path joins the endpoint's directory: "res/2" against "/whip/ep" gives "/whip/"
    // plus "res/2", which is "/whip/res/2".
    if (endpoint_path.ends_with('/')) dir = endpoint_path;
    else if (auto last = endpoint_path.rfind('/'); last != std::string_view::npos) dir = endpoint_path.substr(0, last + 1);
    else dir = "/";
    path = normalize_path(dir + std::string(location_path));
  }

  std::string_view query;
  if (location_query) query = *location_query;
  else query = endpoint_query;
  std::string out = fmt::format("{}://{}{}", scheme, authority, path);
  if (!query.empty()) out += "?" + std::string(query);
  return out;
}

std::expected<WhipAnswer, Error> whip_request(std::string_view method, const std::string& address,
                                              const std::optional<std::string>& key,
                                              std::optional<std::string_view> body, const WhipProbeSetup& setup) {
  http::Request request{.method = std::string(method), .url = address, .timeout = kRequestLimit};
  request.headers.push_back({"Accept", "application/sdp"});
  // With no key the request carries no Authorization header at all.
  if (key) request.headers.push_back({"Authorization", "Bearer " + *key});
  if (body) {
    request.headers.push_back({"Content-Type", "application/sdp"});
    request.body = std::string(*body);
  }
  auto answer = http::send(request, setup.client);
  // A failure that still carries an HTTP response counts as an answer, so its status is reported.
  // Only when no response came at all does this return an Error, and then its description is
  // scrubbed of the environment key.
  const http::Response* response = answer ? &*answer : (answer.error().response ? &*answer.error().response : nullptr);
  if (response == nullptr)
    return std::unexpected(
        Error{answer.error().kind, capture::redact_stream_secrets(answer.error().description, setup.environment_key)});
  // The Location header is passed on as the response reports it; a 201 without one leaves nothing
  // to delete.
  return WhipAnswer{static_cast<std::uint16_t>(response->status), response->header("Location")};
}

WhipProbeOutcome test_whip_destination(std::string_view address, std::optional<std::string_view> stream_key,
                                       const WhipProbeSetup& setup) {
  auto start = std::chrono::steady_clock::now();
  auto finish = [&](WhipProbeOutcome outcome) {
    outcome.elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    return outcome;
  };

  auto paired = capture::match_protocol_address(address, "whip");
  if (!paired) return finish(failed(paired.error()));
  auto keyed = capture::add_stream_key_to_url(*paired, stream_key);
  if (!keyed) return finish(failed(keyed.error()));
  // A key carried in the address's query is taken out of the address and kept apart; it wins over
  // the key given as an argument.
  auto split = capture::take_query_key(*keyed);
  auto in_the_clear = [&](const std::string& url) {
    // Only a request that carries a key is held back, and only over plain http to a host that is
    // not loopback.
    return split.key && url.starts_with("http://") && !is_loopback_address(url);
  };
  if (in_the_clear(split.address)) return finish(failed(std::string(kKeyInTheClear)));

  auto offer = whip_request("POST", split.address, split.key, kWhipOffer, setup);
  // An unanswered offer keeps status 0 and reports the host in the Go Live view's wording.
  if (!offer) return finish(failed(unanswered_text(offer.error(), split.address)));
  if (offer->status == 201 && offer->location) {
    // The clean-up's own outcome changes nothing; a Location that points to
    // plain http elsewhere does not get the key.
    std::string target = resolve_whip_location(*offer->location, split.address);
    if (!in_the_clear(target)) (void)whip_request("DELETE", target, split.key, std::nullopt, setup);
  }
  // A 201 or any 4xx means an endpoint is there and answering, so the probe counts as ok; a 200 or
  // a 5xx does not.
  bool answered = offer->status == 201 || (offer->status >= 400 && offer->status <= 499);
  std::string message = answered ? fmt::format("WHIP endpoint answered {}. Nothing was published.", offer->status)
                                 : fmt::format("WHIP endpoint answered {}.", offer->status);
  // The 0 given here is replaced by finish with the measured time.
  return finish({answered, offer->status, capture::redact_stream_secrets(message, setup.environment_key), 0});
}

std::expected<std::string, capture::CaptureError> whip_destination_result(std::string_view address,
                                                                          std::optional<std::string_view> stream_key,
                                                                          const WhipProbeSetup& setup) {
  auto outcome = test_whip_destination(address, stream_key, setup);
  // A failed probe becomes a CaptureError holding the same message, so WHIP and RTMP failures
  // reach callers in one form.
  if (outcome.ok) return outcome.message;
  return std::unexpected(capture::CaptureError::other(outcome.message));
}

}  // namespace corv::desktop
