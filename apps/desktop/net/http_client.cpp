/*
 * Sends one HTTP or HTTPS request through libcurl, loaded from the system on first use, and
 * returns either the response or an error with a sentence and a kind. send() refuses to run on the
 * command thread, checks that a request carrying a secret goes only to https or to a loopback http
 * host, then configures one easy handle whose callbacks all share a Transfer on send()'s stack:
 * on_body stores or streams the body, on_header gathers headers, on_read feeds an upload and
 * on_progress polls cancellation. After the transfer, libcurl's result is mapped to cancellation,
 * a stall, a connection failure or a general failure, and a status of 400 or more becomes an error
 * that still carries the response.
 */
#include "corv/net/http_client.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "corv/base/command_thread.hpp"
#include "corv/base/fs.hpp"
#include "corv/base/system_library.hpp"
#include "corv/base/text.hpp"

namespace corv::desktop::http {
namespace {

// Seconds allowed to set up the connection, set apart from the request's own overall time limit.
constexpr long kConnectSeconds = 30;
// Below this many bytes a second for the request's stall limit, a transfer has stalled.
constexpr long kStalledBytesPerSecond = 8;

// The functions of libcurl this client calls.
struct Curl {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_free) free;
};

// curl_global_init runs inside this one-time load, so it is called once per process before any
// easy handle exists.
std::expected<Curl, std::string> load_curl() {
  auto lib = CORV_TRY(SystemLibrary::open(CORV_LIBCURL_SONAME));
  Curl api{};
  api.global_init = CORV_LIBRARY_FUNCTION(lib, curl_global_init);
  api.easy_init = CORV_LIBRARY_FUNCTION(lib, curl_easy_init);
  api.easy_setopt = CORV_LIBRARY_FUNCTION(lib, curl_easy_setopt);
  api.easy_perform = CORV_LIBRARY_FUNCTION(lib, curl_easy_perform);
  api.easy_getinfo = CORV_LIBRARY_FUNCTION(lib, curl_easy_getinfo);
  api.easy_strerror = CORV_LIBRARY_FUNCTION(lib, curl_easy_strerror);
  api.easy_cleanup = CORV_LIBRARY_FUNCTION(lib, curl_easy_cleanup);
  api.slist_append = CORV_LIBRARY_FUNCTION(lib, curl_slist_append);
  api.slist_free_all = CORV_LIBRARY_FUNCTION(lib, curl_slist_free_all);
  api.url = CORV_LIBRARY_FUNCTION(lib, curl_url);
  api.url_set = CORV_LIBRARY_FUNCTION(lib, curl_url_set);
  api.url_get = CORV_LIBRARY_FUNCTION(lib, curl_url_get);
  api.url_cleanup = CORV_LIBRARY_FUNCTION(lib, curl_url_cleanup);
  api.free = CORV_LIBRARY_FUNCTION(lib, curl_free);
  api.global_init(CURL_GLOBAL_DEFAULT);
  return api;
}

// libcurl is loaded the first time a request goes out (see
// corv/base/system_library.hpp) and initialised once.
const std::expected<Curl, std::string>& curl_library() {
  // The result, success or failure, is kept; send() and parse_url test it before anything calls
  // curl().
  static const auto api = load_curl();
  return api;
}

// Only once curl_library() has loaded.
const Curl& curl() { return *curl_library(); }

// These deleters let unique_ptr release libcurl objects through the loaded function table.
struct EasyDeleter {
  void operator()(CURL* c) const { curl().easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl().slist_free_all(l); }
};

// What the transfer callbacks share.
struct Transfer {
  CURL* curl = nullptr;
  Response response;
  // Bytes of body kept in response.body when no sink is set.
  std::size_t max_body = 0;
  // Points at the request's sink; when that holds a callable, the body is streamed to it instead
  // of stored.
  const BodySink* sink = nullptr;
  // Set only for a string upload; text_offset counts the bytes already handed to libcurl.
  const std::string* text_body = nullptr;
  std::size_t text_offset = 0;
  FileBody file{};
  // errno of a failed file read, added to the error sentence after the transfer.
  int read_errno = 0;
  CancelToken cancel;
};

// libcurl calls it at least once a second, a stalled transfer included.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Returning nonzero makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which send() turns into
  // the cancelled error.
  return static_cast<Transfer*>(user)->cancel.stop_requested() ? 1 : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->sink && *t->sink) {
    curl_off_t length = -1;
    // The length is -1 when the server gave none, and the sink then gets no total.
    curl().easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> total;
    if (length >= 0) total = static_cast<std::uint64_t>(length);
    // A false from the sink returns 0, which libcurl takes as a write failure and ends the
    // transfer.
    return (*t->sink)(std::string_view(data, n), total) ? n : 0;
  }
  // Stored mode reads to the end but drops what does not fit: with max_body 10, 8 bytes held and a
  // 5-byte chunk, room is 2, two bytes are kept and body_cut is set. Returning n in full keeps
  // libcurl from treating the cut as an error.
  std::size_t room = t->max_body - std::min(t->max_body, t->response.body.size());
  if (n > room) t->response.body_cut = true;
  t->response.body.append(data, std::min(n, room));
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  // A new status line (after "100 Continue" or a proxy's answer) starts over.
  if (line.starts_with("HTTP/")) t->response.headers.clear();
  auto colon = line.find(':');
  if (colon != std::string_view::npos)
    t->response.headers.push_back(
        {std::string(text::trim(line.substr(0, colon))), std::string(text::trim(line.substr(colon + 1)))});
  return n;
}

std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t room = size * count;
  if (t->text_body) {
    // Copies as much of the rest of the string as fits; once the offset reaches the size this
    // returns 0, which tells libcurl the upload is complete.
    std::size_t n = std::min(room, t->text_body->size() - t->text_offset);
    std::copy_n(t->text_body->data() + t->text_offset, n, buffer);
    t->text_offset += n;
    return n;
  }
  while (true) {
    // A read of 0 at end of file ends the upload; an interrupted read is retried, and any other
    // failure keeps errno and aborts the transfer.
    ssize_t n = ::read(t->file.fd, buffer, room);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    t->read_errno = errno;
    return CURL_READFUNC_ABORT;
  }
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl().url_cleanup(u); }
};

// The string libcurl allocates for the part is copied and then released with curl_free; a part it
// cannot give yields nullopt.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl().url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out(value);
  curl().free(value);
  return out;
}

bool is_loopback_host(std::string_view host) {
  if (text::eq_ignore_ascii_case(host, "localhost") || host == "[::1]") return true;
  // libcurl writes an IPv4 host in its dotted form ("127.1" reads as 127.0.0.1).
  unsigned a = 0, b = 0, c = 0, d = 0;
  char end = 0;
  std::string h(host);
  return std::sscanf(h.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) == 4 && a == 127 && b < 256 && c < 256 &&
         d < 256;
}

using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// libcurl's own reading of an address (no scheme guessed); null when it does
// not take it.
UrlHandle parse_url(std::string_view address) {
  // Without the library no address parses, so secret_may_go_to answers false.
  if (!curl_library()) return nullptr;
  UrlHandle url(curl().url());
  if (!url) return nullptr;
  std::string text(address);
  if (curl().url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return nullptr;
  return url;
}

// A secret may travel over https to any host, or over plain http only to a loopback host; any
// other scheme, or no host, refuses it.
bool allows_secret(CURLU* url) {
  auto scheme = url_part(url, CURLUPART_SCHEME);
  auto host = url_part(url, CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return false;
  if (*scheme == "https") return true;
  return *scheme == "http" && is_loopback_host(*host);
}

// A time-out after connecting, once the stall limit had passed and before
// the request's own time limit, was the low-speed limit.
bool stalled(CURL* c, const Request& request, long stall_seconds) {
  // libcurl reports these times in microseconds, and a zero connect time means no connection was
  // made. With a 1-second stall limit, no overall limit and 1200 ms in total this gives true; with
  // a 300 ms overall limit the total stays below 1000 ms and it gives false.
  curl_off_t connected = 0, total = 0;
  curl().easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
  curl().easy_getinfo(c, CURLINFO_TOTAL_TIME_T, &total);
  const auto total_ms = total / 1000;
  if (connected == 0 || total_ms < stall_seconds * 1000) return false;
  return !request.timeout || total_ms < request.timeout->count();
}

}  // namespace

bool secret_may_go_to(std::string_view address) {
  auto url = parse_url(address);
  return url && allows_secret(url.get());
}

std::expected<Response, Error> send(const Request& request, const ClientSetup& setup) {
  // Refused before any network work wherever command_thread says long work is not allowed.
  if (auto refused = command_thread::refuse_long_work("an HTTP request"))
    return std::unexpected(Error{std::move(*refused), std::nullopt});
  if (!curl_library())
    return std::unexpected(Error{"the HTTP client could not start: " + curl_library().error(), std::nullopt});
  const Curl& api = curl();
  // A secret's address is checked and then used as that same parsed handle,
  // so the host that was checked is the host that is reached.
  UrlHandle checked;
  if (request.secret) {
    checked = parse_url(request.url);
    if (!checked || !allows_secret(checked.get()))
      return std::unexpected(Error{"refused to send a secret over a connection that is not https", std::nullopt});
  }
  // checked is declared before the easy handle, so it outlives the handle that refers to it
  // through CURLOPT_CURLU.
  std::unique_ptr<CURL, EasyDeleter> curl(api.easy_init());
  if (!curl) return std::unexpected(Error{"the HTTP client could not start", std::nullopt});
  CURL* c = curl.get();

  Transfer t;
  t.curl = c;
  // A token already stopped ends the request before any connection is made.
  t.cancel = effective_cancel_token(request.cancel);
  if (t.cancel.stop_requested()) return std::unexpected(Error{std::string(kJobCancelled), std::nullopt});
  t.max_body = request.max_body;
  t.sink = &request.sink;
  // libcurl writes a detailed message here on failure, which is preferred below over the generic
  // text for the code.
  char error_text[CURL_ERROR_SIZE] = {};
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  // Keeps libcurl from using signals, which it may otherwise use for time-outs during name
  // resolution.
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (checked) api.easy_setopt(c, CURLOPT_CURLU, checked.get());
  else api.easy_setopt(c, CURLOPT_URL, request.url.c_str());
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A secret never follows a redirect: the next address was not checked.
  const bool follow = request.max_redirects > 0 && !request.secret;
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  if (follow) api.easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
  if (request.https_only) {
    // Overrides the http,https list set above, so the first request and every redirect must use
    // https.
    api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  } else {
    api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
  // A zero or negative stall limit becomes one second, because a zero time would switch libcurl's
  // low-speed check off. With 1 second, a transfer averaging under 8 bytes a second for a whole
  // second ends as timed out.
  const long stall_seconds = std::max<long>(1, static_cast<long>(request.stall_limit.count()));
  api.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kStalledBytesPerSecond);
  api.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall_seconds);
  // The peer's certificate must verify and match the host name; ca_file, when given, names the
  // certificate bundle used for that.
  api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!setup.ca_file.empty()) api.easy_setopt(c, CURLOPT_CAINFO, setup.ca_file.c_str());
  api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  if (request.timeout) api.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &t);
  api.easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  api.easy_setopt(c, CURLOPT_HEADERDATA, &t);
  // The progress callback, with its calls at least once a second, is switched on only when
  // cancellation can happen.
  if (t.cancel.stop_possible()) {
    api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    api.easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }

  // A string or file body turns on upload with its size given in advance.
  if (const auto* text = std::get_if<std::string>(&request.body)) {
    t.text_body = text;
    api.easy_setopt(c, CURLOPT_UPLOAD, 1L);
    api.easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text->size()));
  } else if (const auto* file = std::get_if<FileBody>(&request.body)) {
    t.file = *file;
    api.easy_setopt(c, CURLOPT_UPLOAD, 1L);
    api.easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file->size));
  }
  if (!std::holds_alternative<std::monostate>(request.body)) {
    api.easy_setopt(c, CURLOPT_READFUNCTION, on_read);
    api.easy_setopt(c, CURLOPT_READDATA, &t);
  }
  // The method string replaces the PUT that upload would otherwise send.
  api.easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());

  // Only the caller's headers go out (besides Host): no "Accept", and no
  // "Expect: 100-continue" pause before a large body.
  std::unique_ptr<curl_slist, ListDeleter> headers;
  auto add = [&](const std::string& line) {
    // slist_append returns the head of the grown list, or null on failure; the old pointer is
    // released rather than reset so the nodes now reached from head are not freed.
    curl_slist* head = api.slist_append(headers.get(), line.c_str());
    if (head == nullptr) return false;
    (void)headers.release();  // `head` is the same list, grown
    headers.reset(head);
    return true;
  };
  for (const auto& h : request.headers)
    if (!add(fmt::format("{}: {}", h.name, h.value)))
      return std::unexpected(Error{"the HTTP client ran out of memory", std::nullopt});
  // An empty value makes libcurl leave out a header it would otherwise add itself.
  if (!add("Accept:") || !add("Expect:"))
    return std::unexpected(Error{"the HTTP client ran out of memory", std::nullopt});
  api.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  CURLcode code = api.easy_perform(c);
  // An abort counts as cancelled only if the token was really stopped; any other failure falls
  // through to the general error below.
  if (code == CURLE_ABORTED_BY_CALLBACK && t.cancel.stop_requested())
    return std::unexpected(Error{std::string(kJobCancelled), std::nullopt});
  // Only a time-out that fits the stall pattern gets the stall sentence; an overall time-out keeps
  // libcurl's own text.
  if (code == CURLE_OPERATION_TIMEDOUT && stalled(c, request, stall_seconds))
    return std::unexpected(Error{
        fmt::format("the connection stalled: less than {} bytes a second moved for {} seconds", kStalledBytesPerSecond,
                    stall_seconds),
        std::nullopt});
  if (code != CURLE_OK) {
    std::string cause = error_text[0] != '\0' ? std::string(text::trim(error_text)) : api.easy_strerror(code);
    // A failed file read appends the system's reason for it.
    if (t.read_errno != 0) cause = fmt::format("{}: {}", cause, os_error_text(t.read_errno));
    const auto kind = code == CURLE_COULDNT_CONNECT ? ErrorKind::Unreachable : ErrorKind::Failed;
    return std::unexpected(Error{std::move(cause), std::nullopt, kind});
  }
  // Status and final URL are read only after success; the URL is the one reached after any
  // redirects, falling back to the request's.
  api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);
  char* effective = nullptr;
  api.easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
  t.response.url = effective ? effective : request.url;
  // Statuses of 400 or more are errors that still carry the full response for the caller to
  // inspect.
  if (t.response.status >= 400)
    return std::unexpected(Error{fmt::format("HTTP status {}", t.response.status), std::move(t.response)});
  return std::move(t.response);
}

// The setup is moved into the returned callable, so every request sent through it uses the same
// setup.
Sender sender(ClientSetup setup) {
  return [setup = std::move(setup)](const Request& request) { return send(request, setup); };
}

}  // namespace corv::desktop::http
